// The class is whole in its header; this unit keeps the module's pair of files.
#include "system/rxCtlPx30.h"
