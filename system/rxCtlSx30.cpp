// The classes are whole in their header; this unit keeps the module's pair of files.
#include "system/rxCtlSx30.h"
