// Pelmora's entry point.
#include <QApplication>

#include <clocale>

#include "platform/rtl/SysUtils.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::setlocale(LC_ALL, "");
  LoadFormatSettings();
  return 0;
}
