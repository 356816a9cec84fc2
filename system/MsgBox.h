// Message boxes of the system: every box the system's own code shows goes through MsgBoxVar,
// task-modal, and returns the ID* of the button pressed (0 when the box cannot be shown).
#pragma once

#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>

int MsgBoxVar(Variant text, Variant caption, std::int32_t flags);
int MsgShow(Variant text);
int MsgShowCaption(Variant text, Variant caption);
int MsgAsk(Variant text, Variant caption, std::int32_t flags);

// The system's text for an error code; "Unknown error" when it has none.
std::string SystemErrorText(std::int32_t code);
// "<code> - <system text>" captioned "System error"; a negative code stands for the last error.
int ShowSystemError(std::int32_t code);
