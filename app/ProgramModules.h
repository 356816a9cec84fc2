// The program's modules with their start-up and shutdown routines, in start-up order; main runs
// them through a ModuleList.
#pragma once

#include "platform/rtl/Modules.h"

#include <vector>

std::vector<ModuleRoutines> ProgramModules();
