// Process settings of the built-in resource table that do not live in user_info.
#pragma once

#include <cstdint>

extern "C" {

extern char al_hostname[30];    // host name override
extern char *al_log_mailcmd;    // crash-mail command of the log
extern char *al_log_errorhook;  // error-hook program of the log
extern int al_use_extra_logging;
extern int al_log_size;             // log rotation size in kilobytes
extern int al_enable_all_logs;      // positive: log suppression is disabled
extern int al_compress_iobuf_size;  // buffer size of the compression streams
extern int32_t al_unicode_l2d;
extern int32_t al_hide_format_errors;
extern int al_shm_compat_mode;
extern char al_kelouser[21];  // installation user named by a login user's file
extern int al_high_ascii_tolerance;

}  // extern "C"
