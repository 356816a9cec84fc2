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
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t kMaxChunk = 51200;

// lxShow3 during the search: the position after the last hit. A new text costs the label a layout
// request, and a window paints at most every 20 ms anyway, so the text goes onto the label at most
// that often, at the first hit, and when the search ends, however it ends.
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
  static constexpr DWORD kIntervalMs = 20;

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
  try {
    ListSplits(input);
  } catch (const std::exception&) {
    // A failure ends the search quietly; the lines listed so far stay.
  }
  bBusy = false;
  SetCaption("Pelmora - Idle");
}

void TBzip010::ListSplits(const std::string& input) {
  if (!gDbg011) Application.CreateForm(gDbg011);
  else gDbg011->eLog->Lines().Clear();
  gDbg011->Show();
  Show();

  TStream64 stream(input, fmOpenRead | fmShareDenyWrite);
  gDbg011->eLog->Lines().Add(input);
  const std::int64_t chunk = std::clamp<std::int64_t>(FreeMemoryShare(20), BlockMagicOverlap + 1, kMaxChunk);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
  const std::int64_t size = stream.GetSize64();

  PositionLabel shown(*lxShow3);
  // Each chunk starts with the last five bytes of the one before, so a signature across the border
  // lies whole in the later chunk, and one that lies whole in the earlier chunk starts before them.
  std::int64_t readSoFar = 0;
  std::int32_t carry = 0;
  while (readSoFar < size) {
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(chunk - carry, size - readSoFar));
    const std::int32_t delivered = stream.Read(buffer.data() + carry, wanted);
    if (delivered <= 0) return;
    const std::int64_t chunkStart = readSoFar - carry;
    readSoFar += delivered;
    const std::int32_t n = carry + delivered;
    for (std::int64_t idx = FindBlockMagic(0, buffer.data(), n - 1, 0); idx >= 0;) {
      if (!gDbg011) return;  // the user closed the log window
      gDbg011->eLog->Lines().Add(" " + IntToStr(chunkStart + idx));
      const std::int64_t next = idx + 1;
      idx = FindBlockMagic(static_cast<std::int32_t>(next), buffer.data(), n - 1, 0);
      shown.Set(chunkStart + next);
      Application.ProcessMessages();
      if (bCancel) return;
    }
    carry = static_cast<std::int32_t>(std::min<std::int64_t>(BlockMagicOverlap, n));
    std::memmove(buffer.data(), buffer.data() + n - carry, static_cast<std::size_t>(carry));
  }
}
