// What the benchmark drivers share beside tests/support (settings folder, bzip2 data): the
// program's start for a driver run, and timing.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

constexpr double kMebibyte = 1024.0 * 1024.0;

double Seconds(std::chrono::steady_clock::time_point start);

// Runs body with the command-line arguments inside a widget application (offscreen unless
// QT_QPA_PLATFORM says otherwise) in the user's locale; an exception is reported under name.
int RunDriver(int argc, char** argv, const char* name, const std::function<int(const std::vector<std::string>&)>& body);
