/*
 * Builds the window in code, loads and stores its fields as settings, and turns clicks into
 * commands. The constructor creates the controls; FormCreate then hooks up FormInit and FormExit,
 * which read and write the same settings section. A click travels through btnCmd_Click to ExecCmd,
 * which picks the action by the sender's tag. A job runs inside the click that started it and
 * passes window messages from its loop, so the handlers here can run while a job is still under
 * way. JobScope sets the shared bBusy and bCancel, which keep a second job out and let the running
 * one stop.
 */
#include "app/Bzip10.h"

#include "app/DecompressJob.h"
#include "app/SplitSearch.h"
#include "platform/os/WinApi.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Align.h"
#include "system/Helpers.h"
#include "system/IniText.h"
#include "system/MsgBox.h"
#include "system/xtSys30.h"

TBzip010* gBzip010 = nullptr;

// The trailing blank is part of the result and keeps right-aligned digits off the label's edge. A
// caller that puts the number into running text may have to trim it, as TBeginSearch does for its
// closing note.
const char* const NumberPattern = "### ### ### ### ##0 ";

std::string FormatNumber(const char* pattern, std::int64_t value) {
  Currency amount;
  // An amount is a 64-bit integer scaled for four decimals, so a count above about 922 337 203 685
  // 477 does not fit. Such a value comes back as plain digits, without groups and without the
  // pattern's trailing blank.
  return TryCurrencyFromInt64(value, amount) ? FormatCurr(pattern, amount) : IntToStr(value);
}

namespace {

const char* const kSection = "Bzip010";
const char* const kPositionPattern = "### ### ### ### ##0 b";
const char* const kGigabytePattern = "### ##0.00# ";
constexpr int kHistoryLength = 25;

// Megabytes as gigabytes, as a fixed-point amount (rounded to its four decimals, half to even).
Currency MegabytesAsGigabytes(std::int64_t megabytes) {
  // The product needs 128 bits: eSiz_Exit admits up to Currency::MaxInteger * 1024 megabytes,
  // which overflows 64 bits once scaled. The division by 1024 brings the result back into range
  // for the cast at the end.
  const __int128 scaled = static_cast<__int128>(megabytes) * Currency::Scale;
  __int128 quotient = scaled / 1024;
  const __int128 remainder = scaled % 1024;
  const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  // Worked through for 204000 MB: scaled is 2 040 000 000, the quotient 1 992 187 and the
  // remainder 512. Twice the remainder is exactly 1024, a tie, and the quotient is odd, so it goes
  // up to 1 992 188, which is 199.2188 GB. Division truncates toward zero and the remainder takes
  // the sign of the dividend, so a negative amount is stepped down instead of up.
  if (twice > 1024 || (twice == 1024 && quotient % 2 != 0)) quotient += remainder < 0 ? -1 : 1;
  return Currency::FromScaled(static_cast<std::int64_t>(quotient));
}

// The number in a field for its label: an empty field shows "-", and a text that does not convert
// or lies beyond the limit leaves the label as it was; true only when the label is to show number.
bool ReadNumberField(const TEdit* field, TLabel* label, std::int64_t limit, std::int64_t& number) {
  const std::string text = field->Text();
  if (text.empty()) {
    label->SetCaption("-");
    return false;
  }
  try {
    number = StrToInt64(text);
  } catch (const EConvertError&) {
    // A half-typed number such as a lone minus sign ends here on a key release, so the exception
    // must not leave the handler.
    return false;
  }
  // Both signs are tested, since a negative entry is converted too. By now number is already
  // written even when the result is false, so a caller may use it only after true.
  return number <= limit && number >= -limit;
}

}  // namespace

TBzip010::TBzip010() {
  Name = "Bzip010";
  CreateControls();
  // The handler is set after the controls exist; FormCreate in turn sets the handlers that fill
  // and save them.
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
}

// The dialog is no widget of the window, so the window does not free it by itself.
TBzip010::~TBzip010() { delete dgOpen; }

namespace {

constexpr TColor kFieldBack = RGB(0xE7, 0xEB, 0xEB);

// A label that shows a value, its text centred from top to bottom.
TLabel* NewValueLabel(TForm* parent, int left, int top, int width, int height, TAlignment alignment, TColor color,
                      TColor background, const char* hint, const char* caption = "") {
  auto* c = new TLabel(parent);
  c->SetCaption(caption);
  ::SetBounds(c, left, top, width, height);
  c->SetAlignment(alignment);
  c->SetLayout(tlCenter);
  SetColors(c, color, background);
  SetHint(c, hint);
  return c;
}

}  // namespace

void TBzip010::CreateControls() {
  Position = poScreenCenter;
  SetOuterSize(360, 421);
  SetMinimumOuterWidth(360);
  SetColors(this, clBlack, RGB(0xC7, 0xD6, 0xCF));

  CreateFileRows();
  CreateNumberFields();
  CreateJobControls();
  dgOpen = new TOpenDialog;
  CreateCaptions();
  CreateValueLabels();
  // This must stay behind the steps above, because the list reads pointers that they assign. A new
  // input control has to be created before this line and given its place in the list.
  SetTabOrder({ciFil, coFil, eBeg, bsRun01, eEnd, eSiz, cbEOS, cbPrg, cbData, pBar, cbShw1, Button1});
}

// The status line, then per file a name box with its history and a browse button.
void TBzip010::CreateFileRows() {
  lInfo = NewValueLabel(this, 0, 0, 352, 16, taLeftJustify, clDefault, clWindow, "");
  StretchWithParent(lInfo);
  // A status text can be longer than the window is wide.
  lInfo->SetEllipsisPosition(epEndEllipsis);
  lInfo->SetSelectable(true);
  const auto fileBox = [this](int top) {
    auto* c = new TComboBox(this);
    ::SetBounds(c, 80, top, 242, 24);
    SetColors(c, clDefault, kFieldBack);
    StretchWithParent(c);
    // The box itself is the sender here and fileBox gives it no tag of its own; ExecCmd does
    // nothing for a tag without a case.
    c->OnChange = [this](TObject* s) { btnCmd_Click(s); };
    return c;
  };
  const auto browseButton = [this](int tag, int top, int height) {
    auto* c = new TSpeedButton(this);
    // The tag is the command that ExecCmd will receive, so it has to be one of the Cmd constants.
    c->Tag = tag;
    c->SetCaption("...");
    ::SetBounds(c, 328, top, 20, height);
    c->OnClick = [this](TObject* s) { btnCmd_Click(s); };
    AnchorRight(c);
    return c;
  };
  ciFil = fileBox(20);
  sbUncomp = browseButton(CmdBrowseInput, 20, 22);
  coFil = fileBox(48);
  sbComp = browseButton(CmdBrowseOutput, 48, 24);
}

// Begin, End and Max size: borderless edits whose labels follow every keystroke.
void TBzip010::CreateNumberFields() {
  // The tags given to these edits play no part in eSiz_Exit, which tells the three fields apart by
  // comparing the sender with the member pointers. The text is what the field holds until FormInit
  // replaces it.
  const auto numberField = [this](int tag, int top, int width, const char* text, const char* hint) {
    auto* c = new TEdit(this);
    c->Tag = tag;
    c->SetBounds(84, top, width, 18);
    c->SetText(text);
    c->SetBorderStyle(bsNone);
    SetColors(c, clDefault, kFieldBack);
    SetHint(c, hint);
    c->OnExit = [this](TObject* s) { eSiz_Exit(s); };
    // The key's release is used, not its press: by then the edit already holds the typed
    // character, so the label is computed from the new text.
    c->OnKeyUp = [this](TObject* s, std::uint16_t& key, TShiftState shift) { eSiz_KeyDown(s, key, shift); };
    return c;
  };
  eBeg = numberField(31, 76, 100, "63422931202", "First byte position to save, byte position in compressed file");
  eEnd = numberField(32, 96, 100, "", "Last byte position to save, byte position in compressed file");
  eSiz = numberField(0, 116, 68, "204000", "Output file size. After limit is exceeded the file is cut to line");
}

// The two job buttons, the job's switches and the progress bar.
void TBzip010::CreateJobControls() {
  const auto jobButton = [this](const char* caption, int tag, int left, int top, int width, int height) {
    auto* c = new TButton(this);
    c->SetCaption(caption);
    c->Tag = tag;
    ::SetBounds(c, left, top, width, height);
    c->OnClick = [this](TObject* s) { btnCmd_Click(s); };
    return c;
  };
  const auto tickedBox = [this](const char* caption, int left, int top, int width, int height, const char* hint) {
    auto* c = new TCheckBox(this);
    c->SetCaption(caption);
    ::SetBounds(c, left, top, width, height);
    c->SetChecked(true);
    SetHint(c, hint);
    return c;
  };
  bsRun01 = jobButton("Decomp", CmdDecompress, 276, 120, 68, 25);
  AnchorRight(bsRun01);
  cbEOS = tickedBox("Streamed file", 8, 140, 117, 18,
                    "Streamed file: the input holds end-of-stream markers between its streams; "
                    "the start and end point searches look for block starts");
  cbEOS->SetAlignment(taLeftJustify);
  Button1 = jobButton("Splits", CmdSearchSplits, 8, 164, 68, 16);
  SetFontPixels(Button1, 11);
  SetHint(Button1, "Search byte aligned split points from compressed BZ2-file");
  cbPrg = tickedBox("Show progress", 124, 164, 120, 16, "When checked progress bar is updated.");
  cbData = tickedBox("Show data", 248, 164, 100, 16,
                     "When checked field below are updated. Showing slows down the program a lot.");
  for (TCheckBox* small : {cbPrg, cbData}) SetFontPixels(small, 11);

  pBar = new TProgressBar(this);
  pBar->SetMin(0);
  pBar->SetMax(10000);
  pBar->SetPosition(0);
  ::SetBounds(pBar, 4, 316, 280, 8);
  StretchWithParent(pBar);
  cbShw1 = tickedBox("Show data", 4, 328, 100, 17, "");
}

void TBzip010::CreateCaptions() {
  const auto caption = [this](const char* text, int left, int top, int width, int height, TColor color = clDefault,
                              TColor background = clDefault) {
    auto* c = new TLabel(this);
    c->SetCaption(text);
    ::SetBounds(c, left, top, width, height);
    SetColors(c, color, background);
    return c;
  };
  Label2 = caption(" File", 4, 20, 72, 24);
  Label1 = caption(" Output", 4, 48, 72, 24);
  Label3 = caption(" Begin", 8, 76, 72, 18);
  Label4 = caption(" End", 8, 96, 72, 18);
  Label5 = caption(" Max size", 8, 116, 72, 18);
  Label6 = caption("MB", 156, 116, 20, 18);
  Label10 = caption("GB", 252, 116, 20, 18);
  Label8 = caption("Input sizes", 4, 204, 80, 18, clNavy, RGB(0xCC, 0xCF, 0xD0));
  Label9 = caption("Output sizes", 4, 228, 80, 18, clMaroon, RGB(0xD0, 0xCC, 0xCF));
  Label7 = caption("Times", 4, 268, 40, 18, clGreen);
  Label12 = caption("Used", 180, 268, 36, 18, clGreen);
  Label14 = caption("Speed", 4, 292, 40, 18, clOlive, RGB(0xD0, 0xCF, 0xCC));
  Label13 = caption("Left", 180, 292, 36, 18, clGreen);
}

// The labels that show Begin, End and Max size, and those that the jobs fill.
void TBzip010::CreateValueLabels() {
  const TColor numbers = RGB(0xDA, 0xD9, 0xC2), input = RGB(0xC4, 0xD3, 0xD9), output = RGB(0xDA, 0xC2, 0xD6),
               times = RGB(0xC4, 0xDC, 0xC0), speed = RGB(0xDC, 0xD8, 0xC0);
  // The parameter pack lets a call leave out the last argument, so that NewValueLabel's default
  // empty caption applies; a lambda with fixed parameters would need it each time.
  const auto value = [this](auto... fields) { return NewValueLabel(this, fields...); };
  // These sample captions last until FormInit runs eSiz_Exit for each number field. A field whose
  // text does not convert leaves its sample standing.
  ldBeg = value(188, 76, 136, 18, taRightJustify, clNavy, numbers, "", "16 163 422 931 202 ");
  ldEnd = value(188, 96, 136, 18, taRightJustify, clNavy, numbers, "", "000 ");
  ldSizGB = value(180, 116, 68, 18, taRightJustify, clNavy, numbers, "", "1000.00");
  liFil = value(4, 184, 344, 16, taLeftJustify, clGray, input, "Input file");
  liTot = value(88, 204, 128, 18, taRightJustify, clDefault, input, "Bytes read, so far");
  liSiz = value(220, 204, 128, 18, taRightJustify, clDefault, input, "Input filesize");
  loTot = value(88, 228, 128, 18, taRightJustify, clDefault, output, "Decompressed bytes written to disk, so far");
  loSiz = value(220, 228, 128, 18, taRightJustify, clDefault, output, "Estimation from the output size in bytes");
  loFil = value(4, 248, 344, 16, taLeftJustify, clGray, output, "Outputfile");
  ldTme1 = value(48, 268, 128, 18, taCenter, clDefault, times, "Time when process began");
  luTme = value(220, 268, 128, 18, taRightJustify, clDefault, times, "Time elapsed ( so far )");
  ldSpd = value(48, 292, 80, 18, taRightJustify, clDefault, speed, "Output speed");
  ldRat = value(136, 292, 36, 18, taRightJustify, clDefault, speed, "Compress ratio = Output bytes / Input bytes");
  lrTme = value(220, 292, 128, 18, taRightJustify, clDefault, times, "remining time ( estimation )");
  ldPrc = value(288, 312, 60, 16, taCenter, clBlue, clWindow, "Processed so far", "100.00%");
  SetFontPixels(ldPrc, 11);
  AnchorRight(ldPrc);
  ldShow1 = value(4, 352, 128, 16, taRightJustify, clDefault, times, "Next_in", "000 ");
  ldShow2 = value(136, 352, 108, 16, taRightJustify, clDefault, times, "Avail_in", "000 ");
  ldShow3 = value(248, 352, 100, 16, taRightJustify, clDefault, times, "Total_in", "000 ");
  lxShow1 = value(4, 372, 128, 16, taRightJustify, clDefault, output, "Next_Out", "000 ");
  lxShow2 = value(136, 372, 108, 16, taRightJustify, clDefault, output, "Avail_Out", "000 ");
  lxShow3 = value(248, 372, 100, 16, taRightJustify, clDefault, output, "Total_Out", "000 ");
  for (TLabel* small : {liFil, loFil, ldShow1, ldShow2, ldShow3, lxShow1, lxShow2, lxShow3}) SetFontPixels(small, 12);
}

void TBzip010::FormCreate(TObject*) {
  OnEnter = [this](TObject* sender) { FormInit(sender); };
  OnExit = [this](TObject* sender) { FormExit(sender); };
  pFormVar = FormVariable(&gBzip010);
  gBzip010 = this;
  SetCaption("Pelmora - Idle");
}

// Counterpart of FormExit: a key must be spelled alike in both, or the setting is lost between
// sessions. Each combo box uses one key name twice, for its text and for its history list.
void TBzip010::FormInit(TObject*) {
  const auto readText = [](const char* key, const std::string& current) {
    return VarToStr(IniReadValue(SettingsList, kSection, key, Variant(current), -1, 0, 0));
  };
  // bDir1 is read in its turn among the keys, but nothing uses its value; it is never written back,
  // so a stored key stays as it is.
  readText("bDir1", "/");
  ciFil->SetText(readText("ciFil", ciFil->Text()));
  IniReadList(SettingsList, kSection, "ciFil", ciFil->Items(), 0);
  coFil->SetText(readText("coFil", coFil->Text()));
  IniReadList(SettingsList, kSection, "coFil", coFil->Items(), 0);
  for (TEdit* field : {eBeg, eEnd, eSiz}) {
    field->SetText(readText(field == eBeg ? "eBeg" : field == eEnd ? "eEnd" : "eSiz", field->Text()));
    // Setting the text from code is neither a key release nor an exit from the field, so the label
    // is brought up to date by a direct call.
    eSiz_Exit(field);
  }
  cbEOS->SetChecked(IniReadValue(SettingsList, kSection, "cbEOS", Variant(cbEOS->Checked()), -1, 0, 0).AsBool());
}

// The three "Show" check boxes are not among the stored keys, so they start ticked whenever the
// window is created.
void TBzip010::FormExit(TObject*) {
  const auto writeText = [](const char* key, const std::string& text) {
    IniWriteValue(SettingsList, kSection, key, Variant(text), 0, 0);
  };
  writeText("ciFil", ciFil->Text());
  IniWriteList(SettingsList, kSection, "ciFil", ciFil->Items(), 0);
  writeText("coFil", coFil->Text());
  IniWriteList(SettingsList, kSection, "coFil", coFil->Items(), 0);
  writeText("eBeg", eBeg->Text());
  writeText("eEnd", eEnd->Text());
  writeText("eSiz", eSiz->Text());
  IniWriteValue(SettingsList, kSection, "cbEOS", Variant(cbEOS->Checked()), 0, 0);
}

void TBzip010::btnCmd_Click(TObject* sender) {
  // A sender that is null or no control yields a null pointer from the cast, and the click is
  // dropped.
  if (const auto* control = dynamic_cast<const TControl*>(sender)) ExecCmd(control->Tag);
}

void TBzip010::ExecCmd(int command) {
  // Clicks arrive here during a job because its loop passes messages. Either job button then
  // offers to cancel and starts nothing, even after a yes: the job sees bCancel at its next check,
  // and bBusy stays set until it has returned. The browse commands remain usable meanwhile, which
  // is why the decompression job reads the file names only once.
  if (bBusy && (command == CmdDecompress || command == CmdSearchSplits)) {
    if (MsgAsk(Variant("This Pelmora copy is reserved, wish to cancel ?"), Variant("Pelmora"),
               MB_YESNO | MB_ICONQUESTION) == IDYES)
      bCancel = true;
    return;
  }
  switch (command) {
    case CmdDecompress: DecompressFile(); break;
    // An empty name makes the search take the input box's text.
    case CmdSearchSplits: SearchSplits(""); break;
    case CmdBrowseInput: Browse(ciFil); break;
    case CmdBrowseOutput: Browse(coFil); break;
    default: break;
  }
}

void TBzip010::Browse(TComboBox* box) {
  // One dialog serves both boxes, so the name is set anew before each use. Leaving the dialog
  // without a choice keeps the box as it was.
  dgOpen->FileName = box->Text();
  if (dgOpen->Execute()) box->SetText(dgOpen->FileName);
}

void TBzip010::AddToHistory(const std::string& text, TStrings& items) {
  // A known text moves to the top instead of being added again: "c" put to a, b, c gives c, a, b.
  // The count does not change in that case, so no trimming is needed. A new text on a full list
  // makes 26 entries and the oldest drops off the end; the loop also shortens a longer list that
  // came from the settings.
  const int found = items.IndexOf(text);
  if (found >= 0) {
    items.Move(found, 0);
    return;
  }
  items.Insert(0, text);
  while (items.Count() > kHistoryLength) items.Delete(items.Count() - 1);
}

void TBzip010::eSiz_Exit(TObject* sender) {
  std::int64_t number = 0;
  // When ReadNumberField returns false the chain goes on, but the remaining sender tests fail, so
  // the label keeps what that function left in it. Max size may be 1024 times larger than a
  // position because it is divided by 1024 before it becomes an amount.
  if (sender == eBeg && ReadNumberField(eBeg, ldBeg, Currency::MaxInteger, number))
    ldBeg->SetCaption(FormatNumber(kPositionPattern, number));
  else if (sender == eEnd && ReadNumberField(eEnd, ldEnd, Currency::MaxInteger, number))
    ldEnd->SetCaption(FormatNumber(kPositionPattern, number));
  else if (sender == eSiz && ReadNumberField(eSiz, ldSizGB, Currency::MaxInteger * 1024, number))
    ldSizGB->SetCaption(FormatCurr(kGigabytePattern, MegabytesAsGigabytes(number)));
}

void TBzip010::eSiz_KeyDown(TObject* sender, std::uint16_t&, TShiftState) { eSiz_Exit(sender); }

class TBzip010::JobScope {
public:
  JobScope(TBzip010& window, const char* caption) : window_(window) {
    // Clearing the flag here keeps a cancel meant for an earlier job from stopping this one at its
    // first check.
    window.bCancel = false;
    window.bBusy = true;
    window.SetCaption(caption);
  }
  // The destructor also runs when a job throws, as the decompression job does for a number field
  // that does not convert; without it the window would stay busy and refuse further jobs.
  ~JobScope() {
    window_.SetCaption("Pelmora - Idle");
    window_.bBusy = false;
  }
  // A copy's destructor would mark the window idle while the job is still running.
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;

private:
  TBzip010& window_;
};

// The buttons rarely lead to this message, since ExecCmd answers a busy window with its cancel
// question first; it guards direct calls of the two job methods.
bool TBzip010::RefuseWhileBusy() const {
  if (bBusy) MsgShow(Variant("This copy is reserved / running, cannot execute"));
  return bBusy;
}

void TBzip010::DecompressFile() {
  if (RefuseWhileBusy()) return;
  // The scope needs a name: an unnamed temporary would end at the semicolon and clear bBusy before
  // the job runs.
  const JobScope scope(*this, "Pelmora - Decompressing");
  TDecompressJob(*this).Run();
}

void TBzip010::SearchSplits(const std::string& name) {
  if (RefuseWhileBusy()) return;
  const std::string input = name.empty() ? ciFil->Text() : name;
  // The check comes before the scope, so a missing file leaves the caption and both flags
  // untouched.
  if (!VarFileExists(Variant(input), 1)) {
    MsgShow(Variant("File " + input + " doesn't exist"));
    return;
  }
  const JobScope scope(*this, "Pelmora - Search splits from BZ2 file");
  TSplitSearch(*this, input).Run();
}
