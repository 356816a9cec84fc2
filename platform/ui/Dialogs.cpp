/*
 * Asks the current machine for a file; FileName changes only on confirmation.
 */
#include "platform/ui/Dialogs.h"

#include "platform/os/Machine.h"

bool TOpenDialog::Execute() {
  std::string chosen = FileName;
  if (!CurrentMachine().ChooseOpenFile(chosen)) return false;
  FileName = chosen;
  return true;
}
