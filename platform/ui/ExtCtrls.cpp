#include "platform/ui/ExtCtrls.h"

#include "platform/ui/Forms.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  SetBevelOuter(bvRaised);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  switch (bevel) {
    case bvNone: setFrameStyle(QFrame::NoFrame); break;
    case bvLowered: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case bvRaised: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
  }
  setLineWidth(1);
}

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(TColor color) {
  brush_ = color;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);
  painter.setBrush(ToQColor(brush_));
  const int diameter = std::max(std::min(width(), height()) - 1, 0);
  painter.drawEllipse((width() - 1 - diameter) / 2, (height() - 1 - diameter) / 2, diameter, diameter);
}

void TShape::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
}

void TShape::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a press and a release of the left button over the shape.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click && OnClick) Application.Guarded([this] { OnClick(this); });
}

void TShape::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is no click of its own.
  pressed_ = false;
  // Qt sends this event in place of the second press, so one double click fires OnClick once, then
  // OnDblClick, and the last release fires nothing.
  if (event->button() == Qt::LeftButton && OnDblClick) Application.Guarded([this] { OnDblClick(this); });
}
