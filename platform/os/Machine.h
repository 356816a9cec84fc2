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
  // The running executable's full path.
  virtual std::string ExecutablePath() = 0;
  // The user's login name and the machine's host name; false when the system gives none.
  virtual bool UserName(std::string& name) = 0;
  virtual bool HostName(std::string& name) = 0;
  // The temporary folder and the user's configuration folder, each with a trailing "/";
  // empty when unknown.
  virtual std::string TempFolder() = 0;
  virtual std::string ConfigFolder() = 0;
  // The folders of the program search path, in order.
  virtual std::string SearchPathVariable() = 0;
  // Lets the user pick a file, starting at `fileName` (which need not exist); true and the chosen
  // full path in `fileName` when confirmed.
  virtual bool ChooseOpenFile(std::string& fileName) = 0;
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
  std::string ExecutablePath() override { return base_.ExecutablePath(); }
  bool UserName(std::string& name) override { return base_.UserName(name); }
  bool HostName(std::string& name) override { return base_.HostName(name); }
  std::string TempFolder() override { return base_.TempFolder(); }
  std::string ConfigFolder() override { return base_.ConfigFolder(); }
  std::string SearchPathVariable() override { return base_.SearchPathVariable(); }
  bool ChooseOpenFile(std::string& fileName) override { return base_.ChooseOpenFile(fileName); }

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
