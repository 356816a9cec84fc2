/*
 * Turns a job's counters into captions on the main window. UpdateStatistics works out percentage
 * and elapsed time from one tick, the one TStatisticsGate::Close returns, and hands both to
 * ShowFigures, so the figures of one update belong to the same moment. The counters are only read
 * here.
 */
#include "app/JobStats.h"

#include "app/Bzip10.h"
#include "system/Stream64.h"
#include "platform/os/WinApi.h"
#include "platform/rtl/Format.h"
#include "system/Helpers.h"

#include <algorithm>
#include <cmath>

namespace {

std::string N(std::int64_t value) { return FormatNumber(NumberPattern, value); }

std::string Duration(std::int64_t ms) {
  std::string text;
  FormatDuration(0, text, ms);
  return text;
}

// pct counts hundredths of a percent, so 10000 means done. elapsed is in milliseconds and must be
// at least 1, because the speed divides by it.
void ShowFigures(TBzip010& w, const JobCounters& counters, std::int32_t pct, std::uint32_t elapsed) {
  w.liTot->SetCaption(N(counters.BytesRead));
  w.loTot->SetCaption(N(counters.BytesWritten));
  w.lxShow1->SetCaption(N(0));
  // Projects the whole run from the share done: 5000 ms at pct 2500 give 20000 ms, which leaves
  // 15000 ms.
  const std::int64_t total = pct >= 1 ? static_cast<std::int64_t>(std::nearbyint(elapsed * 10000.0 / pct)) : 0;
  w.luTme->SetCaption(Duration(elapsed));
  // Before any progress there is no estimate: the remaining time stays empty.
  w.lrTme->SetCaption(Duration(std::max<std::int64_t>(total - elapsed, 0)));
  // Bytes per millisecond become MB per second: 10485760 bytes in 2000 ms show as 5.00.
  const float speed = static_cast<float>(static_cast<double>(counters.BytesWritten * 1000) /
                                         static_cast<double>(static_cast<std::int64_t>(elapsed) * 1024 * 1024));
  w.ldSpd->SetCaption(FormatFloat("##0.00", speed) + " MB/s ");
  const float ratio = counters.BytesRead > 0 ? static_cast<float>(static_cast<double>(counters.BytesWritten) /
                                                                  static_cast<double>(counters.BytesRead))
                                             : 0.0f;
  w.ldRat->SetCaption(FormatFloat("##0.0", ratio));
  // Assumes the rest of the input expands like the part read so far: ratio 4 on 1000000 input
  // bytes gives 4000000.
  w.loSiz->SetCaption(N(static_cast<std::int64_t>(std::nearbyint(static_cast<double>(counters.InputSize) * ratio))));
}

}  // namespace

void ShowReadPosition(TBzip010& window, TStream64& input) {
  if (!window.cbShw1->Checked()) return;
  window.ldShow1->SetCaption(N(input.GetPosition64()));
  window.ldShow2->SetCaption(N(input.GetSize64()));
}

bool TStatisticsGate::Due() const {
  // Unsigned difference: the gate keeps working when the tick counter wraps.
  return static_cast<std::uint32_t>(GetTickCount() - LastTick) >= 1000;
}

std::uint32_t TStatisticsGate::Close() { return LastTick = GetTickCount(); }

void UpdateStatistics(TBzip010& window, const JobCounters& counters, std::uint32_t lastTick) {
  // The cast cuts off the fraction, so 1 byte of 3 gives 3333, shown as 33.33%.
  const auto pct = static_cast<std::int32_t>(static_cast<double>(counters.BytesRead * 10000) /
                                             static_cast<double>(counters.InputSize));
  window.ldPrc->SetCaption(FormatFloat("##0.00", pct / 100.0) + "%");
  if (window.cbPrg->Checked() && window.pBar->Position() != pct) window.pBar->SetPosition(pct);
  if (!window.cbData->Checked()) return;
  const std::uint32_t elapsed = std::max<std::uint32_t>(lastTick - counters.StartTick, 1);
  ShowFigures(window, counters, pct, elapsed);
}
