// What the benchmark drivers share: the program's start for a driver run, a settings file in a
// temporary folder, bzip2 data made with libbz2, and timing.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

constexpr double kMebibyte = 1024.0 * 1024.0;

// Points the application settings file into a fresh temporary folder, removed at the end.
class SettingsFolder {
public:
  explicit SettingsFolder(const std::string& prefix);
  ~SettingsFolder();
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

private:
  std::filesystem::path path_;
};

// One bzip2 stream of text, with blocks of blockSize100k x 100 000 bytes.
std::string Compress(const std::string& text, int blockSize100k);

double Seconds(std::chrono::steady_clock::time_point start);

// Runs body with the command-line arguments inside a widget application (offscreen unless
// QT_QPA_PLATFORM says otherwise) in the user's locale; an exception is reported under name.
int RunDriver(int argc, char** argv, const char* name, const std::function<int(const std::vector<std::string>&)>& body);
