// Controls that publish more of their bases: a clickable shape, an edit with an alignment and
// three data properties, and an alignable combo box. They add no behaviour of their own.
#pragma once

#include "platform/ui/Align.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <cstdint>
#include <string>

class TForm;

enum sDtaTyp : std::uint8_t { sdNone, sdAny, sdWrd, sdInt, sdDbl, sdCur, sdDte, sdOle, sdStr, sdBoo };

class TShapeRx : public TShape {
public:
  explicit TShapeRx(QWidget* parent) : TShape(parent) {}
  using TShape::OnClick;
  using TShape::OnDblClick;
};

class TEditRx : public TEdit {
public:
  explicit TEditRx(QWidget* parent) : TEdit(parent) {}
  TAlign Align() const { return GetAlign(this); }
  void SetAlign(TAlign align) { ::SetAlign(this, align); }

  // Plain values for whoever places the edit; nothing here reads them.
  sDtaTyp dtTyp = sdNone;
  std::string dtFld;
  TForm* lbForm = nullptr;
};

class TComboSx : public TComboBox {
public:
  explicit TComboSx(QWidget* parent) : TComboBox(parent) {}
  TAlign Align() const { return GetAlign(this); }
  void SetAlign(TAlign align) { ::SetAlign(this, align); }
};
