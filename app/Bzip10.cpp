#include "app/Bzip10.h"

#include "app/DecompressJob.h"
#include "app/SplitSearch.h"
#include "platform/os/WinApi.h"
#include "platform/rtl/Format.h"
#include "system/Helpers.h"
#include "system/IniText.h"
#include "system/MsgBox.h"
#include "system/xtSys30.h"

#include <QColor>

TBzip010* gBzip010 = nullptr;

const char* const NumberPattern = "### ### ### ### ##0 ";

std::string FormatNumber(const char* pattern, std::int64_t value) {
  Currency amount;
  return TryCurrencyFromInt64(value, amount) ? FormatCurr(pattern, amount) : IntToStr(value);
}

namespace {

const char* const kSection = "Bzip010";
const char* const kPositionPattern = "### ### ### ### ##0 b";
const char* const kGigabytePattern = "### ##0.00# ";
constexpr int kHistoryLength = 25;

const QColor kNavy(0x00, 0x00, 0x80), kMaroon(0x80, 0x00, 0x00), kOlive(0x80, 0x80, 0x00),
    kGreen(0x00, 0x80, 0x00), kGrey(0x80, 0x80, 0x80), kBlue(0x00, 0x00, 0xFF), kNone;

// Megabytes as gigabytes, as a fixed-point amount (rounded to its four decimals, half to even).
Currency MegabytesAsGigabytes(std::int64_t megabytes) {
  const __int128 scaled = static_cast<__int128>(megabytes) * Currency::Scale;
  __int128 quotient = scaled / 1024;
  const __int128 remainder = scaled % 1024;
  const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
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
    return false;
  }
  return number <= limit && number >= -limit;
}

}  // namespace

TBzip010::TBzip010() {
  Name = "Bzip010";
  CreateControls();
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
}

// The dialog is no widget of the window, so the window does not free it by itself.
TBzip010::~TBzip010() { delete dgOpen; }

void TBzip010::CreateControls() {
  Position = poScreenCenter;
  SetOuterSize(360, 421);
  SetMinimumOuterWidth(360);
  QFont font("Tahoma");
  font.setPixelSize(13);
  setFont(font);
  SetColors(this, Qt::black, QColor(0xC7, 0xD6, 0xCF));
  const QColor fieldBack(0xE7, 0xEB, 0xEB);

  const auto label = [this](const char* caption, int l, int t, int w, int h, const QColor& text = QColor(),
                            const QColor& back = QColor()) {
    auto* c = new TLabel(this);
    c->SetCaption(caption);
    ::SetBounds(c, l, t, w, h);
    c->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetColors(c, text, back);
    return c;
  };
  // A value label: text vertically centred.
  const auto value = [this](int l, int t, int w, int h, Qt::Alignment align, const QColor& text,
                            const QColor& back, const char* hint, const char* caption = "") {
    auto* c = new TLabel(this);
    c->SetCaption(caption);
    ::SetBounds(c, l, t, w, h);
    c->setAlignment(align | Qt::AlignVCenter);
    SetColors(c, text, back);
    SetHint(c, hint);
    return c;
  };
  const auto combo = [this, &fieldBack](int l, int t) {
    auto* c = new TComboBox(this);
    ::SetBounds(c, l, t, 242, 24);
    SetColors(c, QColor(), fieldBack);
    StretchWidth(c);
    return c;
  };
  const auto edit = [this, &fieldBack](int tag, int l, int t, int w, int h, const char* text, const char* hint) {
    auto* c = new TEdit(this);
    c->Tag = tag;
    c->SetBounds(l, t, w, h);
    c->SetText(text);
    c->setFrame(false);
    SetColors(c, QColor(), fieldBack);
    SetHint(c, hint);
    c->OnExit = [this](TObject* s) { eSiz_Exit(s); };
    c->OnKeyUp = [this](TObject* s, std::uint16_t& key, Qt::KeyboardModifiers shift) { eSiz_KeyDown(s, key, shift); };
    return c;
  };
  const auto speedButton = [this](int tag, int l, int t, int w, int h) {
    auto* c = new TSpeedButton(this);
    c->Tag = tag;
    c->setText("...");
    ::SetBounds(c, l, t, w, h);
    c->setFocusPolicy(Qt::NoFocus);
    c->OnClick = [this](TObject* s) { btnCmd_Click(s); };
    AnchorRight(c);
    return c;
  };
  const auto check = [this](const char* caption, int l, int t, int w, int h, int fontPixels, const char* hint) {
    auto* c = new TCheckBox(this);
    c->setText(caption);
    ::SetBounds(c, l, t, w, h);
    c->SetChecked(true);
    if (fontPixels) SetFontPixels(c, fontPixels);
    SetHint(c, hint);
    return c;
  };
  const auto button = [this](const char* caption, int tag, int l, int t, int w, int h) {
    auto* c = new TButton(this);
    c->setText(caption);
    c->Tag = tag;
    ::SetBounds(c, l, t, w, h);
    c->OnClick = [this](TObject* s) { btnCmd_Click(s); };
    return c;
  };

  lInfo = value(0, 0, 352, 16, Qt::AlignLeft, QColor(), Qt::white, "");
  StretchWidth(lInfo);

  ciFil = combo(80, 20);
  ciFil->OnChange = [this](TObject* s) { btnCmd_Click(s); };
  sbUncomp = speedButton(21, 328, 20, 20, 22);
  coFil = combo(80, 48);
  coFil->OnChange = [this](TObject* s) { btnCmd_Click(s); };
  sbComp = speedButton(22, 328, 48, 20, 24);

  eBeg = edit(31, 84, 76, 100, 18, "63422931202", "First byte position to save, byte position in compressed file");
  eEnd = edit(32, 84, 96, 100, 18, "", "Last byte position to save, byte position in compressed file");
  eSiz = edit(0, 84, 116, 68, 18, "204000", "Output file size. After limit is exceeded the file is cut to line");

  bsRun01 = button("Decomp", 1, 276, 120, 68, 25);
  AnchorRight(bsRun01);
  cbEOS = check("Streamed file", 8, 140, 117, 18, 0,
                "Streamed file: the input holds end-of-stream markers between its streams; "
                "the start and end point searches look for block starts");
  cbEOS->setLayoutDirection(Qt::RightToLeft);
  Button1 = button("Splits", 2, 8, 164, 68, 16);
  SetFontPixels(Button1, 11);
  SetHint(Button1, "Search byte aligned split points from compressed BZ2-file");
  cbPrg = check("Show progress", 124, 164, 120, 16, 11, "When checked progress bar is updated.");
  cbData = check("Show data", 248, 164, 100, 16, 11,
                 "When checked field below are updated. Showing slows down the program a lot.");

  pBar = new TProgressBar(this);
  pBar->setRange(0, 10000);
  pBar->SetPosition(0);
  ::SetBounds(pBar, 4, 316, 280, 8);
  StretchWidth(pBar);
  cbShw1 = check("Show data", 4, 328, 100, 17, 0, "");

  dgOpen = new TOpenDialog;

  Label2 = label(" File", 4, 20, 72, 24);
  Label1 = label(" Output", 4, 48, 72, 24);
  Label3 = label(" Begin", 8, 76, 72, 18);
  Label4 = label(" End", 8, 96, 72, 18);
  Label5 = label(" Max size", 8, 116, 72, 18);
  Label6 = label("MB", 156, 116, 20, 18);
  Label10 = label("GB", 252, 116, 20, 18);
  Label8 = label("Input sizes", 4, 204, 80, 18, kNavy, QColor(0xCC, 0xCF, 0xD0));
  Label9 = label("Output sizes", 4, 228, 80, 18, kMaroon, QColor(0xD0, 0xCC, 0xCF));
  Label7 = label("Times", 4, 268, 40, 18, kGreen);
  Label12 = label("Used", 180, 268, 36, 18, kGreen);
  Label14 = label("Speed", 4, 292, 40, 18, kOlive, QColor(0xD0, 0xCF, 0xCC));
  Label13 = label("Left", 180, 292, 36, 18, kGreen);

  const QColor numbers(0xDA, 0xD9, 0xC2), input(0xC4, 0xD3, 0xD9), output(0xDA, 0xC2, 0xD6),
      times(0xC4, 0xDC, 0xC0), speed(0xDC, 0xD8, 0xC0);
  ldBeg = value(188, 76, 136, 18, Qt::AlignRight, kNavy, numbers, "", "16 163 422 931 202 ");
  ldEnd = value(188, 96, 136, 18, Qt::AlignRight, kNavy, numbers, "", "000 ");
  ldSizGB = value(180, 116, 68, 18, Qt::AlignRight, kNavy, numbers, "", "1000.00");
  liFil = value(4, 184, 344, 16, Qt::AlignLeft, kGrey, input, "Input file");
  SetFontPixels(liFil, 12);
  liTot = value(88, 204, 128, 18, Qt::AlignRight, kNone, input, "Bytes read, so far");
  liSiz = value(220, 204, 128, 18, Qt::AlignRight, kNone, input, "Input filesize");
  loTot = value(88, 228, 128, 18, Qt::AlignRight, kNone, output, "Decompressed bytes written to disk, so far");
  loSiz = value(220, 228, 128, 18, Qt::AlignRight, kNone, output, "Estimation from the output size in bytes");
  loFil = value(4, 248, 344, 16, Qt::AlignLeft, kGrey, output, "Outputfile");
  SetFontPixels(loFil, 12);
  ldTme1 = value(48, 268, 128, 18, Qt::AlignHCenter, kNone, times, "Time when process began");
  luTme = value(220, 268, 128, 18, Qt::AlignRight, kNone, times, "Time elapsed ( so far )");
  ldSpd = value(48, 292, 80, 18, Qt::AlignRight, kNone, speed, "Output speed");
  ldRat = value(136, 292, 36, 18, Qt::AlignRight, kNone, speed, "Compress ratio = Output bytes / Input bytes");
  lrTme = value(220, 292, 128, 18, Qt::AlignRight, kNone, times, "remining time ( estimation )");
  ldPrc = value(288, 312, 60, 16, Qt::AlignHCenter, kBlue, Qt::white, "Processed so far", "100.00%");
  SetFontPixels(ldPrc, 11);
  AnchorRight(ldPrc);
  ldShow1 = value(4, 352, 128, 16, Qt::AlignRight, kNone, times, "Next_in", "000 ");
  ldShow2 = value(136, 352, 108, 16, Qt::AlignRight, kNone, times, "Avail_in", "000 ");
  ldShow3 = value(248, 352, 100, 16, Qt::AlignRight, kNone, times, "Total_in", "000 ");
  lxShow1 = value(4, 372, 128, 16, Qt::AlignRight, kNone, output, "Next_Out", "000 ");
  lxShow2 = value(136, 372, 108, 16, Qt::AlignRight, kNone, output, "Avail_Out", "000 ");
  lxShow3 = value(248, 372, 100, 16, Qt::AlignRight, kNone, output, "Total_Out", "000 ");
  for (TLabel* small : {ldShow1, ldShow2, ldShow3, lxShow1, lxShow2, lxShow3}) SetFontPixels(small, 12);

  QWidget* const tabOrder[] = {ciFil, coFil, eBeg, bsRun01, eEnd, eSiz, cbEOS, cbPrg, cbData, pBar, cbShw1, Button1};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  pBar->setFocusPolicy(Qt::NoFocus);
}

void TBzip010::FormCreate(TObject*) {
  OnEnter = [this](TObject* sender) { FormInit(sender); };
  OnExit = [this](TObject* sender) { FormExit(sender); };
  pFormVar = FormVariable(&gBzip010);
  gBzip010 = this;
  SetCaption("Pelmora - Idle");
}

void TBzip010::FormInit(TObject*) {
  const auto readText = [](const char* key, const std::string& current) {
    return VarToStr(IniReadValue(SettingsList, kSection, key, Variant(current), -1, 0, 0));
  };
  readText("bDir1", "/");
  ciFil->SetText(readText("ciFil", ciFil->Text()));
  IniReadList(SettingsList, kSection, "ciFil", ciFil->Items(), 0);
  coFil->SetText(readText("coFil", coFil->Text()));
  IniReadList(SettingsList, kSection, "coFil", coFil->Items(), 0);
  for (TEdit* field : {eBeg, eEnd, eSiz}) {
    field->SetText(readText(field == eBeg ? "eBeg" : field == eEnd ? "eEnd" : "eSiz", field->Text()));
    eSiz_Exit(field);
  }
  cbEOS->SetChecked(IniReadValue(SettingsList, kSection, "cbEOS", Variant(cbEOS->Checked()), -1, 0, 0).AsBool());
}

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
  if (const auto* control = dynamic_cast<const TControl*>(sender)) ExecCmd(control->Tag);
}

void TBzip010::ExecCmd(int command) {
  if (bBusy && (command == CmdDecompress || command == CmdSearchSplits)) {
    if (MsgAsk(Variant("This Pelmora copy is reserved, wish to cancel ?"), Variant("Pelmora"),
               MB_YESNO | MB_ICONQUESTION) == IDYES)
      bCancel = true;
    return;
  }
  switch (command) {
    case CmdDecompress: DecompressFile(); break;
    case CmdSearchSplits: SearchSplits(""); break;
    case CmdBrowseInput: Browse(ciFil); break;
    case CmdBrowseOutput: Browse(coFil); break;
    default: break;
  }
}

void TBzip010::Browse(TComboBox* box) {
  dgOpen->FileName = box->Text();
  if (dgOpen->Execute()) box->SetText(dgOpen->FileName);
}

void TBzip010::AddToHistory(const std::string& text, TStrings& items) {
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
  if (sender == eBeg && ReadNumberField(eBeg, ldBeg, Currency::MaxInteger, number))
    ldBeg->SetCaption(FormatNumber(kPositionPattern, number));
  else if (sender == eEnd && ReadNumberField(eEnd, ldEnd, Currency::MaxInteger, number))
    ldEnd->SetCaption(FormatNumber(kPositionPattern, number));
  else if (sender == eSiz && ReadNumberField(eSiz, ldSizGB, Currency::MaxInteger * 1024, number))
    ldSizGB->SetCaption(FormatCurr(kGigabytePattern, MegabytesAsGigabytes(number)));
}

void TBzip010::eSiz_KeyDown(TObject* sender, std::uint16_t&, Qt::KeyboardModifiers) { eSiz_Exit(sender); }

class TBzip010::JobScope {
public:
  JobScope(TBzip010& window, const char* caption) : window_(window) {
    window.bCancel = false;
    window.bBusy = true;
    window.SetCaption(caption);
  }
  ~JobScope() {
    window_.SetCaption("Pelmora - Idle");
    window_.bBusy = false;
  }
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;

private:
  TBzip010& window_;
};

bool TBzip010::RefuseWhileBusy() const {
  if (bBusy) MsgShow(Variant("This copy is reserved / running, cannot execute"));
  return bBusy;
}

void TBzip010::DecompressFile() {
  if (RefuseWhileBusy()) return;
  const JobScope scope(*this, "Pelmora - Decompressing");
  TDecompressJob(*this).Run();
}

void TBzip010::SearchSplits(const std::string& name) {
  if (RefuseWhileBusy()) return;
  const std::string input = name.empty() ? ciFil->Text() : name;
  if (!VarFileExists(Variant(input), 1)) {
    MsgShow(Variant("File " + input + " doesn't exist"));
    return;
  }
  const JobScope scope(*this, "Pelmora - Search splits from BZ2 file");
  TSplitSearch(*this, input).Run();
}
