#include "app/SplitSearch.h"

#include "app/BlockSearch.h"
#include "app/Bzip10.h"
#include "app/JobFailure.h"
#include "app/xgDbg11.h"
#include "platform/rtl/Format.h"
#include "system/Helpers.h"
#include "system/MsgBox.h"
#include "system/Stream64.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t kMaxChunk = 51200;
// A stretch without hits still lets the window repaint and take a cancel this often.
constexpr DWORD kLabelIntervalMs = PaintIntervalMs;

std::string CutShortAt(const std::string& cause, std::int64_t position) {
  return "Error : " + cause + ", list cut short at position " + IntToStr(position);
}

}  // namespace

// A new text costs the label a layout request, and a window paints at most once per paint
// interval anyway: the text goes onto the label at most that often, at the first hit, and when the
// search ends, however it ends.
TSplitSearch::PositionLabel::PositionLabel(TLabel& label)
    : label_(label), shownAt_(GetTickCount() - kLabelIntervalMs) {}

void TSplitSearch::PositionLabel::Set(std::int64_t position) {
  pending_ = position;
  if (GetTickCount() - shownAt_ >= kLabelIntervalMs) Show();
}

void TSplitSearch::PositionLabel::Show() {
  if (pending_ < 0) return;
  label_.SetCaption(FormatNumber("### ### ### ##0", pending_));
  pending_ = -1;
  shownAt_ = GetTickCount();
}

TSplitSearch::TSplitSearch(TBzip010& window, std::string input)
    : window_(window), input_(std::move(input)), shown_(*window.lxShow3), passedAt_(GetTickCount()) {}

TSplitSearch::~TSplitSearch() = default;

void TSplitSearch::Run() {
  window_.lInfo->SetCaption("");
  try {
    ListAll();
  } catch (const JobFailure& cutShort) {
    ShowCutShort(cutShort.text);
  } catch (const std::exception& failure) {
    ShowCutShort(CutShortAt(failure.what(), reached_));
  }
}

void TSplitSearch::ListAll() {
  if (!gDbg011) Application.CreateForm(gDbg011);
  else gDbg011->eLog->Lines().Clear();
  gDbg011->Show();
  window_.Show();

  TStream64 stream = OpenInput();
  gDbg011->eLog->Lines().Add(input_);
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
      throw JobFailure(JobErrorCode::ReadOrWrite,
                       CutShortAt("Failed to read input file (" + SystemErrorText(error) + ")", reached_));
    if (delivered < wanted)
      throw JobFailure(JobErrorCode::ReadOrWrite,
                       CutShortAt("Input file ends before its size of " + IntToStr(size) + " bytes", reached_));
    if (GetTickCount() - passedAt_ >= PassIntervalMs && !PassMessages()) return;
    carry = static_cast<std::int32_t>(std::min<std::int64_t>(BlockMagicOverlap, n));
    std::memmove(buffer.data(), buffer.data() + n - carry, static_cast<std::size_t>(carry));
  }
}

TStream64 TSplitSearch::OpenInput() const {
  try {
    return TStream64(input_, fmOpenRead | fmShareDenyWrite);
  } catch (const EFOpenError&) {
    throw JobFailure(JobErrorCode::OpenOrCreate, "Error : Failed to open input file " + input_ + ", nothing listed");
  }
}

bool TSplitSearch::ListHits(const std::uint8_t* chunk, std::int32_t n, std::int64_t chunkStart) {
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

bool TSplitSearch::PassMessages() {
  Application.ProcessMessages();
  passedAt_ = GetTickCount();
  return !window_.CancelRequested() && gDbg011;
}

// A list that ends early says so in its last line and in the status line.
void TSplitSearch::ShowCutShort(const std::string& text) {
  window_.lInfo->SetCaption(text);
  if (gDbg011) gDbg011->eLog->Lines().Add(text);
}
