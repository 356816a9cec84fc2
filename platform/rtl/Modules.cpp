/*
 * One index, started_, climbs through the start-ups and falls back through the shutdowns; null
 * routines are passed over.
 */
#include "platform/rtl/Modules.h"

void ModuleList::StartAll() {
  while (started_ < modules_.size()) {
    const ModuleRoutines& module = modules_[started_++];
    if (module.initialization) module.initialization();
  }
}

void ModuleList::ShutDownStarted() {
  while (started_ > 0) {
    const ModuleRoutines& module = modules_[--started_];
    if (module.finalization) module.finalization();
  }
}
