// Screen cursors drawn from two-colour bitmaps.
#pragma once

#include <QCursor>

// rows: 32 strings of up to 32 characters; '#' black, '.' white, anything else transparent.
QCursor MonochromeCursor(const char* const rows[32], int hotX, int hotY);
