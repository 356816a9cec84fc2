// The log window: the text view eLog, where the split search lists its hits, and the controls of a
// file-listing tool of which only three things act: the circle in the information line toggles
// whether the window stays on top, a menu item click toggles its check mark, and the command-line
// box's text is kept in the settings file. A close frees the window.
#pragma once

#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SynEdit.h"
#include "system/rxCtlPx30.h"
#include "system/rxCtlSx30.h"
#include "system/xgDoc20.h"

class TDbg011 : public TDocCsu {
public:
  TDbg011();

  TPanel* pInfo;
  TShapeRx* shTop;
  TLabel* lInfo;
  TEditRx* eWld;
  TPopupMenu* mO;
  TMenuItem* moDirs;
  TMenuItem* moFiles;
  TMenuItem* MenuItem3;
  TMenuItem* moSubs;
  TMenuItem* moRecurse;
  TMenuItem* moPth;
  TMenuItem* moWildSub;
  TMenuItem* moSlash;
  TMenuItem* moExt;
  TMenuItem* N1;
  TMenuItem* moVsFmt;
  TMenuItem* moNotWild;
  TMenuItem* moVsPth;
  TPopupMenu* mG;
  TMenuItem* mgInsRow;
  TMenuItem* mgInsCol;
  TMenuItem* mgDelRow;
  TMenuItem* mgDelCol;
  TMenuItem* MenuItem6;
  TMenuItem* mgMoveRow;
  TMenuItem* mgMoveCol;
  TMenuItem* mgSwapCol;
  TMenuItem* mgSwapRow;
  TMenuItem* MenuItem11;
  TMenuItem* mgAddCell;
  TMenuItem* mgDelCell;
  TMenuItem* mgSwapCell;
  TMenuItem* mgMoveCell;
  TSynEdit* eLog;
  TPanel* pnFil;
  TLabel* pnFil_n2;
  TComboSx* cFil;
  TButtonSx* bcCmd01;
  TToolBar* tbTop;
  TToolButton* tmF;
  TToolButton* tmV;
  TToolButton* tmS;
  TToolButton* tmO;

  void FormCreate(TObject* sender);
  void FormInit(TObject* sender);
  void FormExit(TObject* sender);
  void bBtn_Click(TObject* sender);
  void ExecCmd(int command);
  void mnu_CheckSwap(TObject* sender);

private:
  void CreateControls();
  void CreateFilePanel();
  void CreateInfoPanel();
  void CreateMenus();
  void ToggleStayOnTop();
};

extern TDbg011* gDbg011;
