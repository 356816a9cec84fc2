// The line-numbered text view: an editable, unwrapped QPlainTextEdit with a line-number gutter on
// its left. Its line list keeps the lines itself and answers at once; lines added to the end reach
// the widget in batches a little later, from the event loop, so a job that adds one line and then
// passes messages does not lay out and paint the view for every line. Text() brings the widget up
// to date first. What the user types goes back into the line list.
#pragma once

#include "platform/ui/StdCtrls.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <string>
#include <vector>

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
  std::size_t shown_ = 0;  // the leading lines that the widget holds already
};

class TSynEdit : public QPlainTextEdit, public TControl {
public:
  static constexpr int kGutterWidth = 20;

  explicit TSynEdit(QWidget* parent);
  TStrings& Lines() { return lines_; }
  // The widget's text, lines separated by LF, once the pending lines are in.
  std::string Text();
  // Puts the pending lines into the widget now.
  void FlushLines();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  class Gutter;
  friend class TSynEditLines;
  friend class Gutter;

  void LinesAppended();
  void LinesReplaced();
  void LinesCleared();
  // Takes the widget's text back into the line list after an edit by the user.
  void TakeUserEdit();
  void PaintGutter(QPaintEvent* event);

  TSynEditLines lines_;
  Gutter* gutter_;
  QTimer flushTimer_;
  bool writing_ = false;  // the widget's text is being changed from the line list
};
