// The log's emergency callback on Windows: the exception filter writes the crash report
// with its stack trace after the callbacks ran, so there is nothing to add here.
#include "al_1/log.h"

extern "C" int crash_notification(int) { return 0; }
