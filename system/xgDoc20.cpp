#include "system/xgDoc20.h"

#include "platform/rtl/SysUtils.h"
#include "system/Placement.h"

TDocCsu::TDocCsu() {
  Name = "DocCsu";
  SetCaption("Csu Form");
  SetOuterBounds(54, 101, 280, 201);
  SetFont(this, "Tahoma", 13);  // every window's font
  xDDE = new TEdit(this);
  xDDE->SetBounds(8, 4, 113, 24);
  SetVisible(xDDE, false);
}

TDocCsu::~TDocCsu() {
  // Another instance may have taken the variable over in Activate, and its pointer must stay.
  if (pFormVar.Holds(this)) pFormVar.Store(nullptr);
}

void TDocCsu::DoShow() {
  if (nShowState >= 100) nShowState -= 100;
  if (OnShow) OnShow(this);
  if (nShowState != 0) return;
  try {
    RestoreFormPlacement(this);
  } catch (const EConvertError& error) {
    // A bad placement value is reported and costs only itself: the fields are still read, so the
    // close writes back what was stored.
    Application.HandleException(error);
  }
  if (OnEnter) OnEnter(this);
  nShowState = 1;
}

void TDocCsu::Activate() {
  if (pFormVar && !pFormVar.Holds(this)) pFormVar.Store(this);
  TForm::Activate();
}

bool TDocCsu::CloseQuery() {
  for (int i = 0; i < MDIChildCount(); ++i)  // none unless this is an MDI frame window
    if (!MDIChildren(i)->CloseQuery()) return false;
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (canClose && nShowState < 100) SaveState();
  return canClose;
}

void TDocCsu::DoClose(TCloseAction& action) {
  if (action == caHide && !(nOptions & bKeepOnClose)) action = caFree;
  if (OnClose) OnClose(this, action);
}

void TDocCsu::SaveState() {
  if (nShowState > 99) return;
  SaveFormPlacement(this, false);
  // Counted before OnExit runs, so a save asked for from that hook returns at once.
  nShowState += 100;
  if (OnExit) OnExit(this);
  SaveSettingsList();
}

void TDocCsu::BeforeDestruction() {
  if (nShowState < 100) SaveState();
  TForm::BeforeDestruction();
}
