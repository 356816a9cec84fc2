// The tool bar and its tool buttons, on Qt widgets. The buttons sit in one row from the left, in
// the order they were created, with the bar's button height; a button that is not sized to its
// caption has the bar's button width.
#pragma once

#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <string>
#include <vector>

class TToolButton;

class TToolBar : public QFrame, public TControl {
public:
  explicit TToolBar(QWidget* parent);
  std::string Caption() const { return FromQt(windowTitle()); }
  void SetCaption(const std::string& caption) { setWindowTitle(ToQt(caption)); }
  void SetButtonSize(int width, int height);
  // Flat buttons are raised only while the mouse is over them.
  void SetFlat(bool flat);
  // Places the buttons again, as after a change of their captions or sizes.
  void Arrange();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class TToolButton;
  std::vector<QPointer<TToolButton>> buttons_;
  int buttonWidth_ = 23;
  int buttonHeight_ = 22;
  bool flat_ = false;
};

enum TToolButtonStyle { tbsButton, tbsDropDown };

class TToolButton : public QToolButton, public TControl {
public:
  // Appends the button to the bar.
  explicit TToolButton(TToolBar* bar);

  std::string Caption() const { return FromQt(text()); }
  void SetCaption(const std::string& caption);
  TToolButtonStyle Style() const { return style_; }
  // A drop-down button has an arrow beside it that opens the drop-down menu; a plain button with
  // a drop-down menu opens it when pressed.
  void SetStyle(TToolButtonStyle style);
  TPopupMenu* DropdownMenu() const { return dropdown_; }
  void SetDropdownMenu(TPopupMenu* menu);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  // The width that a button sized to its caption takes: the caption, a small margin, and the
  // arrow of a drop-down button.
  int CaptionWidth() const;

private:
  void ShowMenuMode();

  TToolBar* bar_;
  TToolButtonStyle style_ = tbsButton;
  TPopupMenu* dropdown_ = nullptr;
  bool autoSize_ = false;
};
