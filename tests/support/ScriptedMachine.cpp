/*
 * Answers questions about the machine from what a test has set and passes the unset ones on to the
 * wrapped machine. Message boxes and open-file dialogs stay off the wrapped machine: a call is
 * recorded first and then takes the front answer of its queue, so a script must follow the order
 * of the calls.
 */
#include "tests/support/ScriptedMachine.h"

int ScriptedMachine::ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  boxes.push_back({text, caption, flags});
  if (answers.empty()) return 1;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

std::uint64_t ScriptedMachine::AvailablePhysicalMemory() {
  // What counts is whether a value was set, not what it is: a scripted 0 is reported as 0.
  return availablePhysicalMemory ? *availablePhysicalMemory : MachineWrapper::AvailablePhysicalMemory();
}

unsigned ScriptedMachine::DriveType(const std::string& path) {
  return driveType ? *driveType : MachineWrapper::DriveType(path);
}

std::string ScriptedMachine::ExecutablePath() {
  return executablePath ? *executablePath : MachineWrapper::ExecutablePath();
}

namespace {

// A scripted name; an empty one means the system gives none.
bool ScriptedName(const std::string& scripted, std::string& name) {
  // The caller's name stays untouched when there is none to give.
  if (scripted.empty()) return false;
  name = scripted;
  return true;
}

}  // namespace

bool ScriptedMachine::UserName(std::string& name) {
  return userName ? ScriptedName(*userName, name) : MachineWrapper::UserName(name);
}

bool ScriptedMachine::HostName(std::string& name) {
  return hostName ? ScriptedName(*hostName, name) : MachineWrapper::HostName(name);
}

std::string ScriptedMachine::TempFolder() { return tempFolder ? *tempFolder : MachineWrapper::TempFolder(); }

std::string ScriptedMachine::ConfigFolder() { return configFolder ? *configFolder : MachineWrapper::ConfigFolder(); }

std::string ScriptedMachine::SearchPathVariable() {
  return searchPath ? *searchPath : MachineWrapper::SearchPathVariable();
}

bool ScriptedMachine::ChooseOpenFile(std::string& fileName) {
  // Recorded before an answer overwrites the name.
  openFileStarts.push_back(fileName);
  if (openFileAnswers.empty()) return false;
  const std::optional<std::string> answer = openFileAnswers.front();
  openFileAnswers.pop_front();
  if (!answer) return false;
  fileName = *answer;
  return true;
}
