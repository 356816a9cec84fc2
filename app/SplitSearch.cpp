// The split search of the main window: every byte-aligned block signature of the input, listed by
// file position in the log window.
#include "app/BlockSearch.h"
#include "app/Bzip10.h"
#include "app/xgDbg11.h"
#include "platform/os/WinApi.h"
#include "platform/rtl/Format.h"
#include "system/Helpers.h"
#include "system/MsgBox.h"
#include "system/Stream64.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMaxChunk = 51200;
// A stretch without hits still lets the window repaint and take a cancel this often.
constexpr DWORD kPassIntervalMs = 50;

// The search ended before the file's end; the text says why and where.
class ListCutShort : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

std::string CutShortAt(const std::string& cause, std::int64_t position) {
  return "Error : " + cause + ", list cut short at position " + IntToStr(position);
}

// lxShow3 during the search: the position after the last hit. A new text costs the label a layout
// request, and a window paints at most every PaintIntervalMs anyway, so the text goes onto the
// label at most that often, at the first hit, and when the search ends, however it ends.
class PositionLabel {
public:
  explicit PositionLabel(TLabel& label) : label_(label) {}
  ~PositionLabel() { Show(); }
  PositionLabel(const PositionLabel&) = delete;
  PositionLabel& operator=(const PositionLabel&) = delete;

  void Set(std::int64_t position) {
    pending_ = position;
    if (GetTickCount() - shownAt_ >= kIntervalMs) Show();
  }

private:
  static constexpr DWORD kIntervalMs = PaintIntervalMs;

  void Show() {
    if (pending_ < 0) return;
    label_.SetCaption(FormatNumber("### ### ### ##0", pending_));
    pending_ = -1;
    shownAt_ = GetTickCount();
  }

  TLabel& label_;
  std::int64_t pending_ = -1;
  DWORD shownAt_ = GetTickCount() - kIntervalMs;
};


// One search over one input: lists every signature in the log and knows how far it read.
class SplitLister {
public:
  explicit SplitLister(TBzip010& window) : window_(window), shown_(*window.lxShow3) {}

  // Returns when the list is complete, cancelled or its window closed; throws ListCutShort when
  // the input cannot be read to its end.
  void Run(const std::string& input);
  std::int64_t Reached() const { return reached_; }

private:
  static TStream64 OpenInput(const std::string& input);
  // False when the search is to stop.
  bool ListHits(const std::uint8_t* chunk, std::int32_t n, std::int64_t chunkStart);
  bool PassMessages();

  TBzip010& window_;
  PositionLabel shown_;
  std::int64_t reached_ = 0;  // the bytes read so far
  DWORD passedAt_ = GetTickCount();
};

void SplitLister::Run(const std::string& input) {
  if (!gDbg011) Application.CreateForm(gDbg011);
  else gDbg011->eLog->Lines().Clear();
  gDbg011->Show();
  window_.Show();

  TStream64 stream = OpenInput(input);
  gDbg011->eLog->Lines().Add(input);
  const std::int64_t chunk = std::clamp<std::int64_t>(FreeMemoryShare(20), BlockMagicOverlap + 1, kMaxChunk);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
  const std::int64_t size = stream.GetSize64();

  // Each chunk starts with the last five bytes of the one before, so a signature across the border
  // lies whole in the later chunk, and one that lies whole in the earlier chunk starts before them.
  std::int32_t carry = 0;
  while (reached_ < size) {
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(chunk - carry, size - reached_));
    const std::int32_t delivered = stream.Read(buffer.data() + carry, wanted);
    const std::int64_t chunkStart = reached_ - carry;
    reached_ += delivered;
    const std::int32_t n = carry + delivered;
    if (!ListHits(buffer.data(), n, chunkStart)) return;
    if (const int error = stream.ReadError())
      throw ListCutShort(CutShortAt("Failed to read input file (" + SystemErrorText(error) + ")", reached_));
    if (delivered < wanted)
      throw ListCutShort(CutShortAt("Input file ends before its size of " + IntToStr(size) + " bytes", reached_));
    if (GetTickCount() - passedAt_ >= kPassIntervalMs && !PassMessages()) return;
    carry = static_cast<std::int32_t>(std::min<std::int64_t>(BlockMagicOverlap, n));
    std::memmove(buffer.data(), buffer.data() + n - carry, static_cast<std::size_t>(carry));
  }
}

TStream64 SplitLister::OpenInput(const std::string& input) {
  try {
    return TStream64(input, fmOpenRead | fmShareDenyWrite);
  } catch (const EFOpenError&) {
    throw ListCutShort("Error : Failed to open input file " + input + ", nothing listed");
  }
}

bool SplitLister::ListHits(const std::uint8_t* chunk, std::int32_t n, std::int64_t chunkStart) {
  for (std::int64_t idx = FindBlockMagic(0, chunk, n - 1, 0); idx >= 0;) {
    if (!gDbg011) return false;  // the user closed the log window
    gDbg011->eLog->Lines().Add(" " + IntToStr(chunkStart + idx));
    const std::int64_t next = idx + 1;
    idx = FindBlockMagic(static_cast<std::int32_t>(next), chunk, n - 1, 0);
    shown_.Set(chunkStart + next);
    if (!PassMessages()) return false;
  }
  return true;
}

bool SplitLister::PassMessages() {
  Application.ProcessMessages();
  passedAt_ = GetTickCount();
  return !window_.CancelRequested() && gDbg011;
}

// A list that ends early says so in its last line and in the status line.
void ShowCutShort(TBzip010& window, const std::string& text) {
  window.lInfo->SetCaption(text);
  if (gDbg011) gDbg011->eLog->Lines().Add(text);
}

}  // namespace

void TBzip010::SearchSplits(const std::string& name) {
  if (bBusy) {
    MsgShow(Variant("This copy is reserved / running, cannot execute"));
    return;
  }
  const std::string input = name.empty() ? ciFil->Text() : name;
  if (!VarFileExists(Variant(input), 1)) {
    MsgShow(Variant("File " + input + " doesn't exist"));
    return;
  }
  bBusy = true;
  bCancel = false;
  SetCaption("Pelmora - Search splits from BZ2 file");
  lInfo->SetCaption("");
  {
    SplitLister lister(*this);
    try {
      lister.Run(input);
    } catch (const ListCutShort& cutShort) {
      ShowCutShort(*this, cutShort.what());
    } catch (const std::exception& failure) {
      ShowCutShort(*this, CutShortAt(failure.what(), lister.Reached()));
    }
  }
  bBusy = false;
  SetCaption("Pelmora - Idle");
}
