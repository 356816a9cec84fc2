// Progress and statistics of a running decompression: the per-read input figures, and about once a
// second the percentage, progress bar, byte counts, times, speed, ratio and estimated output size.
// The main window's check boxes switch the display work off. The job owns its counters and its
// gate; the display only reads them.
#pragma once

#include <cstdint>

class TBzip010;
class TStream64;

// What the statistics show of a decompression: its sizes, counts and start.
struct JobCounters {
  std::int64_t InputSize = 0;
  std::int64_t BytesRead = 0, BytesWritten = 0;
  std::uint32_t StartTick = 0;
};

// Opens a second after it was last closed, and keeps working when the tick counter wraps.
class TStatisticsGate {
public:
  void CloseAt(std::uint32_t tick) { LastTick = tick; }
  bool Due() const;
  // Closes the gate now; returns the tick of now.
  std::uint32_t Close();

private:
  std::uint32_t LastTick = 0;
};

// Before each read: the input's position and size, when cbShw1 is ticked.
void ShowReadPosition(TBzip010& window, TStream64& input);
// The figures of counters at lastTick, the tick at which the gate was last closed.
void UpdateStatistics(TBzip010& window, const JobCounters& counters, std::uint32_t lastTick);
