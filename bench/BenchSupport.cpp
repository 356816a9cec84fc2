/*
 * Gives a driver what it needs around its timing code: a Qt application, a guard that turns an
 * exception into a message and exit code 1, and helpers for the clock, test text and report lines.
 * RunMakeOrTime sorts the arguments inside RunDriver's body, so a number that std::stoul or
 * std::stoi rejects by throwing ends in that same guard.
 */
#include "bench/BenchSupport.h"

#include "platform/rtl/SysUtils.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string NumberedLines(std::size_t bytes, const std::string& prefix, const std::string& suffix) {
  std::string text;
  // The 24 spare bytes hold a line number of up to 20 digits and CR LF, so the last line, which
  // may run past bytes, fits without a reallocation.
  text.reserve(bytes + prefix.size() + suffix.size() + 24);
  for (std::size_t i = 0; text.size() < bytes; ++i) text += prefix + std::to_string(i) + suffix + "\r\n";
  return text;
}

void ReportStep(const char* what, double seconds, std::size_t bytes) {
  std::printf("%-40s %8.3f s  %8.1f MB/s\n", what, seconds, bytes / 1e6 / seconds);
}

int RunDriver(int argc, char** argv, const char* name, const std::function<int(const std::vector<std::string>&)>& body) {
  // Has to come before QApplication, whose constructor picks the platform plugin; the 0 leaves a
  // value the user has set in place.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qtApplication(argc, argv);
  std::setlocale(LC_ALL, "");
  LoadFormatSettings();
  try {
    return body(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << name << ": " << error.what() << "\n";
    return 1;
  }
}

int RunMakeOrTime(int argc, char** argv, const char* name, std::size_t defaultMegabytes,
                  const std::function<void(const std::string&, std::size_t)>& make,
                  const std::function<int(const std::string&, int)>& time) {
  const auto usage = [name] {
    std::cerr << "usage: " << name << " --make INPUT [MB]\n       " << name << " INPUT [REPEATS]\n";
    return 2;
  };
  return RunDriver(argc, argv, name, [&](const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "--make") {
      if (args.size() < 2 || args.size() > 3) return usage();
      make(args[1], args.size() == 3 ? std::stoul(args[2]) : defaultMegabytes);
      return 0;
    }
    if (args.empty() || args.size() > 2) return usage();
    const int repeats = args.size() == 2 ? std::stoi(args[1]) : 3;
    if (repeats < 1) return usage();
    return time(args[0], repeats);
  });
}
