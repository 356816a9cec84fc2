#include "system/HueTable.h"

#include <cstddef>

std::vector<HueTriple> HueTable;
std::array<std::int16_t, 14> HueRampEnds{};

namespace {

constexpr std::size_t TableCapacity = 3000;

struct Ramp {
  HueTriple fixed;
  std::uint8_t HueTriple::*moving;
  int from;
  int to;
};

// Each ramp starts one step past the colour the previous one ended on; the last stops one short of
// red so the circle does not repeat its first entry.
constexpr Ramp Ramps[] = {
    {{255, 0, 0}, &HueTriple::green, 0, 255},
    {{0, 255, 0}, &HueTriple::red, 254, 0},
    {{0, 255, 0}, &HueTriple::blue, 1, 255},
    {{0, 0, 255}, &HueTriple::green, 254, 0},
    {{0, 0, 255}, &HueTriple::red, 1, 255},
    {{255, 0, 0}, &HueTriple::blue, 254, 1},
};

// Writes the ramp from `index` on; returns the last index written.
int FillRamp(int index, const Ramp& ramp) {
  const int step = ramp.from <= ramp.to ? 1 : -1;
  for (int a = ramp.from;; a += step, ++index) {
    HueTriple triple = ramp.fixed;
    triple.*ramp.moving = static_cast<std::uint8_t>(a);
    HueTable[static_cast<std::size_t>(index)] = triple;
    if (a == ramp.to) return index;
  }
}

void RecordRampEnd(std::size_t ramp, int last) {
  const auto end = static_cast<std::int16_t>(last);
  if (ramp + 1 == std::size(Ramps)) {
    HueRampEnds[2 * ramp + 2] = end;
    return;
  }
  HueRampEnds[2 * ramp + 2] = -1;
  HueRampEnds[2 * ramp + 3] = end;
}

}  // namespace

void BuildHueTable() {
  HueTable.assign(TableCapacity, HueTriple{});
  HueRampEnds[1] = 0;
  int last = -1;
  for (std::size_t ramp = 0; ramp < std::size(Ramps); ++ramp) {
    last = FillRamp(last + 1, Ramps[ramp]);
    RecordRampEnd(ramp, last);
  }
  HueTable.resize(static_cast<std::size_t>(last) + 1);
}

void HueTableInit() { BuildHueTable(); }

void HueTableDone() { HueTable.clear(); }
