// What the benchmark drivers share beside tests/support (settings folder, bzip2 data): the
// program's start for a driver run, and timing.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

constexpr double kMebibyte = 1024.0 * 1024.0;

double Seconds(std::chrono::steady_clock::time_point start);

// A text of at least `bytes` bytes in numbered CR LF lines: prefix, the line's number, suffix.
std::string NumberedLines(std::size_t bytes, const std::string& prefix, const std::string& suffix);
// One timed step of a driver: its name, its time and the bytes it handled per second (10^6 bytes).
void ReportStep(const char* what, double seconds, std::size_t bytes);

// Runs body with the command-line arguments inside a widget application (offscreen unless
// QT_QPA_PLATFORM says otherwise) in the user's locale; an exception is reported under name.
int RunDriver(int argc, char** argv, const char* name, const std::function<int(const std::vector<std::string>&)>& body);

// The two calls of a driver that makes its own input: "NAME --make INPUT [MB]" makes an input of
// about MB mebibytes (defaultMegabytes without it); "NAME INPUT [REPEATS]" times it, 3 rounds by
// default. Anything else prints the usage and gives 2.
int RunMakeOrTime(int argc, char** argv, const char* name, std::size_t defaultMegabytes,
                  const std::function<void(const std::string& path, std::size_t megabytes)>& make,
                  const std::function<int(const std::string& path, int repeats)>& time);
