#include "tests/support/ScriptedMachine.h"

int ScriptedMachine::ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  boxes.push_back({text, caption, flags});
  if (answers.empty()) return 1;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

std::uint64_t ScriptedMachine::AvailablePhysicalMemory() {
  return availablePhysicalMemory ? *availablePhysicalMemory : MachineWrapper::AvailablePhysicalMemory();
}

unsigned ScriptedMachine::DriveType(const std::string& path) {
  return driveType ? *driveType : MachineWrapper::DriveType(path);
}
