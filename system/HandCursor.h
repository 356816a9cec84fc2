// The hand cursor, registered at start-up as screen cursor crAdHand.
#pragma once

constexpr int crAdHand = 14000;

void HandCursorInit();
