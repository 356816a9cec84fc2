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

// Runs body with the command-line arguments inside a widget application (offscreen unless
// QT_QPA_PLATFORM says otherwise) in the user's locale; an exception is reported under name.
int RunDriver(int argc, char** argv, const char* name, const std::function<int(const std::vector<std::string>&)>& body);

// The two calls of a driver that makes its own input: "NAME --make INPUT [MB]" makes an input of
// about MB mebibytes (defaultMegabytes without it); "NAME INPUT [REPEATS]" times it, 3 rounds by
// default. Anything else prints the usage and gives 2.
int RunMakeOrTime(int argc, char** argv, const char* name, std::size_t defaultMegabytes,
                  const std::function<void(const std::string& path, std::size_t megabytes)>& make,
                  const std::function<int(const std::string& path, int repeats)>& time);
