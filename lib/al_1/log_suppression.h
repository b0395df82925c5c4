// Nestable suppression of log messages (interim declaration until the log file work lands).
#pragma once

extern "C" {

void al_disable_log_mesg(void);
void al_enable_log_mesg(void);

}  // extern "C"
