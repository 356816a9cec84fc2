// A machine for tests: records every message box and open-file dialog and answers them from a
// script; the other facts come from the real machine unless a test sets them.
#pragma once

#include "platform/os/Machine.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned flags = 0;
};

class ScriptedMachine : public MachineWrapper {
public:
  ScriptedMachine() : MachineWrapper(DefaultMachine()), scope_(*this) {}

  std::vector<ShownBox> boxes;
  std::deque<int> answers;   // button ids, taken in order; IDOK (1) when the script is empty
  std::optional<std::uint64_t> availablePhysicalMemory;
  std::optional<unsigned> driveType;
  std::optional<std::string> executablePath;
  std::optional<std::string> userName;  // "" stands for a system that gives no name
  std::optional<std::string> hostName;  // "" stands for a system that gives no name
  std::optional<std::string> tempFolder;
  std::optional<std::string> configFolder;
  std::optional<std::string> searchPath;  // folders separated by ":", as in PATH
  std::vector<std::string> openFileStarts;  // the name each open-file dialog started at
  // Taken in order: a path confirms the dialog with that path, nullopt cancels it; an empty
  // script cancels.
  std::deque<std::optional<std::string>> openFileAnswers;

  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  std::uint64_t AvailablePhysicalMemory() override;
  unsigned DriveType(const std::string& path) override;
  std::string ExecutablePath() override;
  bool UserName(std::string& name) override;
  bool HostName(std::string& name) override;
  std::string TempFolder() override;
  std::string ConfigFolder() override;
  std::string SearchPathVariable() override;
  bool ChooseOpenFile(std::string& fileName) override;

private:
  ScopedMachine scope_;
};
