#include "bench/BenchSupport.h"

#include "platform/rtl/SysUtils.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <iostream>

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int RunDriver(int argc, char** argv, const char* name, const std::function<int(const std::vector<std::string>&)>& body) {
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
