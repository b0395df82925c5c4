// Nestable suppression of log messages: while the depth is above zero nothing is logged.
#include "al_1/log_suppression.h"

namespace {
int gSuppressionDepth = 0;
bool gSuppressionOff = false;
}  // namespace

extern "C" void al_disable_log_mesg(void) { ++gSuppressionDepth; }

extern "C" void al_enable_log_mesg(void) {
    if (gSuppressionDepth > 0) --gSuppressionDepth;
}

extern "C" int al_log_mesg_suppressed(void) { return gSuppressionDepth > 0 && !gSuppressionOff ? 1 : 0; }

extern "C" void al_log_mesg_suppression_off(void) { gSuppressionOff = true; }
