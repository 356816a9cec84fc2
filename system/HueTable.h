// A colour ramp round the hue circle, red - yellow - green - cyan - blue - magenta, one byte stepping
// by 1 per entry. Built at start-up, emptied at shutdown; nothing else writes it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct HueTriple {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const HueTriple&) const = default;
};

extern std::vector<HueTriple> HueTable;
// The last index of each ramp, each but the last preceded by a -1 marker; slots 0, 1 and 13 stay 0.
extern std::array<std::int16_t, 14> HueRampEnds;

// Fills HueTable with its six ramps (1530 triples) and records their ends in HueRampEnds.
void BuildHueTable();
void HueTableInit();
void HueTableDone();
