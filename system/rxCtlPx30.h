// A button that publishes its base's alignment. It adds no behaviour of its own.
#pragma once

#include "platform/ui/Align.h"
#include "platform/ui/StdCtrls.h"

class TButtonSx : public TButton {
public:
  explicit TButtonSx(QWidget* parent) : TButton(parent) {}
  TAlign Align() const { return GetAlign(this); }
  void SetAlign(TAlign align) { ::SetAlign(this, align); }
};
