// The runtime's built-in resource tables, in table order.
#include "al_1/debug_level.h"
#include "al_1/resources.h"
#include "al_1/runtime_settings.h"
#include "al_1/user_info.h"

extern "C" {

// Defines two tables that tie resource names to the variables receiving their values, with type
// flags, a default text and, for some rows, a conversion function or an environment variable. Many
// rows point into the shared user_info, others at the globals defined here or at DEBUG_LEVEL.
// There is only data here; code that walks the tables does the filling. Neither table states its
// length, so each ends with a row of nulls.
char al_hostname[30];
// Null until filled. The RES_STRING rows hold the address of the pointer itself, whereas RES_TEXT
// rows hold a buffer and its size.
char *al_log_mailcmd;
char *al_log_errorhook;
int al_use_extra_logging;
// Zero until its row is applied; the 512 exists only as default text in the table.
int al_log_size;
int al_enable_all_logs;
int al_compress_iobuf_size;
// The int32_t variables go with RES_LONG rows, the int variables with RES_INT. A row keeps only an
// untyped address, so the variable's type and the flag must be changed together.
int32_t al_unicode_l2d;
int32_t al_hide_format_errors;
int al_shm_compat_mode;
// Its row takes the size with sizeof, so a new length here reaches the table without further
// change.
char al_kelouser[21];
int al_high_ascii_tolerance;

}  // extern "C"

namespace {

constexpr char kCompanyName[] = "Zamo Default Company";

// A row with its own environment variable, which overrides every assignment.
constexpr uint32_t ENV = RES_ENVVAR;

// Only for fields that are character arrays: sizeof on a pointer field would give the pointer's
// size instead of the room for text. The row for "timeam" becomes its name, the array
// user_info.timeam, RES_TEXT, the array's size and the default "am".
#define TEXT_ROW(name, field, flags, def, env) \
    { name, user_info.field, RES_TEXT | (flags), sizeof user_info.field, def, nullptr, env, nullptr }
// Stores the field's address and size 0, so the flags alone tell how wide the target is. A flag
// that does not match the field's type would make a write of the wrong width.
#define USER_ROW(name, field, flags, def, env) \
    { name, &user_info.field, (flags), 0, def, nullptr, env, nullptr }
// The caller writes the target itself, with & for a single field and without it for compauth. The
// function fills the sixth column, and the environment name stays empty.
#define CONV_ROW(name, field, flags, def, fn) \
    { name, field, RES_CONVERSION | (flags), 0, def, fn, "", nullptr }

}  // namespace

extern "C" {

// New rows belong before the closing null row. A null default and an empty one are different
// entries: "unixuser" has none, "startmenu" has an empty text. Rows flagged ENV also name their
// variable, which need not resemble the resource: "timezone" uses KELOTZ and "unicode_l2d" uses
// NEWBIDI. Rows without that flag carry an empty name.
AlResource al_resources[] = {
    USER_ROW("ghoststart", ghoststart, RES_CHAR, "<", ""),
    USER_ROW("ghostend", ghostend, RES_CHAR, ">", ""),
    USER_ROW("unixuser", unixuser, RES_STRING, nullptr, ""),
    USER_ROW("usertype", usertype, RES_CHAR, "S", ""),
    CONV_ROW("exec_perms", &user_info.exec_perms, RES_BYTE, "1", perms),
    TEXT_ROW("startmenu", startmenu, 0, "", ""),
    USER_ROW("compnr", compnr, RES_SHORT, nullptr, ""),
    TEXT_ROW("company", company, 0, kCompanyName, ""),
    USER_ROW("language", language, RES_CHAR | ENV, "2", "QVE_LANG"),
    TEXT_ROW("datalang", datalang, ENV, "", "QVE_DATA_LANG"),
    TEXT_ROW("dateformat", dateformat, 0, "YYMMDD", ""),
    USER_ROW("datesep", datesep, RES_CHAR, "/", ""),
    USER_ROW("timesep", timesep, RES_CHAR, ":", ""),
    USER_ROW("thousep", thousep, RES_CHAR, ".", ""),
    USER_ROW("radixchar", radixchar, RES_CHAR, ",", ""),
    USER_ROW("starttime", starttime, RES_SHORT, "0", ""),
    USER_ROW("endtime", endtime, RES_SHORT, "2400", ""),
    CONV_ROW("termauth", &user_info.termauth, RES_SHORT, "", taut),
    CONV_ROW("compauth", user_info.compauth, RES_CHAR, nullptr, caut),
    USER_ROW("history", history, RES_BYTE, "0", ""),
    TEXT_ROW("passwd", passwd, RES_LITERAL, nullptr, ""),
    USER_ROW("lockdelay", lockdelay, RES_SHORT, "-1", ""),
    USER_ROW("1st_dow", first_dow, RES_CHAR, "1", ""),
    TEXT_ROW("pacc", pacc, 0, nullptr, ""),
    TEXT_ROW("shell", shell, 0, nullptr, ""),
    USER_ROW("domaincheck", domaincheck, RES_SHORT, "0", ""),
    USER_ROW("overflow_ch", overflow_ch, RES_CHAR, "!", ""),
    USER_ROW("hide_ch", hide_ch, RES_CHAR, "+", ""),
    USER_ROW("noref_ch", noref_ch, RES_CHAR, "*", ""),
    USER_ROW("input_ch", input_ch, RES_CHAR, "u", ""),
    USER_ROW("timer", timer, RES_SHORT, "0", ""),
    USER_ROW("max_main", max_main, RES_BYTE, "5", ""),
    TEXT_ROW("locale", locale, ENV, "ISO-8859-1", "QVE_LOCALE"),
    CONV_ROW("n_vrc_path", &user_info.n_vrc_path, RES_SHORT, nullptr, vrcn),
    CONV_ROW("vrc_path", &user_info.vrc_path, 0, nullptr, vrc),
    USER_ROW("bidi", bidi, RES_INT, "1", ""),
    USER_ROW("print_delay", print_delay, RES_INT, "1", ""),
    USER_ROW("all_dev", all_dev, RES_INT, "1", ""),
    {"debug_level", &DEBUG_LEVEL, RES_INT | RES_OCTAL | ENV, 0, "0", nullptr, "DEBUG_LEVEL", nullptr},
    USER_ROW("appl_server", appl_server, RES_STRING, "qshell", ""),
    TEXT_ROW("std_program", std_program, ENV, "", "QVE_STD_PROGRAM"),
    USER_ROW("startprogram", startprogram, RES_STRING, "", ""),
    USER_ROW("startprogram_gui", startprogram_gui, RES_STRING, "", ""),
    USER_ROW("startprogram_inet", startprogram_inet, RES_STRING, "", ""),
    USER_ROW("system_shell", system_shell, RES_STRING, "/bin/sh", ""),
    TEXT_ROW("timeam", timeam, 0, "am", ""),
    TEXT_ROW("timepm", timepm, 0, "pm", ""),
    TEXT_ROW("timezone", timezone, ENV, "Europe/Amsterdam", "KELOTZ"),
    USER_ROW("sens_labeling_enabled", sens_labeling_enabled, RES_INT, "0", ""),
    USER_ROW("sens_non_sens_printing_device", sens_non_sens_printing_device, RES_INT, "0", ""),
    {"hostname", al_hostname, RES_TEXT, sizeof al_hostname, nullptr, nullptr, "", nullptr},
    {"log_mailcmd", &al_log_mailcmd, RES_STRING, 0, nullptr, nullptr, "", nullptr},
    {"log_errorhook", &al_log_errorhook, RES_STRING, 0, nullptr, nullptr, "", nullptr},
    {"use_extra_logging", &al_use_extra_logging, RES_INT, 0, "1", nullptr, "", nullptr},
    {"log_size", &al_log_size, RES_INT, 0, "512", nullptr, "", nullptr},
    USER_ROW("stp_win_def", stp_win_def, RES_INT, "0", ""),
    USER_ROW("def_textg", def_textg, RES_STRING, "", ""),
    USER_ROW("def_textf", def_textf, RES_STRING, "", ""),
    USER_ROW("text_auth", text_auth, RES_STRING, "", ""),
    USER_ROW("roles", roles, RES_STRING, nullptr, ""),
    USER_ROW("stp_old_options", stp_old_options, RES_INT, "0", ""),
    USER_ROW("stp_session_code", stp_session_code, RES_INT, "0", ""),
    {"enable_all_logs", &al_enable_all_logs, RES_INT | ENV, 0, "0", nullptr, "ENABLE_ALL_LOGS", nullptr},
    {"compress_iobuf_size", &al_compress_iobuf_size, RES_INT, 0, "0", nullptr, "", nullptr},
    USER_ROW("toolbar1", toolbar1, RES_INT, "0", ""),
    USER_ROW("toolbar2", toolbar2, RES_INT, "0", ""),
    {"unicode_l2d", &al_unicode_l2d, RES_LONG | ENV, 0, "1", nullptr, "NEWBIDI", nullptr},
    {"hide_format_errors", &al_hide_format_errors, RES_LONG | ENV, 0, nullptr, nullptr, "HIDE_FORMAT_ERRORS", nullptr},
    {"shm_compat_mode", &al_shm_compat_mode, RES_INT, 0, "0", nullptr, "", nullptr},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// Same columns and same closing null row as al_resources, but a separate array, so a walk over one
// does not reach the other's rows.
AlResource al_bootstrap_resources[] = {
    {"kelouser", al_kelouser, RES_TEXT | RES_LITERAL, sizeof al_kelouser, nullptr, nullptr, "", nullptr},
    {"high_ascii_tolerance", &al_high_ascii_tolerance, RES_INT | ENV, 0, "-1", nullptr, "HIGH_ASCII_TOLERANCE",
     nullptr},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

}  // extern "C"
