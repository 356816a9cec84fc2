/*
 * Lays tool buttons out in one row and keeps that row current. A button adds itself to its bar's
 * list when constructed, and a change of its caption, style or auto-sizing calls the bar's
 * Arrange, which the bar also runs on resize. Destroyed buttons leave null guarded pointers, which
 * the loops pass over.
 */
#include "platform/ui/ComCtrls.h"

#include <QStyle>

#include <algorithm>

TToolBar::TToolBar(QWidget* parent) : QFrame(parent) {
  // Edges on all four sides, none inside them.
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

void TToolBar::SetButtonSize(int width, int height) {
  buttonWidth_ = width;
  buttonHeight_ = height;
  Arrange();
}

void TToolBar::SetFlat(bool flat) {
  flat_ = flat;
  for (TToolButton* button : buttons_)
    if (button) button->setAutoRaise(flat);
}

void TToolBar::Arrange() {
  const QRect area = contentsRect();
  int left = area.left();
  for (TToolButton* button : buttons_) {
    if (!button) continue;
    const int width = button->AutoSize() ? button->CaptionWidth() : buttonWidth_;
    // The height is cut to the room inside the frame, which counts as at least 0: with 22 asked
    // and 18 free the button gets 18.
    button->setGeometry(left, area.top(), width, std::min(buttonHeight_, std::max(area.height(), 0)));
    left += width;
  }
}

void TToolBar::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Arrange();
}

TToolButton::TToolButton(TToolBar* bar) : QToolButton(bar), bar_(bar) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(bar->flat_);
  bar->buttons_.push_back(this);
  bar->Arrange();
}

void TToolButton::SetCaption(const std::string& caption) {
  setText(ToQt(caption));
  bar_->Arrange();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  style_ = style;
  ShowMenuMode();
  bar_->Arrange();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
  dropdown_ = menu;
  setMenu(menu);
  ShowMenuMode();
}

void TToolButton::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  bar_->Arrange();
}

int TToolButton::CaptionWidth() const {
  constexpr int kMargin = 8;
  QString caption = text();
  // The ampersand marks the shortcut letter and takes no width on screen.
  caption.remove('&');
  const int arrow = style_ == tbsDropDown ? style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this) : 0;
  return fontMetrics().horizontalAdvance(caption) + kMargin + arrow;
}

void TToolButton::ShowMenuMode() {
  setPopupMode(style_ == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
}
