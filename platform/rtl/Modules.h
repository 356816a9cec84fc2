// The modules' start-up and shutdown routines, run in a fixed order: start-ups first to last, and at
// the end the shutdowns of the modules that were started, last to first.
#pragma once

#include <vector>

struct ModuleRoutines {
  void (*initialization)() = nullptr;
  void (*finalization)() = nullptr;
};

class ModuleList {
public:
  explicit ModuleList(std::vector<ModuleRoutines> modules) : modules_(std::move(modules)) {}
  // A module counts as started as soon as its start-up begins, so a start-up that ends the program
  // or fails still gets its shutdown.
  void StartAll();
  // Runs every started module's shutdown even when one of them throws; the first exception is
  // thrown again once all have run.
  void ShutDownStarted();

private:
  std::vector<ModuleRoutines> modules_;
  std::size_t started_ = 0;
};
