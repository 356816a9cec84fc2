#include "app/ProgramModules.h"

#include "store/xoFil20x.h"
#include "system/HandCursor.h"
#include "system/HueTable.h"
#include "system/SharedSection.h"
#include "system/xtSys30.h"

std::vector<ModuleRoutines> ProgramModules() {
  // The volume configuration shuts down before the settings and system module empties the names
  // of its files.
  return {
      {xtSys30Initialization, xtSys30Finalization},
      {HueTableInit, HueTableDone},
      {xoFil20xInitialization, xoFil20xFinalization},
      {SharedSectionInit, SharedSectionDone},
      {HandCursorInit, nullptr},
  };
}
