// Nestable suppression of log messages: two disables need two enables.
#pragma once

extern "C" {

void al_disable_log_mesg(void);
void al_enable_log_mesg(void);
// 1 while messages are suppressed.
int al_log_mesg_suppressed(void);
// From now on nothing suppresses messages any more (enable_all_logs at start-up).
void al_log_mesg_suppression_off(void);

}  // extern "C"
