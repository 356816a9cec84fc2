// The library's critical section: initialized at start-up, deleted at shutdown. Nothing enters it.
#pragma once

#include "platform/os/WinApi.h"

extern CRITICAL_SECTION SharedSection;

void SharedSectionInit();
void SharedSectionDone();
