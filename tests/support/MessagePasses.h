// Message passes for a stretch of time, as a running job makes them, for tests of what the
// toolkit does between passes (paints, added lines that reach a view).
#pragma once

#include "platform/ui/Forms.h"

#include <chrono>
#include <functional>

// Passes messages until span has gone by, calling step before each pass.
inline void PassMessagesFor(std::chrono::milliseconds span, const std::function<void()>& step = [] {}) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    step();
    Application.ProcessMessages();
  }
}
