// Setting up the user environment once per process and loading the user's file into
// user_info, with the terminal, working-hours, company and operating-system user checks.
#include "al_1/user_env.h"

#ifndef _WIN32
#include <pwd.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/process_identity.h"
#include "al_1/qve_files.h"
#include "al_1/qve_vars.h"
#include "al_1/resources.h"
#include "al_1/user_info.h"
#include "mb/uxs.h"
#include "tz/kelo_time.h"

namespace {

constexpr int kShortTtyMax = 20;
constexpr int kMaxUnixUsers = 255;
// Highest company number; the range 0 to 999 takes 125 bytes of the compauth bitmap.
constexpr int kMaxCompany = 999;

// done marks that _init_user has been entered; shortTty stays empty until setUpTerminal has run.
struct UserEnvState {
    bool done = false;
    char shortTty[kShortTtyMax + 1] = "";
};

UserEnvState &state() {
    static UserEnvState s;
    return s;
}

// A variable's text cut to max characters, or "" when it is not defined.
std::string textVariable(const char *name, size_t max, bool *defined = nullptr) {
    const char *value = getvar(name);
    if (defined != nullptr) *defined = value != nullptr;
    return value != nullptr ? std::string(value).substr(0, max) : std::string();
}

// The text is read in base 8, so "022" gives 18; text without a leading octal digit gives 0, not
// the fallback.
long octalVariable(const char *name, long fallback) {
    const char *value = getvar(name);
    return value != nullptr ? std::strtol(value, nullptr, 8) : fallback;
}

std::string afterLastSlash(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first three of a trailing run of digits, else the last three characters.
std::string shortTerminalName(const std::string &name) {
    if (name.empty()) return name;
    if (std::isdigit(static_cast<unsigned char>(name.back()))) {
        size_t start = name.size();
        while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
        return name.substr(start, 3);
    }
    return name.size() <= 3 ? name : name.substr(name.size() - 3);
}

// Hands on a copy that is not freed here, since entry is often a temporary that ends with the
// call. When no copy can be made the variable is left unset.
void putEnvironment(const std::string &entry) {
    char *copy = mal_strsave(entry.c_str(), MAL_BASE, 0);
    if (copy != nullptr) kelo_putenv(copy);
}

// A defined T decides the name even when it is empty. Otherwise the first of descriptors 0, 1 and
// 2 that is a terminal gives it, and T is set from the result.
void setUpTerminal(const std::string &t, bool tDefined) {
    std::string longName;
    if (tDefined) {
        longName = afterLastSlash(t);
    } else {
        for (int fd = 0; fd <= 2 && longName.empty(); ++fd) {
            const char *device = ttyname(fd);
            if (device != nullptr) longName = afterLastSlash(device);
        }
        if (!longName.empty()) putEnvironment("T=" + longName);
    }
    set_tty_name(longName.c_str());
    // The short name is made from what get_tty_name returns after the name was set. It has at most
    // three characters, so it fits shortTty.
    std::string shortName = shortTerminalName(get_tty_name());
    std::memcpy(state().shortTty, shortName.c_str(), shortName.size() + 1);
}

// 14:05 becomes 1405, the form in which starttime and endtime are compared; a failed conversion
// counts as midnight.
int currentHhmm() {
    time_t now = time(nullptr);
    struct tm *local = kelo_localtime(&now);
    return local != nullptr ? local->tm_hour * 100 + local->tm_min : 0;
}

// Both ends belong to the working hours. A start later than the end spans midnight: with 2200 to
// 600, 2300 passes and 1200 does not. Equal times allow the whole day.
bool withinWorkingHours(int now) {
    if (user_info.starttime < user_info.endtime) return now >= user_info.starttime && now <= user_info.endtime;
    return now >= user_info.starttime || now <= user_info.endtime;
}

// Text that is too long is cut and the result always ends with a NUL; size must be at least 1.
void copyText(char *out, size_t size, const std::string &text) {
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// 1 when one of the unixuser names is a system user with the process's real user id.
bool processUserListed(const char *list) {
    // strtok_r writes into the text it splits, so it works on a copy and leaves user_info.unixuser
    // whole.
    std::string copy = list;
    int count = 0;
#ifdef _WIN32
    // Windows account names compare without case.
    const char *self = hal_win_user_name();
    if (self == nullptr) return false;
    for (char *save = nullptr, *word = strtok_r(copy.data(), ":;, \t", &save); word != nullptr && count < kMaxUnixUsers;
         word = strtok_r(nullptr, ":;, \t", &save), ++count)
        if (_stricmp(word, self) == 0) return true;
    return false;
#else
    uid_t self = getuid();
    for (char *save = nullptr, *word = strtok_r(copy.data(), ":;, \t", &save); word != nullptr && count < kMaxUnixUsers;
         word = strtok_r(nullptr, ":;, \t", &save), ++count) {
        struct passwd entry {};
        struct passwd *found = nullptr;
        std::vector<char> buffer(16384);
        // User ids are compared, not names, so a listed name matches when it shares the process's
        // id. Names the system does not know are passed over.
        if (getpwnam_r(word, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_uid == self)
            return true;
    }
    return false;
#endif
}

// A list made up of separators only, such as ":; ", counts as not set.
bool unixuserSet() {
    return user_info.unixuser != nullptr && user_info.unixuser[strspn(user_info.unixuser, ":;, \t")] != '\0';
}

// The user file's operating-system users must include the process's own; without a list
// only the full set-up (option 1) refuses the user.
int checkOperatingSystemUser(int result, bool listRequired) {
    if (!unixuserSet()) {
        if (!listRequired) return result;
        log_mesg(__FILE__, __LINE__, "user", 0, "No unixuser defined for Kelo user '%s'", user_info.user_name);
        return INIT_USER_NOT_VALID;
    }
    // A match does not improve the outcome: an earlier terminal or working-hours refusal in result
    // is passed on.
    if (processUserListed(user_info.unixuser)) return result;
#ifdef _WIN32
    const char *self = hal_win_user_name();
#else
    struct passwd *entry = getpwuid(getuid());
    const char *self = entry != nullptr ? entry->pw_name : nullptr;
#endif
    log_mesg(__FILE__, __LINE__, "user", 0, "Operating system user '%s' may not act as Kelo user '%s'",
             self != nullptr ? self : "?", user_info.user_name);
    return INIT_USER_NOT_VALID;
}

// Needs the configured languages and the user's datalang, so it runs after read_data_langs and
// read_user_info. An empty datalang, or no configured languages, is no error.
int selectUserDataLanguage() {
    if (user_info.datalang[0] == '\0' || !data_langs_configured()) return INIT_USER_OK;
    char normalised[6];
    normalise_data_lang(user_info.datalang, normalised);
    // The normalised form is stored even when selecting the language then fails.
    std::memcpy(user_info.datalang, normalised, sizeof normalised);
    if (set_current_data_lang(normalised) != 0) {
        log_mesg(__FILE__, __LINE__, "user", 0, "data language [%s] not found or not fully available", normalised);
        return INIT_USER_ERROR;
    }
    return INIT_USER_OK;
}

}  // namespace

extern "C" const char *get_short_tty_name(void) { return state().shortTty; }

// Only the presence of the variable counts; read_user_info likewise lets an empty value replace
// the package combination.
extern "C" int IsPackageCombinationRedefined(void) { return getvar("PACKAGE_COMB") != nullptr ? 1 : 0; }

extern "C" const char *alGetPacComb(void) { return user_info.pacc; }

// Each company has one bit in compauth: company 10 is bit 2 of byte 1. User type 'S' is accepted
// before the range check, so for it any number passes.
extern "C" int compnr_change_allowed(int company) {
    if (user_info.usertype == 'S') return 1;
    if (company < 0 || company > kMaxCompany) return 0;
    return (user_info.compauth[company / 8] >> (company % 8)) & 1;
}

// With dateformat "DDMMYY" and separator '-' the results are "DDMMYYYY", "DD-MM-YY" and
// "DD-MM-YYYY". Without a separator the last two have none.
extern "C" void set_formatted_date(void) {
    const char *f = user_info.dateformat;
    std::string longPattern, withSeparators, longWithSeparators;
    // Testing the first letter of a pair before the second keeps the loop from reading behind the
    // terminating NUL; an incomplete pair ends the pattern.
    for (int pair = 0; pair < 3 && f[2 * pair] != '\0' && f[2 * pair + 1] != '\0'; ++pair) {
        std::string letters(f + 2 * pair, 2);
        std::string longLetters = letters == "YY" ? "YYYY" : letters;
        if (pair > 0 && user_info.datesep != '\0') {
            withSeparators += user_info.datesep;
            longWithSeparators += user_info.datesep;
        }
        longPattern += longLetters;
        withSeparators += letters;
        longWithSeparators += longLetters;
    }
    copyText(user_info.date_long, sizeof user_info.date_long, longPattern);
    copyText(user_info.date_sep, sizeof user_info.date_sep, withSeparators);
    copyText(user_info.date_long_sep, sizeof user_info.date_long_sep, longWithSeparators);
}

extern "C" int read_user_info(const char *name) {
    // Stored before any check, because the messages of checkOperatingSystemUser quote this name
    // even when no user file was found.
    copyText(user_info.user_name, sizeof user_info.user_name, name != nullptr ? name : "");
    const char *program = log_get_progname();
    if (program == nullptr || *program == '\0') {
        log_mesg(__FILE__, __LINE__, "user", 0, "Program error: progname unknown");
        return INIT_USER_ERROR;
    }
    std::string user = user_info.user_name;
    std::string file;
    std::string last;
    // A name that is no plain file name never reaches the file system.
    if (!user.empty() && user.find('/') == std::string::npos && user != "." && user != "..") {
        // For user "anna" this tries "lib/user/u/uanna", then "lib/user/uanna"; the first that
        // opens is taken.
        for (const char *pattern : {"lib/user/u/u", "lib/user/u"}) {
            std::string candidate = pattern + user;
            Stream *probe = open_qve_file("%s", candidate.c_str());
            // Fetched right after the open, since the next attempt replaces the last expanded
            // name.
            const char *tried = get_last_exploded_fname_ptr();
            last = tried != nullptr && *tried != '\0' ? tried : candidate;
            if (probe != nullptr) {
                // The stream only proves that the file exists; al_loadres gets the name, not the
                // stream.
                sclose(probe);
                file = candidate;
                break;
            }
        }
    } else {
        // Nothing was searched for such a name, but the message below still needs a location to
        // show.
        last = "lib/user/u/u" + user;
    }
    if (file.empty()) {
        log_mesg(__FILE__, __LINE__, "user", 0, "User file for user '%s' does not exist. Last searched location '%s'",
                 user.c_str(), last.c_str());
        return INIT_USER_NOT_VALID;
    }
    al_loadres(file.c_str());
    // Runs after the load because it builds the patterns from dateformat and datesep in user_info.
    set_formatted_date();
    kelo_timezone_set(user_info.timezone);
    // The terminal is the one of this process, so setUpTerminal must have run before.
    copyText(user_info.terminal, sizeof user_info.terminal, get_short_tty_name());
    // User type 'S' is free of both checks. For others the terminal is checked before the hours,
    // and a refusal returns before PACKAGE_COMB and QVE_COMPNR are applied.
    if (user_info.usertype != 'S') {
        if (user_info.termauth == 0) return INIT_USER_TERMINAL;
        if (!withinWorkingHours(currentHhmm())) return INIT_USER_HOURS;
    }
    clear_datecurr_info();
    bool redefined = false;
    std::string package = textVariable("PACKAGE_COMB", 8, &redefined);
    if (redefined) copyText(user_info.pacc, sizeof user_info.pacc, package);
    if (const char *company = getvar("QVE_COMPNR")) {
        int number = std::atoi(company);
        // The range check also makes the conversion to short below lossless.
        if (number < 0 || number > kMaxCompany) {
            log_mesg(__FILE__, __LINE__, "user", 0, "Invalid QVE_COMPNR = %d", number);
            return INIT_USER_ERROR;
        }
        user_info.compnr = static_cast<short>(number);
    }
    return INIT_USER_OK;
}

extern "C" int _init_user(int options) {
    UserEnvState &s = state();
    if (s.done) return INIT_USER_OK;
    // Set before the work starts, so the set-up is not repeated even after a failure: later calls
    // return INIT_USER_OK whatever the first one returned.
    s.done = true;
    long bmask = octalVariable("BMASK", 06);
    long absolute = octalVariable("USE_BMASK_AS_ABSOLUTE", 0);
    bool tDefined = false;
    std::string t = textVariable("T", 20, &tDefined);
    bool cwdDefined = false;
    std::string cwd = textVariable("GETCWD", 255, &cwdDefined);

    setUpTerminal(t, tDefined);
    if (cwdDefined && chdir(cwd.c_str()) != 0)
        log_mesg(__FILE__, __LINE__, "user", LOG_WITH_ERRNO, "Cannot change to GETCWD directory '%s'", cwd.c_str());
    // With USE_BMASK_AS_ABSOLUTE the mask is BMASK alone. Otherwise it only adds to the inherited
    // mask: 022 with BMASK 007 gives 027, and read and write for others are always removed.
    if (absolute != 0) {
        umask(static_cast<mode_t>(bmask));
    } else {
        // umask tells the old mask only while setting a new one, so it is zeroed for a moment and
        // set again at once.
        mode_t current = umask(0);
        umask(static_cast<mode_t>(current | bmask | 06));
    }
    putEnvironment(std::string("USERNAME=") + get_os_user_name());
    putEnvironment(std::string("LOGNAME=") + get_os_user_name());
    al_load_default_res();
    // A value already present in the environment is kept.
    if (getvar("KELO_SCM_GRP") == nullptr) putEnvironment(std::string("KELO_SCM_GRP=") + get_kelo_user_name());

    int result;
    if (options & INIT_USER_DATA_LANGS) {
        if (read_data_langs() != 0) return INIT_USER_ERROR;
        result = read_user_info(get_kelo_user_name());
        // A language failure outranks the outcome of read_user_info, which is looked at only
        // further down.
        if (selectUserDataLanguage() != INIT_USER_OK) return INIT_USER_ERROR;
    } else {
        result = read_user_info(get_kelo_user_name());
    }
    // Checked for each kind of start, also when this call did not read the languages itself.
    if (data_langs_configured() && UxsGetMode() != UXS_MODE_UTFT) {
        log_mesg(__FILE__, __LINE__, "user", 0, "Using multiple data languages requires Unicode mode");
        return INIT_USER_ERROR;
    }
    if (options & INIT_USER_STOP) {
        // Only an accepted user is checked here, and a missing unixuser list is no obstacle,
        // unlike in the full set-up at the end.
        if (result == INIT_USER_OK) result = checkOperatingSystemUser(result, false);
        if (result == INIT_USER_NOT_VALID)
            log_mesg(__FILE__, __LINE__, "user", 0, "Current user is not a valid Kelo user.\n");
        // Callers with INIT_USER_STOP end here, without USER being set or read_datecurr_info being
        // called.
        return result;
    }
    if (options & INIT_USER_SET_USER) putEnvironment(std::string("USER=") + get_kelo_user_name());
    read_datecurr_info();
    return checkOperatingSystemUser(result, true);
}

// Of the three entry points, only the shell one goes through to the end and therefore demands a
// unixuser list; the server one does not load data languages.
extern "C" int init_user(void) { return _init_user(INIT_USER_DATA_LANGS | INIT_USER_STOP); }
extern "C" int init_qshell_user(void) { return _init_user(INIT_USER_DATA_LANGS | INIT_USER_SET_USER); }
extern "C" int init_server_user(void) { return _init_user(INIT_USER_STOP); }
