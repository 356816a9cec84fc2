/*
 * Defines the critical section that the header declares and pairs its set-up with its deletion.
 */
#include "system/SharedSection.h"

CRITICAL_SECTION SharedSection;

void SharedSectionInit() { InitializeCriticalSection(&SharedSection); }

void SharedSectionDone() { DeleteCriticalSection(&SharedSection); }
