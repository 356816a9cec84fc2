/*
 * A text editor view that draws its own lines and stays responsive while lines pour in. Lines are
 * UTF-8 bytes, and the caret and the selection's anchor are a line and a byte offset; drawing,
 * clicks and scrolling count character columns of one width, with ColumnOf and ByteOf converting
 * between the two. Added lines are gathered under a short timer, while other changes to the text
 * end in LinesChanged, which measures again, pulls caret and anchor inside and repaints. A key
 * press first applies gathered lines, then is tried as copy or select-all, caret movement and
 * edit, in that order.
 */
#include "platform/ui/SynEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Lines added within this time of the first waiting one are shown in a single update.
constexpr int kAddedDelayMs = 30;
// Pixels left of column 0. Text, selection, caret and mouse placing all have to use the same
// indent, or clicks land beside the characters.
constexpr int kTextIndent = 2;
constexpr int kTabWidth = 8;
constexpr int kGutterPadding = 5;  // beside the number: 2 pixels left, the border line and 2 right

// In UTF-8 every byte of a character after its first has the form 10xxxxxx, so counting the other
// bytes counts characters.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The character column at which a byte offset of the line stands.
int ColumnOf(const std::string& line, std::size_t byte) {
  // In "aéb" (bytes 61 C3 A9 62) offset 3 gives column 2: 61 and C3 count, A9 does not. An offset
  // past the end gives the line's length in characters.
  int column = 0;
  for (std::size_t i = 0; i < byte && i < line.size(); ++i)
    if (!IsContinuationByte(line[i])) ++column;
  return column;
}

// The byte offset of a character column, the line's end when the line is shorter.
std::size_t ByteOf(const std::string& line, int column) {
  // The reverse of ColumnOf: in "aéb" column 2 is used up by the bytes at 0 and 1, offset 2 is
  // skipped, and 3 is returned.
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    if (IsContinuationByte(line[i])) continue;
    if (column-- == 0) return i;
  }
  return line.size();
}

// Needs byte below the line's size. It moves at least one byte and stops at the line's end.
std::size_t NextCharacter(const std::string& line, std::size_t byte) {
  do ++byte;
  while (byte < line.size() && IsContinuationByte(line[byte]));
  return byte;
}

// Needs byte above 0, as the unsigned offset would wrap round. In "aéb" it goes from 3 past the
// continuation byte at 2 to 1.
std::size_t PreviousCharacter(const std::string& line, std::size_t byte) {
  do --byte;
  while (byte > 0 && IsContinuationByte(line[byte]));
  return byte;
}

// Keeps one huge line from stretching the horizontal range without limit. The length is in bytes,
// so it is at least the number of characters.
std::size_t Capped(std::size_t length) { return std::min<std::size_t>(length, TSynEdit::kMaxColumns); }

bool IsTypedText(const QKeyEvent* event) {
  // The empty text is turned away first because all_of is true for an empty range. Keys such as
  // Escape carry a control character, which is not printable, and Ctrl, Alt or Meta mark a
  // command.
  const QString text = event->text();
  if (text.isEmpty()) return false;
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

// ---- TSynEditLines ------------------------------------------------------------------------------

void TSynEditLines::Put(int index, const std::string& s) {
  // A bad index throws here, before the view is told of any change.
  lines_.at(index) = s;
  edit_.LinesChanged();
}

void TSynEditLines::Insert(int index, const std::string& s) {
  if (index < 0 || index > GetCount()) throw std::out_of_range("TSynEditLines::Insert");
  // Appending takes the gathered path of Add, which spares the full scan and repaint of
  // LinesChanged.
  if (index == GetCount()) {
    Add(s);
    return;
  }
  lines_.insert(lines_.begin() + index, s);
  edit_.LinesChanged();
}

void TSynEditLines::Delete(int index) {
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
  // LineAdded measures the last line of the list, so the line must be stored before the call.
  edit_.LineAdded();
  return GetCount() - 1;
}

// ---- TSynEdit: the line list and the view -------------------------------------------------------

class TSynEdit::Gutter : public QWidget {
public:
  // The edit is the Qt parent and so deletes the gutter; edit_ is only a way back to it.
  explicit Gutter(TSynEdit* edit) : QWidget(edit), edit_(edit) {}

protected:
  void paintEvent(QPaintEvent* event) override { edit_->PaintGutter(event); }

private:
  TSynEdit* edit_;
};

TSynEdit::TSynEdit(QWidget* parent) : QAbstractScrollArea(parent), lines_(*this), gutter_(new Gutter(this)) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  gutter_->setObjectName("gutter");
  QFont gutterFont("Tahoma");
  gutterFont.setPixelSize(11);
  gutter_->setFont(gutterFont);
  // The gutter's margin can resize the viewport, and the code that follows a resize divides by the
  // line height and character width, so these are measured first.
  MeasureFont();
  FitGutter();

  addedTimer_.setSingleShot(true);
  addedTimer_.setInterval(kAddedDelayMs);
  QObject::connect(&addedTimer_, &QTimer::timeout, this, [this] { ApplyAdded(); });
}

std::string TSynEdit::Text() const {
  std::string text;
  for (const std::string& line : lines_.lines_) {
    // Comparing addresses finds the first line even when it is empty: the lines "" and "a" give
    // "\na". No line break follows the last line.
    if (&line != &lines_.lines_.front()) text += '\n';
    text += line;
  }
  return text;
}

std::string TSynEdit::SelectedText() const {
  if (!HasSelection()) return {};
  const auto [from, to] = Selection();
  const std::vector<std::string>& lines = lines_.lines_;
  if (from.line == to.line) return lines[from.line].substr(from.byte, to.byte - from.byte);
  std::string text = lines[from.line].substr(from.byte);
  for (int i = from.line + 1; i < to.line; ++i) (text += '\n') += lines[i];
  return (text += '\n') += lines[to.line].substr(0, to.byte);
}

// Shows waiting lines at once: repaint draws before it returns, so a program busy in a loop need
// not get back to the event loop first.
void TSynEdit::FlushLines() {
  addedTimer_.stop();
  UpdateScrollRanges();
  viewport()->repaint();
  gutter_->repaint();
}

void TSynEdit::MoveCaretToStart() {
  caret_ = {};
  Deselect();
  wantedColumn_ = 0;
  ScrollToCaret();
  viewport()->update();
}

void TSynEdit::LineAdded() {
  // An added line can only raise the maximum, so the other lines need no scan.
  longest_ = std::max(longest_, Capped(lines_.lines_.back().size()));
  // A running timer is left alone. Restarting it for each line would put off the display for as
  // long as lines keep coming faster than the interval.
  if (!addedTimer_.isActive()) addedTimer_.start();
}

// A change other than an added line: the longest line is found again, the caret kept inside.
void TSynEdit::LinesChanged() {
  addedTimer_.stop();
  longest_ = 0;
  // The line that was removed or changed may have been the longest, so the old maximum is of no
  // use.
  for (const std::string& line : lines_.lines_) longest_ = std::max(longest_, Capped(line.size()));
  // Painting looks up the caret's line by index, so the caret has to be valid before the repaint.
  caret_ = KeptInside(caret_);
  anchor_ = KeptInside(anchor_);
  UpdateScrollRanges();
  RepaintAll();
}

// The view repaints only when an added line comes into sight; the scroll bars repaint themselves
// when their range changes.
void TSynEdit::ApplyAdded() {
  // The old count is the index of the first line not yet shown; it must be read before
  // UpdateScrollRanges overwrites it.
  const int firstAdded = static_cast<int>(shownCount_);
  UpdateScrollRanges();
  if (firstAdded <= TopLine() + FullRows()) RepaintAll();
}

void TSynEdit::UpdateScrollRanges() {
  shownCount_ = lines_.lines_.size();
  // The gutter takes its width from the viewport, so it is fitted before the columns are counted.
  FitGutter();
  QScrollBar* vertical = verticalScrollBar();
  const int rows = std::max(1, FullRows());
  const int verticalMax = std::max(0, static_cast<int>(shownCount_) - rows);
  if (vertical->maximum() != verticalMax) vertical->setRange(0, verticalMax);
  vertical->setPageStep(rows);
  QScrollBar* horizontal = horizontalScrollBar();
  const int columns = std::max(1, FullColumns());
  // The extra column leaves room for the caret after the longest line: 100 characters in 80
  // columns give 21, so columns 21 to 100 are in view.
  const int horizontalMax = std::max(0, static_cast<int>(longest_) + 1 - columns);
  if (horizontal->maximum() != horizontalMax) horizontal->setRange(0, horizontalMax);
  horizontal->setPageStep(columns);
}

// Only a new digit count costs a layout.
void TSynEdit::FitGutter() {
  int digits = 1;
  for (std::size_t n = shownCount_; n >= 10; n /= 10) ++digits;
  if (digits == gutterDigits_) return;
  // Stored before the margins change: that change can resize the viewport and lead back here, and
  // the inner call then returns at once.
  gutterDigits_ = digits;
  const QFontMetrics metrics(gutter_->font());
  int digitWidth = 0;
  // The gutter's font need not have digits of one width, so the widest one counts.
  for (char d = '0'; d <= '9'; ++d) digitWidth = std::max(digitWidth, metrics.horizontalAdvance(QLatin1Char(d)));
  // Five digits of 6 pixels need 5 * 6 + 5 = 35 pixels; kGutterWidth is the least width.
  gutterWidth_ = std::max(kGutterWidth, digits * digitWidth + kGutterPadding);
  setViewportMargins(gutterWidth_, 0, 0, 0);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), gutterWidth_, area.height());
  gutter_->update();
}

void TSynEdit::RepaintAll() {
  viewport()->update();
  gutter_->update();
}

void TSynEdit::MeasureFont() {
  const QFontMetrics metrics(font());
  // Both measures are divisors later, so they are kept at 1 or more.
  lineHeight_ = std::max(1, metrics.lineSpacing());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
}

int TSynEdit::TopLine() const { return verticalScrollBar()->value(); }
// Rounds down, so a row cut off at the bottom is not counted; painting allows for it separately.
int TSynEdit::FullRows() const { return viewport()->height() / lineHeight_; }
int TSynEdit::FullColumns() const { return (viewport()->width() - kTextIndent) / charWidth_; }

void TSynEdit::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QRect area = contentsRect();
  // The scroll area only leaves the margin free, so the gutter is placed in it by hand.
  gutter_->setGeometry(area.left(), area.top(), gutterWidth_, area.height());
  UpdateScrollRanges();
}

void TSynEdit::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  MeasureFont();
  UpdateScrollRanges();
  RepaintAll();
}

void TSynEdit::scrollContentsBy(int, int dy) {
  // Redraws the whole view rather than shifting its pixels; the line numbers change only with a
  // vertical scroll.
  viewport()->update();
  if (dy) gutter_->update();
}

void TSynEdit::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const QRect area = event->rect();
  const int left = horizontalScrollBar()->value();
  // The count of full columns rounds down, so extra ones are drawn to fill a column cut off at the
  // right edge.
  const int columns = FullColumns() + 2;
  const int first = TopLine() + area.top() / lineHeight_;
  // Only rows touched by the exposed area are drawn. With no lines, last is -1 and the loop does
  // not run.
  const int last = std::min(lines_.GetCount() - 1, TopLine() + area.bottom() / lineHeight_);
  const int ascent = QFontMetrics(font()).ascent();
  for (int i = first; i <= last; ++i) {
    const QString visible = ToQt(lines_.lines_[i]).mid(left, columns);
    const int y = (i - TopLine()) * lineHeight_;
    painter.drawText(kTextIndent, y + ascent, visible);
    if (HasSelection()) PaintSelection(painter, i, y, left);
  }
  // The row after the full ones is let through because it may be partly visible.
  if (!hasFocus() || caret_.line < TopLine() || caret_.line > TopLine() + FullRows()) return;
  // A view without lines still shows its caret, at column 0.
  const std::string caretText = lines_.lines_.empty() ? std::string() : lines_.lines_[caret_.line];
  const int x = kTextIndent + (ColumnOf(caretText, caret_.byte) - left) * charWidth_;
  const int y = (caret_.line - TopLine()) * lineHeight_;
  painter.drawLine(x, y, x, y + lineHeight_ - 1);
}

// The selected part of a line, in the highlight colours; a line break inside the selection shows
// as one selected column after the line's end.
void TSynEdit::PaintSelection(QPainter& painter, int line, int y, int left) {
  const auto [from, to] = Selection();
  if (line < from.line || line > to.line) return;
  const std::string& text = lines_.lines_[line];
  const int first = line == from.line ? ColumnOf(text, from.byte) : 0;
  const int end = line == to.line ? ColumnOf(text, to.byte) : ColumnOf(text, text.size()) + 1;
  if (end <= first) return;
  const int x = kTextIndent + (first - left) * charWidth_;
  painter.fillRect(x, y, (end - first) * charWidth_, lineHeight_, palette().color(QPalette::Highlight));
  // The caller draws its next lines and the caret with the same painter, so the pen has to be put
  // back.
  painter.save();
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(x, y + QFontMetrics(font()).ascent(), ToQt(text).mid(first, end - first));
  painter.restore();
}

void TSynEdit::PaintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  const QRect area = event->rect();
  QLinearGradient shading(0, 0, gutterWidth_, 0);
  shading.setColorAt(0, QColor(0xE8, 0xE1, 0xE8));
  shading.setColorAt(1, QColor(0xD5, 0xC8, 0xD5));
  painter.fillRect(area, shading);
  painter.setPen(Qt::white);
  painter.drawLine(gutterWidth_ - 1, area.top(), gutterWidth_ - 1, area.bottom());

  painter.setPen(Qt::black);
  const int first = TopLine() + area.top() / lineHeight_;
  const int last = std::min(lines_.GetCount() - 1, TopLine() + area.bottom() / lineHeight_);
  // Numbers start at 1 while indexes start at 0. The cell ends 3 pixels short of the gutter's
  // edge, leaving 2 clear before the border line.
  for (int i = first; i <= last; ++i)
    painter.drawText(QRect(0, (i - TopLine()) * lineHeight_, gutterWidth_ - 3, lineHeight_),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
}

// ---- TSynEdit: the caret and the user's edits ---------------------------------------------------

void TSynEdit::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The caret is drawn only with the focus, so a focus change needs a repaint.
  viewport()->update();
}

void TSynEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// Tab is typed into the text, not used to leave the view.
bool TSynEdit::focusNextPrevChild(bool) { return false; }

// A press places the caret and, without Shift, the selection's anchor; a drag moves the caret
// and so selects, scrolling when it leaves the view.
void TSynEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // PlaceCaretAt needs at least one line, as its clamp would otherwise have an upper limit of -1.
  // The view still takes the focus.
  if (lines_.lines_.empty()) return;
  PlaceCaretAt(event->position().toPoint());
  if (!(event->modifiers() & Qt::ShiftModifier)) Deselect();
  viewport()->update();
}

void TSynEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || lines_.lines_.empty()) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  PlaceCaretAt(event->position().toPoint());
  ScrollToCaret();
  viewport()->update();
}

void TSynEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  // The selection is offered once, at the end of a drag, and not for each movement.
  OfferSelection();
}

void TSynEdit::PlaceCaretAt(QPoint at) {
  // Floor matters above the view: with 20-pixel lines, y = -5 gives row -1, where integer division
  // would give 0 and a drag would not scroll up.
  const int row = static_cast<int>(std::floor(static_cast<double>(at.y()) / lineHeight_));
  const int line = std::clamp(TopLine() + row, 0, lines_.GetCount() - 1);
  // Half a character is added to pick the nearer gap: with 8-pixel characters, 11 pixels into the
  // text gives 15 / 8 = 1, and 13 gives 17 / 8 = 2.
  const int column = horizontalScrollBar()->value() + (at.x() - kTextIndent + charWidth_ / 2) / charWidth_;
  PlaceCaret(line, std::max(0, column));
}

void TSynEdit::keyPressEvent(QKeyEvent* event) {
  // Brings the scroll ranges up to date first; a scroll bar cuts its value to its range, so the
  // caret could not be followed into lines still waiting.
  ApplyAdded();
  if (CopyOrSelectAll(event)) return;
  const bool selecting = event->modifiers() & Qt::ShiftModifier;
  if (MoveCaret(event->key())) {
    if (!selecting) Deselect();
    else OfferSelection();
  } else if (!EditAtCaret(event)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  ScrollToCaret();
  viewport()->update();
}

bool TSynEdit::CopyOrSelectAll(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    // Without a selection the key is still used up, and the clipboard keeps its content.
    if (HasSelection()) QGuiApplication::clipboard()->setText(ToQt(SelectedText()));
    return true;
  }
  if (!event->matches(QKeySequence::SelectAll)) return false;
  SelectAll();
  OfferSelection();
  viewport()->update();
  return true;
}

void TSynEdit::SelectAll() {
  if (lines_.lines_.empty()) return;
  anchor_ = {};
  // The caret goes to the end of the text, but the callers do not scroll to it, so the view stays
  // where it is.
  caret_ = {lines_.GetCount() - 1, lines_.lines_.back().size()};
  wantedColumn_ = ColumnOf(lines_.lines_.back(), caret_.byte);
}

void TSynEdit::OfferSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (HasSelection() && clipboard->supportsSelection())
    clipboard->setText(ToQt(SelectedText()), QClipboard::Selection);
}

bool TSynEdit::MoveCaret(int key) {
  if (lines_.lines_.empty()) return false;
  const std::string& line = lines_.lines_[caret_.line];
  const int lastLine = lines_.GetCount() - 1;
  switch (key) {
    case Qt::Key_Left:
      // At a line's start Left goes to the end of the line before; at the start of the text it
      // does nothing.
      if (caret_.byte > 0) caret_.byte = PreviousCharacter(line, caret_.byte);
      else if (caret_.line > 0) caret_.byte = lines_.lines_[--caret_.line].size();
      break;
    case Qt::Key_Right:
      if (caret_.byte < line.size()) caret_.byte = NextCharacter(line, caret_.byte);
      else if (caret_.line < lastLine) caret_ = {caret_.line + 1, 0};
      break;
    case Qt::Key_Home: caret_.byte = 0; break;
    case Qt::Key_End: caret_.byte = line.size(); break;
    // Vertical moves return early so that wantedColumn_ survives them: from column 10 through a
    // line of 3 characters, the caret comes back to column 10 on the next long line.
    case Qt::Key_Up: PlaceCaret(std::max(0, caret_.line - 1), wantedColumn_); return true;
    case Qt::Key_Down: PlaceCaret(std::min(lastLine, caret_.line + 1), wantedColumn_); return true;
    case Qt::Key_PageUp: PlaceCaret(std::max(0, caret_.line - std::max(1, FullRows())), wantedColumn_); return true;
    case Qt::Key_PageDown:
      PlaceCaret(std::min(lastLine, caret_.line + std::max(1, FullRows())), wantedColumn_);
      return true;
    default: return false;
  }
  wantedColumn_ = ColumnOf(lines_.lines_[caret_.line], caret_.byte);
  return true;
}

// What is typed replaces the selection; Backspace and Delete take just the selection.
bool TSynEdit::EditAtCaret(QKeyEvent* event) {
  const int key = event->key();
  const bool erases = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  const bool edits = erases || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || IsTypedText(event);
  // Settled before anything is deleted, so a key that is no edit leaves the selection alone.
  if (!edits) return false;
  // Remembered now, because after DeleteSelection nothing shows that there was a selection to
  // replace.
  const bool replaced = HasSelection();
  if (replaced) DeleteSelection();
  switch (key) {
    case Qt::Key_Backspace:
      if (!replaced) Backspace();
      break;
    case Qt::Key_Delete:
      if (!replaced) DeleteForward();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter: SplitLine(); break;
    case Qt::Key_Tab: {
      const int column = lines_.lines_.empty() ? 0 : ColumnOf(lines_.lines_[caret_.line], caret_.byte);
      // Fills up to the next multiple of 8: column 5 gets 3 spaces, column 8 gets 8.
      InsertAtCaret(std::string(kTabWidth - column % kTabWidth, ' '));
      break;
    }
    default: InsertAtCaret(FromQt(event->text()));
  }
  Deselect();
  // By now there is at least one line, even if the view was empty: the edit helpers call
  // EnsureLine, and DeleteSelection keeps its first line.
  wantedColumn_ = ColumnOf(lines_.lines_[caret_.line], caret_.byte);
  LinesChanged();
  return true;
}

void TSynEdit::DeleteSelection() {
  const auto [from, to] = Selection();
  std::vector<std::string>& lines = lines_.lines_;
  lines[from.line].replace(from.byte, std::string::npos, lines[to.line].substr(to.byte));
  lines.erase(lines.begin() + from.line + 1, lines.begin() + to.line + 1);
  caret_ = anchor_ = from;
}

void TSynEdit::InsertAtCaret(const std::string& text) {
  EnsureLine();
  lines_.lines_[caret_.line].insert(caret_.byte, text);
  // Counts bytes, as the caret does; "é" moves it by 2.
  caret_.byte += text.size();
}

void TSynEdit::Backspace() {
  EnsureLine();
  std::string& line = lines_.lines_[caret_.line];
  if (caret_.byte > 0) {
    const std::size_t from = PreviousCharacter(line, caret_.byte);
    line.erase(from, caret_.byte - from);
    caret_.byte = from;
    return;
  }
  if (caret_.line == 0) return;
  std::string& previous = lines_.lines_[caret_.line - 1];
  // The join is where the previous line ended, so its size is taken before the text is appended.
  caret_.byte = previous.size();
  previous += line;
  // The old line number picks the line to erase, and then the caret moves up. The erase comes last
  // because line refers to that element.
  lines_.lines_.erase(lines_.lines_.begin() + caret_.line--);
}

void TSynEdit::DeleteForward() {
  EnsureLine();
  std::string& line = lines_.lines_[caret_.line];
  if (caret_.byte < line.size()) {
    line.erase(caret_.byte, NextCharacter(line, caret_.byte) - caret_.byte);
    return;
  }
  // At the end of the last line there is nothing to join.
  if (caret_.line + 1 >= lines_.GetCount()) return;
  line += lines_.lines_[caret_.line + 1];
  lines_.lines_.erase(lines_.lines_.begin() + caret_.line + 1);
}

void TSynEdit::SplitLine() {
  EnsureLine();
  std::string& line = lines_.lines_[caret_.line];
  // The tail is copied before the cut. The insert may move the list's storage, so line must not be
  // used after it.
  std::string rest = line.substr(caret_.byte);
  line.erase(caret_.byte);
  lines_.lines_.insert(lines_.lines_.begin() + caret_.line + 1, std::move(rest));
  caret_ = {caret_.line + 1, 0};
}

// An empty view holds one empty line as soon as the user edits it.
void TSynEdit::EnsureLine() {
  if (lines_.lines_.empty()) lines_.lines_.emplace_back();
}

void TSynEdit::PlaceCaret(int line, int column) {
  // The offset stops at the line's end, but the column asked for is kept whole for the next
  // vertical move.
  caret_ = {line, ByteOf(lines_.lines_[line], column)};
  wantedColumn_ = column;
}

// The nearest place that exists after the lines changed.
TSynEdit::Position TSynEdit::KeptInside(Position at) const {
  if (lines_.lines_.empty()) return {};
  at.line = std::min(at.line, lines_.GetCount() - 1);
  const std::string& line = lines_.lines_[at.line];
  // Steps back from the middle of a character to its first byte: offset 2 in "aéb" becomes 1.
  at.byte = std::min(at.byte, line.size());
  while (at.byte > 0 && at.byte < line.size() && IsContinuationByte(line[at.byte])) --at.byte;
  return at;
}

void TSynEdit::ScrollToCaret() {
  QScrollBar* vertical = verticalScrollBar();
  const int rows = std::max(1, FullRows());
  if (caret_.line < vertical->value()) vertical->setValue(caret_.line);
  else if (caret_.line >= vertical->value() + rows) vertical->setValue(caret_.line - rows + 1);
  if (lines_.lines_.empty()) return;
  QScrollBar* horizontal = horizontalScrollBar();
  const int column = ColumnOf(lines_.lines_[caret_.line], caret_.byte);
  const int columns = std::max(1, FullColumns());
  if (column < horizontal->value()) horizontal->setValue(column);
  else if (column >= horizontal->value() + columns) horizontal->setValue(column - columns + 1);
}
