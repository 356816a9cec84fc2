/*
 * Draws a hand as 32 rows of text, has MonochromeCursor turn them into a cursor and stores it in
 * the screen's cursor table under crAdHand, replacing whatever that slot held before.
 */
#include "system/HandCursor.h"

#include "platform/ui/Cursors.h"
#include "platform/ui/Forms.h"

namespace {

// A hand pointing up; the fingertip is the hot spot (6, 16).
const char* const kHandRows[32] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "     ##",
    "    #..#",
    "    #..#",
    "    #..#",
    "    #..###",
    "    #..#..###",
    "    #..#..#..##",
    " ## #..#..#..#.#",
    "#..##..........#",
    "#...#..........#",
    " #.............#",
    "  #............#",
    "  #...........#",
    "   #..........#",
    "   #.........#",
    "    #########",
};

}  // namespace

void HandCursorInit() { Screen.Cursors[crAdHand] = MonochromeCursor(kHandRows, 6, 16); }
