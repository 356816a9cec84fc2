// The machine behind the Windows calls: every fact the system asks of the operating system and
// every effect that would wait for a person goes through one replaceable object. A real run uses
// the default (POSIX and Qt); a test installs its own with ScopedMachine, usually a MachineWrapper
// that overrides only the calls it scripts.
#pragma once

#include <cstdint>
#include <string>

class Machine {
public:
  virtual ~Machine() = default;

  // Shows a message box (MB_* flags) until it is answered; returns the ID* of the button pressed,
  // or 0 when no box can be shown.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
  // Physical memory available to new allocations, in bytes.
  virtual std::uint64_t AvailablePhysicalMemory() = 0;
  // The DRIVE_* kind of the file system that holds `path`; DRIVE_NO_ROOT_DIR when there is none.
  virtual unsigned DriveType(const std::string& path) = 0;
};

// Forwards every call to another machine; derive from it to replace a few calls.
class MachineWrapper : public Machine {
public:
  explicit MachineWrapper(Machine& base) : base_(base) {}
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    return base_.ShowMessageBox(text, caption, flags);
  }
  std::uint64_t AvailablePhysicalMemory() override { return base_.AvailablePhysicalMemory(); }
  unsigned DriveType(const std::string& path) override { return base_.DriveType(path); }

private:
  Machine& base_;
};

// The machine in force: the default one unless a ScopedMachine is alive.
Machine& CurrentMachine();
Machine& DefaultMachine();

// Puts a machine in force for its lifetime and restores the previous one afterwards.
class ScopedMachine {
public:
  explicit ScopedMachine(Machine& machine);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

private:
  Machine* previous_;
};
