/*
 * Prepares a process for running application code outside the normal program. RunDriver sets up Qt
 * and the locale before it calls the body, and a body that opens windows makes its SettingsFolder
 * first, so that they find AppIniFile already redirected.
 */
#include "bench/BenchSupport.h"

#include "platform/rtl/SysUtils.h"
#include "system/xtSys30.h"

#include <QApplication>

#include <bzlib.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

SettingsFolder::SettingsFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X characters, so pattern must be writable and
  // holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
  AppIniFile = (path_ / "pelmora.Ini").string();
}

SettingsFolder::~SettingsFolder() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  fs::remove_all(path_, ignored);
}

std::string Compress(const std::string& text, int blockSize100k) {
  // Room for input that does not shrink: 1000000 bytes of text get a buffer of 1010600.
  std::vector<char> packed(text.size() + text.size() / 100 + 600);
  auto size = static_cast<unsigned>(packed.size());
  const int rc = BZ2_bzBuffToBuffCompress(packed.data(), &size, const_cast<char*>(text.data()),
                                          static_cast<unsigned>(text.size()), blockSize100k, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("compression failed, code " + std::to_string(rc));
  return std::string(packed.data(), size);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int RunDriver(int argc, char** argv, const char* name, const std::function<int(const std::vector<std::string>&)>& body) {
  // Must precede QApplication, which picks its platform when constructed; the final 0 keeps a
  // value already set.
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
