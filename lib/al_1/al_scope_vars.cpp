// The values of scope variables. This program records no message context (that belongs to
// an event-filter host), so the message's values read as their defaults.
#include "al_1/al_scope_vars.h"

#include <winsock2.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "al_1/al_format_check.h"
#include "al_1/kfx_errno.h"
#include "al_1/kfx_error_texts.h"
#include "al_1/process_identity.h"
#include "al_1/qve_vars.h"
#include "al_1/user_info.h"
#include "mb/uxs_locale.h"
#include "tz/kelo_time.h"
#include "vers/version.h"

namespace {

// Turns a reference such as "name" or "name:format" into text. al_expand_scope_var splits it at
// the first colon and hands both parts to value_of, a chain of name comparisons that either fills
// in a text or reports the name as unknown. An unknown name alone goes on to getvar, so a name in
// the chain hides a configuration variable spelled the same. The values describe the running
// process, and those of a message are fixed defaults. Nothing is kept here between calls.
constexpr const char *kLevelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};

// The message context's defaults.
constexpr int kNoLevel = 0;
constexpr int kNoErrno = 0;
constexpr int kNoLine = 0;

std::string banner(int selector) {
    // A null or empty component becomes "unknown", so a banner reference does not expand to
    // nothing.
    const char *text = get_version(selector);
    return text != nullptr && *text != '\0' ? text : "unknown";
}

// The version banner's component that a name stands for, or -1.
int banner_selector(const std::string &name) {
    // Selector 0 is a valid entry (portno), so a caller must test the result with >= 0 and not for
    // being nonzero.
    static const struct {
        const char *name;
        int selector;
    } kBanner[] = {{"portset", 100}, {"portno", 0}, {"portdate", 1}, {"machineid", 3}, {"osrel", 4}, {"dbmsrel", 7}};
    for (const auto &entry : kBanner)
        if (name == entry.name) return entry.selector;
    return -1;
}

std::string number(long value) { return std::to_string(value); }

std::string now(const std::string &format, const char *fallback) {
    time_t seconds = time(nullptr);
    // A failed conversion to local time leaves the text empty. "date" and "date:" both arrive with
    // an empty format and take the fallback.
    const struct tm *local = kelo_localtime(&seconds);
    char text[256] = "";
    if (local != nullptr) kelo_strftime(text, sizeof text, format.empty() ? fallback : format.c_str(), local);
    return text;
}

// The level by the format's one conversion: c its first letter, d its number, s its name.
std::string level(const std::string &format, int value) {
    // The value indexes the names unchecked, so it must be 0 to 4; the one caller passes 0, which
    // is DEBUG.
    const char *name = kLevelNames[value];
    char text[128];
    // The reference's own text serves as the printf format, so it is used only once the check has
    // named its conversion, and each case passes an argument of the matching type. "level:%d"
    // gives "0"; with another result the plain name is printed.
    switch (al_format_single_conversion(format.c_str(), "cds")) {
        case 'c':
            std::snprintf(text, sizeof text, format.c_str(), name[0]);
            break;
        case 'd':
            std::snprintf(text, sizeof text, format.c_str(), value);
            break;
        case 's':
            std::snprintf(text, sizeof text, format.c_str(), name);
            break;
        default:
            std::snprintf(text, sizeof text, "%s", name);
    }
    return text;
}

std::string with_text(const char *prefix, int code, const char *text) {
    std::string out = prefix + number(code);
    // Code 0 means no error and gets no text: "kfx_errno 0", but "kfx_errno 5 (...)". A null text
    // leaves the brackets empty.
    if (code != 0) out += std::string(" (") + (text != nullptr ? text : "") + ")";
    return out;
}

// Returns true for a known name even when its value is empty, so that the caller does not go on to
// the configuration variables. Names match exactly, case included, and only date, time and level
// look at the format.
bool value_of(const std::string &name, const std::string &format, std::string &out) {
    // category takes the first three characters, "@@@", and evnum the rest, "0000"; both depend on
    // this layout.
    static const char kEventText[] = "@@@0000";  // the event id 0
    if (name == "win" || name == "winnt" || name == "session" || name == "msg" || name == "data" ||
        name == "stacktrace")
        out.clear();
    else if (name == "prog")
        out = log_get_progname();
    else if (int selector = banner_selector(name); selector >= 0)
        out = banner(selector);
    else if (name == "keyword" || name == "source")
        out = "<Unknown>";
    else if (name == "line")
        out = number(kNoLine);
    else if (name == "level")
        out = level(format, kNoLevel);
    else if (name == "event")
        out = kEventText;
    else if (name == "category")
        out.assign(kEventText, 3);
    else if (name == "evnum")
        out = kEventText + 3;
    else if (name == "date")
        out = now(format, "%y-%m-%d");
    else if (name == "time")
        out = now(format, "%H:%M:%S");
    else if (name == "pid")
        out = number(static_cast<long>(GetCurrentProcessId()));
    else if (name == "user")
        out = user_info.user_name;
    else if (name == "utype")
        out = std::string(1, user_info.usertype);
    else if (name == "lang")
        out = std::string(1, user_info.language);
    else if (name == "tty")
        out = get_tty_name();
    else if (name == "locale" || name == "uxs" || name == "nls") {
        // A std::string must not be built from a null pointer, hence the tests. With both names
        // missing, "locale" gives just "/".
        std::string uxs = locale.name != nullptr ? locale.name : "";
        std::string nls = locale.nls_name != nullptr ? locale.nls_name : "";
        out = name == "uxs" ? uxs : name == "nls" ? nls : uxs + "/" + nls;
    } else if (name == "uid" || name == "euid" || name == "gid" || name == "egid")
        out = "0";
    else if (name == "errno")
        out = number(kNoErrno);
    else if (name == "errnostr")
        out = with_text("Errno ", kNoErrno, strerror(kNoErrno));
    else if (name == "kfxerror")
        out = number(kfx_errno);
    else if (name == "kfxerrstr")
        out = with_text("kfx_errno ", kfx_errno, kfxerrorstr(kfx_errno));
    else if (name == "winerror")
        out = number(static_cast<long>(GetLastError()));
    else if (name == "wsaerror")
        out = number(WSAGetLastError());
    else if (name == "cwd") {
        char directory[MAX_PATH] = "";
        out = GetCurrentDirectoryA(sizeof directory, directory) != 0 ? directory : "";
    } else if (name == "filter" || name == "file" || name == "oldfile")
        out = "${" + name + ": invalid scope}";
    else
        return false;
    return true;
}

}  // namespace

extern "C" void al_expand_scope_var(const char *reference, char *output, int size) {
    if (output == nullptr || size < 1) return;
    std::string name = reference != nullptr ? reference : "";
    std::string format;
    // Only the first colon separates, so "time:%H:%M" gives the name "time" and the format
    // "%H:%M". The format is copied out before resize cuts it off the name.
    if (size_t colon = name.find(':'); colon != std::string::npos) {
        format = name.substr(colon + 1);
        name.resize(colon);
    }
    std::string value;
    if (!value_of(name, format, value)) {
        // The lookup uses the name without its format, so a format on a configuration variable has
        // no effect.
        const char *variable = getvar(name.c_str());
        value = variable != nullptr ? variable : "";
    }
    // The value is an argument and not the format, so percent signs in it come out unchanged.
    std::snprintf(output, static_cast<size_t>(size), "%s", value.c_str());
}
