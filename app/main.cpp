// Pelmora's entry point: the modules' start-ups in their order, the program, the shutdowns.
#include "app/Bzip10.h"
#include "app/ProgramModules.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

#include <QApplication>

#include <clocale>
#include <csignal>

int main(int argc, char** argv) {
  // Past the file-size limit a write fails and the job says so, instead of the program being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qtApplication(argc, argv);
  std::setlocale(LC_ALL, "");
  LoadFormatSettings();

  ModuleList modules(ProgramModules());
  int exitCode = 0;
  try {
    modules.StartAll();
    Application.Initialize();
    Application.CreateForm(gBzip010);
    Application.Run();
  } catch (const ProgramHalt& halt) {
    exitCode = halt.exitCode;
  } catch (const std::exception& error) {
    Application.HandleException(error);
    exitCode = 1;
  }
  try {
    modules.ShutDownStarted();
  } catch (const std::exception& error) {
    Application.HandleException(error);
    exitCode = 1;
  }
  return exitCode;
}
