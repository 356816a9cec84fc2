#include "platform/ui/SynEdit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextBlock>

#include <functional>
#include <stdexcept>

namespace {

constexpr int kFlushDelayMs = 30;

// Changes the widget's text from the line list: no undo step, and no echo into the list.
void WriteText(QPlainTextEdit& edit, bool& writing, const std::function<void()>& change) {
  writing = true;
  edit.document()->setUndoRedoEnabled(false);
  change();
  edit.document()->setUndoRedoEnabled(true);
  writing = false;
}

}  // namespace

// ---- TSynEditLines ------------------------------------------------------------------------------

void TSynEditLines::Put(int index, const std::string& s) {
  lines_.at(index) = s;
  edit_.LinesReplaced();
}

void TSynEditLines::Insert(int index, const std::string& s) {
  if (index < 0 || index > GetCount()) throw std::out_of_range("TSynEditLines::Insert");
  if (index == GetCount()) {
    Add(s);
    return;
  }
  lines_.insert(lines_.begin() + index, s);
  edit_.LinesReplaced();
}

void TSynEditLines::Delete(int index) {
  if (index < 0 || index >= GetCount()) throw std::out_of_range("TSynEditLines::Delete");
  lines_.erase(lines_.begin() + index);
  edit_.LinesReplaced();
}

void TSynEditLines::Clear() {
  lines_.clear();
  edit_.LinesCleared();
}

int TSynEditLines::Add(const std::string& s) {
  lines_.push_back(s);
  edit_.LinesAppended();
  return GetCount() - 1;
}

// ---- TSynEdit -----------------------------------------------------------------------------------

class TSynEdit::Gutter : public QWidget {
public:
  explicit Gutter(TSynEdit* edit) : QWidget(edit), edit_(edit) {}

protected:
  void paintEvent(QPaintEvent* event) override { edit_->PaintGutter(event); }

private:
  TSynEdit* edit_;
};

TSynEdit::TSynEdit(QWidget* parent) : QPlainTextEdit(parent), lines_(*this), gutter_(new Gutter(this)) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabChangesFocus(false);
  setViewportMargins(kGutterWidth, 0, 0, 0);
  QFont gutterFont("Tahoma");
  gutterFont.setPixelSize(11);
  gutter_->setFont(gutterFont);

  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFlushDelayMs);
  QObject::connect(&flushTimer_, &QTimer::timeout, this, [this] { FlushLines(); });
  // Only the strip of the gutter beside what the view repaints is repainted.
  QObject::connect(this, &QPlainTextEdit::updateRequest, gutter_, [this](const QRect& rect, int dy) {
    if (dy) gutter_->scroll(0, dy);
    else gutter_->update(0, rect.y(), kGutterWidth, rect.height());
  });
  QObject::connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (!writing_) TakeUserEdit();
  });
}

std::string TSynEdit::Text() {
  FlushLines();
  return FromQt(toPlainText());
}

void TSynEdit::FlushLines() {
  flushTimer_.stop();
  const std::vector<std::string>& all = lines_.lines_;
  if (lines_.shown_ >= all.size()) return;
  QString text;
  for (std::size_t i = lines_.shown_; i < all.size(); ++i) {
    if (i > 0) text += '\n';
    text += ToQt(all[i]);
  }
  lines_.shown_ = all.size();
  WriteText(*this, writing_, [this, &text] {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
  });
}

void TSynEdit::LinesAppended() {
  if (!flushTimer_.isActive()) flushTimer_.start();
}

void TSynEdit::LinesReplaced() {
  flushTimer_.stop();
  lines_.shown_ = 0;
  WriteText(*this, writing_, [this] { clear(); });
  FlushLines();
}

void TSynEdit::LinesCleared() {
  flushTimer_.stop();
  lines_.shown_ = 0;
  WriteText(*this, writing_, [this] { clear(); });
}

void TSynEdit::TakeUserEdit() {
  std::vector<std::string> lines;
  if (!document()->isEmpty())
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
      lines.push_back(FromQt(block.text()));
  const std::size_t shown = lines.size();
  std::vector<std::string>& all = lines_.lines_;
  lines.insert(lines.end(), all.begin() + static_cast<std::ptrdiff_t>(lines_.shown_), all.end());
  all = std::move(lines);
  lines_.shown_ = shown;
}

void TSynEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), kGutterWidth, area.height());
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
  QTextBlock block = firstVisibleBlock();
  qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
  while (block.isValid() && top <= area.bottom()) {
    const qreal height = blockBoundingRect(block).height();
    if (block.isVisible() && top + height >= area.top())
      painter.drawText(QRectF(0, top, kGutterWidth - 3, height), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
    block = block.next();
    top += height;
  }
}
