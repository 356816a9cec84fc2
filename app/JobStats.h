// Progress and statistics of a running decompression: the per-read input figures, and about once a
// second the percentage, progress bar, byte counts, times, speed, ratio and estimated output size.
// The main window's check boxes switch the display work off.
#pragma once

class TBzip010;
class TDecompressJob;

// Before each read: the input's position and size, when cbShw1 is ticked.
void ShowReadPosition(TBzip010& window, TDecompressJob& job);
// Whether a second has passed since the loop started or since the last update.
bool StatisticsDue(const TDecompressJob& job);
void UpdateStatistics(TBzip010& window, TDecompressJob& job);
