// The panel and the shape of the form descriptions, on Qt widgets. Align them with SetAlign
// (platform/ui/Align.h); a panel shares its contents rectangle, inside its bevel, with its own
// aligned children.
#pragma once

#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"

#include <QFrame>
#include <QWidget>

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public QFrame, public TControl {
public:
  explicit TPanel(QWidget* parent);
  // A one-pixel bevel round the panel; raised until set otherwise.
  void SetBevelOuter(TBevelCut bevel);
};

// A filled circle, as large as fits the control, centred in it, with a black outline. Its click
// events exist but are not published: a class that wants the shape clickable publishes them.
class TShape : public QWidget, public TControl {
public:
  explicit TShape(QWidget* parent);
  TColor BrushColor() const { return brush_; }
  void SetBrushColor(TColor color);

protected:
  TNotifyEvent OnClick, OnDblClick;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  TColor brush_ = clWhite;
  bool pressed_ = false;
};
