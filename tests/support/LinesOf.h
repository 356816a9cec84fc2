// A string list's lines as a vector, so that a test compares them with one expectation.
#pragma once

#include "platform/rtl/Classes.h"

#include <string>
#include <vector>

inline std::vector<std::string> LinesOf(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}
