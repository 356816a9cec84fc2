#include "platform/rtl/Modules.h"

#include <exception>

void ModuleList::StartAll() {
  while (started_ < modules_.size()) {
    const ModuleRoutines& module = modules_[started_++];
    if (module.initialization) module.initialization();
  }
}

void ModuleList::ShutDownStarted() {
  std::exception_ptr firstFailure;
  while (started_ > 0) {
    const ModuleRoutines& module = modules_[--started_];
    if (!module.finalization) continue;
    try {
      module.finalization();
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
}
