// The main window: the parameters of the two jobs (input file, output name pattern, Begin, End,
// Max size, Streamed file), their buttons, the browse buttons, the status line and the labels the
// jobs fill. Every button passes its tag to the one command dispatcher, ExecCmd.
#pragma once

#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "system/xgDoc20.h"

#include <string>

// Sizes, counts and positions as the window and its jobs show them: grouped by a currency pattern
// such as NumberPattern; a value beyond the pattern format's range shows its plain digits.
extern const char* const NumberPattern;  // "### ### ### ### ##0 "
std::string FormatNumber(const char* pattern, std::int64_t value);

// The longest a job's loop goes between two message passes, so the window repaints and a cancel
// is taken.
constexpr unsigned PassIntervalMs = 50;

class TBzip010 : public TDocCsu {
public:
  TBzip010();
  ~TBzip010() override;

  TEdit* eBeg;
  TLabel* lInfo;
  TLabel* Label2;
  TOpenDialog* dgOpen;
  TProgressBar* pBar;
  TSpeedButton* sbUncomp;
  TSpeedButton* sbComp;
  TComboBox* ciFil;
  TEdit* eSiz;
  TLabel* ldRat;
  TLabel* loSiz;
  TLabel* ldTme1;
  TLabel* ldSpd;
  TLabel* luTme;
  TLabel* ldBeg;
  TEdit* eEnd;
  TLabel* ldEnd;
  TLabel* liSiz;
  TLabel* liTot;
  TLabel* loTot;
  TLabel* Label1;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label6;
  TLabel* Label7;
  TLabel* Label8;
  TLabel* Label9;
  TButton* bsRun01;
  TCheckBox* cbPrg;
  TCheckBox* cbData;
  TLabel* ldShow1;
  TLabel* ldShow2;
  TLabel* ldShow3;
  TLabel* lxShow1;
  TLabel* lxShow2;
  TLabel* lxShow3;
  TLabel* lrTme;
  TCheckBox* cbShw1;
  TLabel* ldSizGB;
  TLabel* Label10;
  TComboBox* coFil;
  TCheckBox* cbEOS;
  TLabel* ldPrc;
  TButton* Button1;
  TLabel* liFil;
  TLabel* loFil;
  TLabel* Label14;
  TLabel* Label12;
  TLabel* Label13;

  void FormCreate(TObject* sender);
  void FormInit(TObject* sender);
  void FormExit(TObject* sender);
  void btnCmd_Click(TObject* sender);
  // The commands, as the buttons' tags give them to ExecCmd.
  static constexpr int CmdDecompress = 1, CmdSearchSplits = 2, CmdBrowseInput = 21, CmdBrowseOutput = 22;
  void ExecCmd(int command);
  // Puts text at the top of a history list of at most 25 entries.
  void AddToHistory(const std::string& text, TStrings& items);
  void eSiz_Exit(TObject* sender);
  void eSiz_KeyDown(TObject* sender, std::uint16_t& key, TShiftState shift);

  // The jobs; they set bBusy while they run and stop when bCancel is set. Each refuses to start
  // while another runs.
  void DecompressFile();
  void SearchSplits(const std::string& name);

  bool CancelRequested() const { return bCancel; }

private:
  void CreateControls();
  void CreateFileRows();
  void CreateNumberFields();
  void CreateJobControls();
  void CreateCaptions();
  void CreateValueLabels();
  void Browse(TComboBox* box);
  // A job's start and end on the window: bCancel cleared, bBusy and the job's caption while it
  // lives, the idle caption after, however the job ends.
  class JobScope;
  // True, after saying so, when a job is running.
  bool RefuseWhileBusy() const;

  bool bCancel = false;
};

extern TBzip010* gBzip010;
