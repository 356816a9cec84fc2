// A machine for tests: records every message box and answers it from a script; the other facts
// come from the real machine unless a test sets them.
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

  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  std::uint64_t AvailablePhysicalMemory() override;
  unsigned DriveType(const std::string& path) override;

private:
  ScopedMachine scope_;
};
