/*
 * Keeps a list of text lines, paints the visible part of it and lets the user edit it at a caret.
 * Changes take one of two paths: a line added at the end only raises the longest length and starts
 * a short timer, while other changes rescan the lines, pull the caret back inside and refresh at
 * once. Key presses first bring the scroll ranges up to date, then move the caret or edit the list
 * directly, and finally scroll to the caret. The caret is stored as a line and a byte offset, and
 * is turned into a character column for drawing and for moves up and down.
 */
#include "platform/ui/SynEdit.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kAddedDelayMs = 30;
constexpr int kTextIndent = 2;
constexpr int kTabWidth = 8;

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from the first
// byte of a character.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The character column at which a byte offset of the line stands.
int ColumnOf(const std::string& line, std::size_t byte) {
  // Counts the bytes that start a character: in "aé" (bytes 61 C3 A9) offset 3 gives column 2.
  int column = 0;
  for (std::size_t i = 0; i < byte && i < line.size(); ++i)
    if (!IsContinuationByte(line[i])) ++column;
  return column;
}

// The byte offset of a character column, the line's end when the line is shorter.
std::size_t ByteOf(const std::string& line, int column) {
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    if (IsContinuationByte(line[i])) continue;
    // The column counts down at each character start, so column 1 of "éa" returns byte 2.
    if (column-- == 0) return i;
  }
  return line.size();
}

// Needs a byte offset below the line's size. In "aé" it goes from 1 to 3, past both bytes of the
// second character.
std::size_t NextCharacter(const std::string& line, std::size_t byte) {
  do ++byte;
  while (byte < line.size() && IsContinuationByte(line[byte]));
  return byte;
}

// Needs an offset above 0, since the first decrement would otherwise wrap around. In "aé" it goes
// from 3 back to 1.
std::size_t PreviousCharacter(const std::string& line, std::size_t byte) {
  do --byte;
  while (byte > 0 && IsContinuationByte(line[byte]));
  return byte;
}

// Limits the length used for the horizontal scroll range; the stored line keeps its full length.
std::size_t Capped(std::size_t length) { return std::min<std::size_t>(length, TSynEdit::kMaxColumns); }

bool IsTypedText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  // Shift is left out of the mask because it is part of typing capitals; the other modifiers mark
  // shortcuts.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  // Keys such as Escape carry a control character as their text, which must not end up in a line.
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

// ---- TSynEditLines ------------------------------------------------------------------------------

void TSynEditLines::Put(int index, const std::string& s) {
  // An index out of range throws here, before the view is told of a change.
  lines_.at(index) = s;
  edit_.LinesChanged();
}

void TSynEditLines::Insert(int index, const std::string& s) {
  if (index < 0 || index > GetCount()) throw std::out_of_range("TSynEditLines::Insert");
  // Inserting at the end is the same as adding, and Add takes the cheap path that does not rescan
  // the lines.
  if (index == GetCount()) {
    Add(s);
    return;
  }
  lines_.insert(lines_.begin() + index, s);
  edit_.LinesChanged();
}

void TSynEditLines::Delete(int index) {
  // An iterator outside the vector would be undefined behaviour, so the index is checked first.
  if (index < 0 || index >= GetCount()) throw std::out_of_range("TSynEditLines::Delete");
  lines_.erase(lines_.begin() + index);
  edit_.LinesChanged();
}

void TSynEditLines::Clear() {
  lines_.clear();
  edit_.LinesChanged();
}

int TSynEditLines::Add(const std::string& s) {
  lines_.push_back(s);
  edit_.LineAdded();
  return GetCount() - 1;
}

// ---- TSynEdit: the line list and the view -------------------------------------------------------

class TSynEdit::Gutter : public QWidget {
public:
  // A child of the edit rather than of its viewport, so it lies in the viewport's left margin and
  // stays put when the text scrolls sideways.
  explicit Gutter(TSynEdit* edit) : QWidget(edit), edit_(edit) {}

protected:
  void paintEvent(QPaintEvent* event) override { edit_->PaintGutter(event); }

private:
  TSynEdit* edit_;
};

// The margin leaves room for the gutter, and the font is measured here because the sizes are
// otherwise renewed only when the font changes.
TSynEdit::TSynEdit(QWidget* parent) : QAbstractScrollArea(parent), lines_(*this), gutter_(new Gutter(this)) {
  setViewportMargins(kGutterWidth, 0, 0, 0);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  QFont gutterFont("Tahoma");
  gutterFont.setPixelSize(11);
  gutter_->setFont(gutterFont);
  MeasureFont();

  addedTimer_.setSingleShot(true);
  addedTimer_.setInterval(kAddedDelayMs);
  QObject::connect(&addedTimer_, &QTimer::timeout, this, [this] { ApplyAdded(); });
}

std::string TSynEdit::Text() const {
  std::string text;
  for (const std::string& line : lines_.lines_) {
    // Compares addresses, not contents, so a later line equal to the first still gets its
    // separator. No LF follows the last line.
    if (&line != &lines_.lines_.front()) text += '\n';
    text += line;
  }
  return text;
}

void TSynEdit::FlushLines() {
  // The pending update would only repeat what is done here.
  addedTimer_.stop();
  UpdateScrollRanges();
  // repaint draws before it returns, whereas update would wait for the event loop.
  viewport()->repaint();
  gutter_->repaint();
}

void TSynEdit::MoveCaretToStart() {
  caretLine_ = 0;
  caretByte_ = 0;
  wantedColumn_ = 0;
  ScrollToCaret();
  viewport()->update();
}

void TSynEdit::LineAdded() {
  // One comparison is enough, as an added line can only raise the maximum.
  longest_ = std::max(longest_, Capped(lines_.lines_.back().size()));
  // A running timer is not restarted; otherwise a steady stream of lines would keep putting off
  // the update.
  if (!addedTimer_.isActive()) addedTimer_.start();
}

// A change other than an added line: the longest line is found again, the caret kept inside.
void TSynEdit::LinesChanged() {
  addedTimer_.stop();
  // The longest line may have been shortened or removed, so the maximum is built up again from
  // zero.
  longest_ = 0;
  for (const std::string& line : lines_.lines_) longest_ = std::max(longest_, Capped(line.size()));
  KeepCaretInside();
  UpdateScrollRanges();
  RepaintAll();
}

// The view repaints only when an added line comes into sight; the scroll bars repaint themselves
// when their range changes.
void TSynEdit::ApplyAdded() {
  // Must be read before UpdateScrollRanges overwrites shownCount_: the old count is the index of
  // the first line added since.
  const int firstAdded = static_cast<int>(shownCount_);
  UpdateScrollRanges();
  // The <= takes in the partly visible row below the full ones.
  if (firstAdded <= TopLine() + FullRows()) RepaintAll();
}

void TSynEdit::UpdateScrollRanges() {
  shownCount_ = lines_.lines_.size();
  QScrollBar* vertical = verticalScrollBar();
  const int rows = std::max(1, FullRows());
  const int verticalMax = std::max(0, static_cast<int>(shownCount_) - rows);
  if (vertical->maximum() != verticalMax) vertical->setRange(0, verticalMax);
  vertical->setPageStep(rows);
  QScrollBar* horizontal = horizontalScrollBar();
  const int columns = std::max(1, FullColumns());
  // The extra column leaves room for the caret after the last character: for a longest line of 100
  // and 80 columns the maximum is 21. Bytes are counted, so lines with multi-byte characters get a
  // wider range than they need.
  const int horizontalMax = std::max(0, static_cast<int>(longest_) + 1 - columns);
  if (horizontal->maximum() != horizontalMax) horizontal->setRange(0, horizontalMax);
  horizontal->setPageStep(columns);
}

void TSynEdit::RepaintAll() {
  viewport()->update();
  gutter_->update();
}

void TSynEdit::MeasureFont() {
  const QFontMetrics metrics(font());
  // Both sizes are divisors later on, so they are kept at 1 or more.
  lineHeight_ = std::max(1, metrics.lineSpacing());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
}

int TSynEdit::TopLine() const { return verticalScrollBar()->value(); }
int TSynEdit::FullRows() const { return viewport()->height() / lineHeight_; }
int TSynEdit::FullColumns() const { return (viewport()->width() - kTextIndent) / charWidth_; }

void TSynEdit::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), kGutterWidth, area.height());
  UpdateScrollRanges();
}

void TSynEdit::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  MeasureFont();
  UpdateScrollRanges();
  RepaintAll();
}

// Redraws the whole viewport instead of shifting its pixels. The gutter shows only line numbers,
// so a sideways scroll leaves it alone.
void TSynEdit::scrollContentsBy(int, int dy) {
  viewport()->update();
  if (dy) gutter_->update();
}

void TSynEdit::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const QRect area = event->rect();
  const int left = horizontalScrollBar()->value();
  // FullColumns rounds down, so extra characters are drawn to fill the partly visible column at
  // the right edge.
  const int columns = FullColumns() + 2;
  const int first = TopLine() + area.top() / lineHeight_;
  const int last = std::min(lines_.GetCount() - 1, TopLine() + area.bottom() / lineHeight_);
  const int ascent = QFontMetrics(font()).ascent();
  for (int i = first; i <= last; ++i) {
    const QString visible = ToQt(lines_.lines_[i]).mid(left, columns);
    painter.drawText(kTextIndent, (i - TopLine()) * lineHeight_ + ascent, visible);
  }
  // The caret shows only with the focus and on a row in sight, including the partly visible one at
  // the bottom.
  if (!hasFocus() || caretLine_ < TopLine() || caretLine_ > TopLine() + FullRows()) return;
  const std::string caretText = lines_.lines_.empty() ? std::string() : lines_.lines_[caretLine_];
  const int x = kTextIndent + (ColumnOf(caretText, caretByte_) - left) * charWidth_;
  const int y = (caretLine_ - TopLine()) * lineHeight_;
  painter.drawLine(x, y, x, y + lineHeight_ - 1);
}

void TSynEdit::PaintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  const QRect area = event->rect();
  QLinearGradient shading(0, 0, kGutterWidth, 0);
  shading.setColorAt(0, QColor(0xE8, 0xE1, 0xE8));
  shading.setColorAt(1, QColor(0xD5, 0xC8, 0xD5));
  painter.fillRect(area, shading);
  painter.setPen(Qt::white);
  painter.drawLine(kGutterWidth - 1, area.top(), kGutterWidth - 1, area.bottom());

  painter.setPen(Qt::black);
  const int first = TopLine() + area.top() / lineHeight_;
  // Uses the same row arithmetic as the text, so each number stands beside its line.
  const int last = std::min(lines_.GetCount() - 1, TopLine() + area.bottom() / lineHeight_);
  for (int i = first; i <= last; ++i)
    painter.drawText(QRect(0, (i - TopLine()) * lineHeight_, kGutterWidth - 3, lineHeight_),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
}

// ---- TSynEdit: the caret and the user's edits ---------------------------------------------------

void TSynEdit::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TSynEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// Tab is typed into the text, not used to leave the view.
bool TSynEdit::focusNextPrevChild(bool) { return false; }

void TSynEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // Focus is taken even when there are no lines, so that typing can start the text.
  setFocus(Qt::MouseFocusReason);
  if (lines_.lines_.empty()) return;
  const QPoint at = event->position().toPoint();
  // A click below the last line goes to the last line.
  const int line = std::clamp(TopLine() + at.y() / lineHeight_, 0, lines_.GetCount() - 1);
  // Half a character is added so that a click goes to the nearer boundary: at width 8, a point 5
  // pixels into a character gives the column after it, one 3 pixels in the column before.
  const int column = horizontalScrollBar()->value() + (at.x() - kTextIndent + charWidth_ / 2) / charWidth_;
  PlaceCaret(line, std::max(0, column));
  viewport()->update();
}

void TSynEdit::keyPressEvent(QKeyEvent* event) {
  // Lines still waiting for the timer must count in the scroll ranges first, because a scroll bar
  // cuts a value back to its maximum and ScrollToCaret would stop short.
  ApplyAdded();
  if (!MoveCaret(event->key()) && !EditAtCaret(event)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  ScrollToCaret();
  viewport()->update();
}

bool TSynEdit::MoveCaret(int key) {
  // There is no line to refer to in an empty list; returning false still lets the key start an
  // edit.
  if (lines_.lines_.empty()) return false;
  const std::string& line = lines_.lines_[caretLine_];
  const int lastLine = lines_.GetCount() - 1;
  switch (key) {
    case Qt::Key_Left:
      if (caretByte_ > 0) caretByte_ = PreviousCharacter(line, caretByte_);
      else if (caretLine_ > 0) caretByte_ = lines_.lines_[--caretLine_].size();
      break;
    case Qt::Key_Right:
      if (caretByte_ < line.size()) caretByte_ = NextCharacter(line, caretByte_);
      else if (caretLine_ < lastLine) {
        ++caretLine_;
        caretByte_ = 0;
      }
      break;
    case Qt::Key_Home: caretByte_ = 0; break;
    case Qt::Key_End: caretByte_ = line.size(); break;
    // The vertical moves return early to keep wantedColumn_: going from column 30 through a
    // 5-character line to a long one ends at column 30 again.
    case Qt::Key_Up: PlaceCaret(std::max(0, caretLine_ - 1), wantedColumn_); return true;
    case Qt::Key_Down: PlaceCaret(std::min(lastLine, caretLine_ + 1), wantedColumn_); return true;
    case Qt::Key_PageUp: PlaceCaret(std::max(0, caretLine_ - std::max(1, FullRows())), wantedColumn_); return true;
    case Qt::Key_PageDown:
      PlaceCaret(std::min(lastLine, caretLine_ + std::max(1, FullRows())), wantedColumn_);
      return true;
    default: return false;
  }
  // A sideways move sets a new column for later vertical moves.
  wantedColumn_ = ColumnOf(lines_.lines_[caretLine_], caretByte_);
  return true;
}

// The edits below change the vector directly rather than through TSynEditLines, so LinesChanged
// runs once, after the caret and the lines agree again.
bool TSynEdit::EditAtCaret(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Backspace: Backspace(); break;
    case Qt::Key_Delete: DeleteForward(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: SplitLine(); break;
    case Qt::Key_Tab: {
      const int column = lines_.lines_.empty() ? 0 : ColumnOf(lines_.lines_[caretLine_], caretByte_);
      // Fills up to the next multiple of 8 with spaces: 3 from column 5, and 8 from column 8.
      InsertAtCaret(std::string(kTabWidth - column % kTabWidth, ' '));
      break;
    }
    default:
      if (!IsTypedText(event)) return false;
      InsertAtCaret(FromQt(event->text()));
  }
  // Safe to index, since each edit that gets here has called EnsureLine.
  wantedColumn_ = ColumnOf(lines_.lines_[caretLine_], caretByte_);
  LinesChanged();
  return true;
}

void TSynEdit::InsertAtCaret(const std::string& text) {
  EnsureLine();
  lines_.lines_[caretLine_].insert(caretByte_, text);
  // Advances by bytes, not characters, to stay just behind the inserted text.
  caretByte_ += text.size();
}

void TSynEdit::Backspace() {
  EnsureLine();
  std::string& line = lines_.lines_[caretLine_];
  if (caretByte_ > 0) {
    const std::size_t from = PreviousCharacter(line, caretByte_);
    line.erase(from, caretByte_ - from);
    caretByte_ = from;
    return;
  }
  if (caretLine_ == 0) return;
  std::string& previous = lines_.lines_[caretLine_ - 1];
  // Taken before the append, so the caret stands at the seam: joining "ab" and "cd" leaves it at
  // byte 2 of "abcd".
  caretByte_ = previous.size();
  previous += line;
  // The erase comes last because line refers to the element being removed. The old index is
  // erased, then the caret moves up.
  lines_.lines_.erase(lines_.lines_.begin() + caretLine_--);
}

void TSynEdit::DeleteForward() {
  EnsureLine();
  std::string& line = lines_.lines_[caretLine_];
  if (caretByte_ < line.size()) {
    line.erase(caretByte_, NextCharacter(line, caretByte_) - caretByte_);
    return;
  }
  // At the end of the last line there is nothing to join.
  if (caretLine_ + 1 >= lines_.GetCount()) return;
  line += lines_.lines_[caretLine_ + 1];
  lines_.lines_.erase(lines_.lines_.begin() + caretLine_ + 1);
}

void TSynEdit::SplitLine() {
  EnsureLine();
  std::string& line = lines_.lines_[caretLine_];
  // The tail is copied out before the insert, which may move the vector's elements and leave line
  // dangling. At the end of the line the tail is empty.
  std::string rest = line.substr(caretByte_);
  line.erase(caretByte_);
  lines_.lines_.insert(lines_.lines_.begin() + caretLine_ + 1, std::move(rest));
  ++caretLine_;
  caretByte_ = 0;
}

// An empty view holds one empty line as soon as the user edits it.
void TSynEdit::EnsureLine() {
  if (lines_.lines_.empty()) lines_.lines_.emplace_back();
}

// The list must hold the given line. The requested column is remembered even when the line is
// shorter and the caret stops at its end.
void TSynEdit::PlaceCaret(int line, int column) {
  caretLine_ = line;
  caretByte_ = ByteOf(lines_.lines_[line], column);
  wantedColumn_ = column;
}

void TSynEdit::KeepCaretInside() {
  if (lines_.lines_.empty()) {
    caretLine_ = 0;
    caretByte_ = 0;
    return;
  }
  // The lines may have been replaced or removed through the list, so line and offset are both
  // limited, and the loop below steps back if the offset falls inside a character.
  caretLine_ = std::min(caretLine_, lines_.GetCount() - 1);
  const std::string& line = lines_.lines_[caretLine_];
  caretByte_ = std::min(caretByte_, line.size());
  while (caretByte_ > 0 && caretByte_ < line.size() && IsContinuationByte(line[caretByte_])) --caretByte_;
}

void TSynEdit::ScrollToCaret() {
  QScrollBar* vertical = verticalScrollBar();
  const int rows = std::max(1, FullRows());
  if (caretLine_ < vertical->value()) vertical->setValue(caretLine_);
  else if (caretLine_ >= vertical->value() + rows) vertical->setValue(caretLine_ - rows + 1);
  if (lines_.lines_.empty()) return;
  QScrollBar* horizontal = horizontalScrollBar();
  const int column = ColumnOf(lines_.lines_[caretLine_], caretByte_);
  const int columns = std::max(1, FullColumns());
  if (column < horizontal->value()) horizontal->setValue(column);
  else if (column >= horizontal->value() + columns) horizontal->setValue(column - columns + 1);
}
