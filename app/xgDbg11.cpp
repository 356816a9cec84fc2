/*
 * Builds the log window in code and handles its few commands. The constructor makes the controls,
 * and FormCreate, hooked to OnCreate, later publishes the window in gDbg011 and lets the log fill
 * the space between the panels. Clicks on controls reach ExecCmd through their Tag, while menu
 * items flip their own check mark. The text of cFil is read from the settings when the form is
 * entered and written back when it is left.
 */
#include "app/xgDbg11.h"

#include "system/IniText.h"
#include "system/xtSys30.h"

// Null while there is no log window. The split search tests it again after letting messages run,
// since the user may have closed the window meanwhile, and must not use an older copy of the
// pointer.
TDbg011* gDbg011 = nullptr;

namespace {

const char* const kSection = "Dbg011";
// Serves both as the Tag of shTop and as the command ExecCmd compares with, so the two stay in
// step.
constexpr int kStayOnTop = 991;

constexpr TColor kFieldBack = RGB(0xEA, 0xE2, 0xCE), kLogBack = RGB(0xD5, 0xC8, 0xD5);

}  // namespace

TDbg011::TDbg011() {
  Name = "Dbg011";
  CreateControls();
  // Set after CreateControls, because FormCreate aligns eLog and lInfo and needs both to exist.
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
}

void TDbg011::CreateControls() {
  SetCaption("Error Log");
  SetOuterBounds(716, 69, 587, 449);
  SetColors(this, clBlack, RGB(0xD8, 0xD0, 0xD4));

  // The menus come first: CreateFilePanel hands mG and mO to its tool buttons, which take the
  // pointers as they are at that moment.
  CreateMenus();
  CreateFilePanel();
  CreateInfoPanel();

  // Gets no bounds here; FormCreate aligns it to the client area.
  eLog = new TSynEdit(this);
  SetFixedPitchFont(eLog, 13);
  SetColors(eLog, clDefault, kLogBack);
}

void TDbg011::CreateFilePanel() {
  pnFil = new TPanel(this);
  pnFil->SetBevelOuter(bvLowered);
  SetColors(pnFil, clDefault, clWindow);
  ::SetBounds(pnFil, 0, 0, ClientWidth(), 24);
  SetAlign(pnFil, alTop);

  tbTop = new TToolBar(pnFil);
  ::SetBounds(tbTop, 0, 0, 180, 24);
  tbTop->SetCaption("tbTop");
  tbTop->SetFlat(true);
  tbTop->SetButtonSize(64, 24);
  // A null menu leaves the button without a drop-down.
  const auto toolButton = [this](const char* caption, TToolButtonStyle style, TPopupMenu* menu) {
    auto* b = new TToolButton(tbTop);
    b->SetCaption(caption);
    b->SetAutoSize(true);
    b->SetStyle(style);
    if (menu) b->SetDropdownMenu(menu);
    return b;
  };
  tmF = toolButton("&F", tbsButton, nullptr);
  tmV = toolButton("&V", tbsButton, nullptr);
  tmS = toolButton("F&unction", tbsDropDown, mG);
  tmO = toolButton("&Options", tbsButton, mO);

  cFil = new TComboSx(pnFil);
  ::SetBounds(cFil, 252, 0, 280, 24);
  SetColors(cFil, clDefault, kFieldBack);
  SetHint(cFil, "Dir command line, use vertical bars for multiple wildcard definitions");
  StretchWithParent(cFil);

  // The button takes the right edge first, so the label sits to its left.
  bcCmd01 = new TButtonSx(pnFil);
  bcCmd01->SetCaption("GO !");
  bcCmd01->Tag = 1;
  ::SetBounds(bcCmd01, 0, 0, 35, 22);
  SetHint(bcCmd01, "Get files to editor");
  bcCmd01->OnClick = [this](TObject* s) { bBtn_Click(s); };
  bcCmd01->SetAlign(alRight);

  pnFil_n2 = new TLabel(pnFil);
  pnFil_n2->Tag = 201;
  ::SetBounds(pnFil_n2, 0, 0, 4, 22);
  SetColors(pnFil_n2, clDefault, RGB(0xD5, 0xCB, 0xC8));
  SetHint(pnFil_n2, "Cursor position");
  pnFil_n2->OnDblClick = [this](TObject* s) { bBtn_Click(s); };
  SetAlign(pnFil_n2, alRight);
}

void TDbg011::CreateInfoPanel() {
  pInfo = new TPanel(this);
  pInfo->SetBevelOuter(bvLowered);
  SetColors(pInfo, clDefault, kLogBack);
  ::SetBounds(pInfo, 0, 0, ClientWidth(), 20);
  SetAlign(pInfo, alBottom);

  shTop = new TShapeRx(pInfo);
  // Red stands for a normal window, lime for one that stays on top; the starting colour has to
  // match the form's starting style.
  shTop->SetBrushColor(clRed);
  shTop->Tag = kStayOnTop;
  ::SetBounds(shTop, 0, 0, 14, 18);
  SetHint(shTop, "Set always on top");
  shTop->OnClick = [this](TObject* s) { bBtn_Click(s); };
  SetAlign(shTop, alLeft);

  lInfo = new TLabel(pInfo);
  lInfo->Tag = 201;
  SetColors(lInfo, clDefault, RGB(0xD4, 0xD0, 0xD0));
  lInfo->OnDblClick = [this](TObject* s) { bBtn_Click(s); };

  // Made after lInfo, so it lies over the label's left part.
  eWld = new TEditRx(pInfo);
  eWld->SetBounds(26, 1, 156, 18);
  eWld->SetBorderStyle(bsNone);
  SetColors(eWld, clDefault, kFieldBack);
  eWld->SetText("*.htm|*.html");
}

void TDbg011::CreateMenus() {
  // With handled false the item gets no OnClick, so a click on it does not go through
  // mnu_CheckSwap.
  const auto item = [this](TPopupMenu* menu, const char* caption, bool checked, bool handled) {
    auto* i = new TMenuItem(menu);
    i->SetCaption(caption);
    i->GroupIndex = 1;
    i->SetChecked(checked);
    if (handled) i->OnClick = [this](TObject* s) { mnu_CheckSwap(s); };
    return i;
  };

  mO = new TPopupMenu(this);
  moDirs = item(mO, "Directories", false, true);
  moFiles = item(mO, "Files", true, true);
  moSubs = item(mO, "Subs", false, true);
  MenuItem3 = item(mO, "-", false, false);
  moRecurse = item(mO, "Resucrsive path", false, true);
  moPth = item(mO, "Strip path", false, true);
  moExt = item(mO, "Strip extension", false, true);
  moSlash = item(mO, "Add slash to subs", false, true);
  N1 = item(mO, "-", false, false);
  moWildSub = item(mO, "Wildcards to subs", false, true);
  moNotWild = item(mO, "No wildcards", false, false);
  moVsFmt = item(mO, "VS format ", false, false);
  moVsPth = item(mO, "Vs Path Lines", false, false);

  mG = new TPopupMenu(this);
  int helpContext = 0;
  // Items are made unchecked and get their mark only once RadioItem is set, so that the mark is
  // set on an item already known as a radio item.
  const auto radio = [&](const char* caption, bool checked) {
    TMenuItem* i = item(mG, caption, false, true);
    i->Tag = 1;
    i->RadioItem = true;
    i->SetChecked(checked);
    // Numbers the entries from 1 in the order they are made and skips separator lines: "Swap Rows"
    // gets 4 and "Insert cols" 5, although a line stands between them. An entry put in between
    // shifts the numbers of those after it.
    if (!i->IsLine()) i->HelpContext = ++helpContext;
    return i;
  };
  mgInsRow = radio("Insert rows", true);
  mgDelRow = radio("Delete rows", false);
  mgMoveRow = radio("Move Rows", false);
  mgSwapRow = radio("Swap Rows", false);
  MenuItem6 = radio("-", false);
  mgInsCol = radio("Insert cols", false);
  mgDelCol = radio("Delete cols", false);
  mgMoveCol = radio("Move cols", false);
  mgSwapCol = radio("Swap cols", false);
  MenuItem11 = radio("-", false);
  mgAddCell = radio("Add cells", false);
  mgDelCell = radio("Delete cells", false);
  mgMoveCell = radio("Move cells", false);
  mgSwapCell = radio("Swap cells", false);
}

void TDbg011::FormCreate(TObject*) {
  OnEnter = [this](TObject* sender) { FormInit(sender); };
  OnExit = [this](TObject* sender) { FormExit(sender); };
  pFormVar = FormVariable(&gDbg011);
  gDbg011 = this;
  // The constructor has already aligned pnFil to the top and pInfo to the bottom, so the log takes
  // what they leave.
  SetAlign(eLog, alClient);
  SetAlign(lInfo, alClient);
}

// Runs each time the form is entered and replaces the text of cFil with what the settings lookup
// returns. Section and key must match those in FormExit, or the text is not found again.
void TDbg011::FormInit(TObject*) {
  cFil->SetText(VarToStr(IniReadValue(SettingsList, kSection, "cFil", Variant(cFil->Text()), -1, 0, 0)));
}

void TDbg011::FormExit(TObject*) { IniWriteValue(SettingsList, kSection, "cFil", Variant(cFil->Text()), 0, 0); }

// Takes the command from the sender's Tag, so one handler serves every control hooked to it. A
// sender that is null or no TControl is ignored.
void TDbg011::bBtn_Click(TObject* sender) {
  if (const auto* control = dynamic_cast<const TControl*>(sender)) ExecCmd(control->Tag);
}

// A Tag other than kStayOnTop passes through without effect.
void TDbg011::ExecCmd(int command) {
  if (command == kStayOnTop) ToggleStayOnTop();
}

void TDbg011::ToggleStayOnTop() {
  // Read before the style changes, because both the new style and the new colour depend on the old
  // one: a window on top becomes normal and its shape turns red.
  const bool onTop = FormStyle() == fsStayOnTop;
  SetFormStyle(onTop ? fsNormal : fsStayOnTop);
  shTop->SetBrushColor(onTop ? clRed : clLime);
}

void TDbg011::mnu_CheckSwap(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) item->SetChecked(!item->Checked());
}
