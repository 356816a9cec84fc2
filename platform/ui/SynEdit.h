// The line-numbered text view: an editable, unwrapped view of its line list, in a fixed-pitch
// font, with a line-number gutter on its left. The line list is the only store of the text; the
// view paints just the lines in sight, so adding a line costs no layout. The scroll ranges and
// the paint that follow added lines come together a little later, from the event loop, so a job
// that adds one line and then passes messages does not repaint for every line. Columns count
// characters of the UTF-8 lines; the caret stands on a character boundary. The text between the
// caret and the selection's anchor is selected (by a mouse drag, Shift with a movement key, or
// Ctrl+A); Ctrl+C copies it, and what is typed replaces it. The gutter widens to fit the largest
// line number.
#pragma once

#include "platform/ui/StdCtrls.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class TSynEdit;

class TSynEditLines : public TStrings {
public:
  explicit TSynEditLines(TSynEdit& edit) : edit_(edit) {}
  int GetCount() const override { return static_cast<int>(lines_.size()); }
  std::string Get(int index) const override { return lines_.at(index); }
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  int Add(const std::string& s) override;

private:
  friend class TSynEdit;
  TSynEdit& edit_;
  std::vector<std::string> lines_;
};

class TSynEdit : public QAbstractScrollArea, public TControl {
public:
  static constexpr int kGutterWidth = 20;  // the narrowest gutter
  static constexpr int kMaxColumns = 32767;

  explicit TSynEdit(QWidget* parent);
  TStrings& Lines() { return lines_; }
  // The lines separated by LF.
  std::string Text() const;
  // Brings the scroll ranges up to date with the added lines and repaints now.
  void FlushLines();
  // The caret's line and byte offset in that line.
  int CaretLine() const { return caret_.line; }
  std::size_t CaretByte() const { return caret_.byte; }
  void MoveCaretToStart();
  // The selected text, its lines separated by LF; empty when nothing is selected.
  std::string SelectedText() const;
  int GutterWidth() const { return gutterWidth_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  class Gutter;
  friend class TSynEditLines;

  // A place in the text: a line and a byte offset on a character boundary in it.
  struct Position {
    int line = 0;
    std::size_t byte = 0;
    auto operator<=>(const Position&) const = default;
  };

  // From the line list.
  void LineAdded();
  void LinesChanged();

  void ApplyAdded();
  void UpdateScrollRanges();
  void RepaintAll();
  void MeasureFont();
  int TopLine() const;
  int FullRows() const;
  int FullColumns() const;
  void PaintGutter(QPaintEvent* event);
  void PaintSelection(QPainter& painter, int line, int y, int left);
  void FitGutter();

  bool MoveCaret(int key);
  bool EditAtCaret(QKeyEvent* event);
  bool CopyOrSelectAll(QKeyEvent* event);
  void InsertAtCaret(const std::string& text);
  void Backspace();
  void DeleteForward();
  void SplitLine();
  void EnsureLine();
  void PlaceCaret(int line, int column);
  void PlaceCaretAt(QPoint at);
  Position KeptInside(Position at) const;
  void ScrollToCaret();

  bool HasSelection() const { return anchor_ != caret_; }
  // The selection's start and end, in text order.
  std::pair<Position, Position> Selection() const { return std::minmax(anchor_, caret_); }
  void Deselect() { anchor_ = caret_; }
  void SelectAll();
  void DeleteSelection();
  // The X primary selection takes the selected text, where the platform has one.
  void OfferSelection() const;

  TSynEditLines lines_;
  Gutter* gutter_;
  QTimer addedTimer_;
  std::size_t longest_ = 0;      // bytes of the longest line, at most kMaxColumns
  std::size_t shownCount_ = 0;   // the line count the scroll ranges were last set for
  int lineHeight_ = 1;
  int charWidth_ = 1;
  int gutterWidth_ = kGutterWidth;
  int gutterDigits_ = 0;  // the digits of the largest line number the gutter fits
  Position caret_;
  Position anchor_;       // the selection's other end; the caret's place when nothing is selected
  int wantedColumn_ = 0;  // the column that up and down moves keep to
};
