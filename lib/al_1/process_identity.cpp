// Program name, full program path and process set, fixed once at start-up.
#include "al_1/process_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>

#include "al_1/paths.h"
#ifdef _WIN32
#include "al_1/al_process_win.h"
#endif

namespace {

// Keeps one Identity record for the process and derives it from the start-up name. BaseInit fills
// it on its first call and hands the whole name to BaseProcessSetSet, which can also be called
// alone to replace the process set. The getters return pointers into the record's strings, so a
// text must be copied if it is needed after that string is set again.
constexpr size_t kMaxName = 1023;
constexpr size_t kMaxProcessSet = 127;

struct Identity {
    bool initialised = false;
    std::string progname;
    std::string fullpath;
    std::string processSet;
};

// Built on first use, so it is ready even for a call from another file's static initialiser.
Identity &identity() {
    static Identity id;
    return id;
}

std::string operatingSystemUser() {
#ifdef _WIN32
    if (const char *name = hal_win_user_name(); name != nullptr) return name;
#else
    if (struct passwd *pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
#endif
    const char *logname = std::getenv("LOGNAME");
    return logname != nullptr ? logname : "";
}

std::string hostName() {
    char host[256] = "";
#ifdef _WIN32
    DWORD size = sizeof host;
    if (!GetComputerNameA(host, &size) || host[0] == '\0') return "unknown_host";
#else
    // A host name that is cut may come without a terminator; the zero-filled array and the byte
    // held back supply it.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "unknown_host";
#endif
    return host;
}

}  // namespace

extern "C" void BaseProcessSetSet(const char *name) {
    std::string text = name != nullptr ? name : "";
    size_t open = text.find('<');
    if (open != std::string::npos) {
        // "prog <u@h:7>" gives "u@h:7". The '>' is sought after the mark, so "<a>b@c>" gives
        // "a>b@c", and "<abc>" falls through to the default form.
        size_t mark = text.find_first_of("@:", open + 1);
        size_t close = mark == std::string::npos ? std::string::npos : text.find('>', mark + 1);
        if (close != std::string::npos) {
            identity().processSet = text.substr(open + 1, close - open - 1).substr(0, kMaxProcessSet);
            return;
        }
    }
    std::string user = operatingSystemUser();
    std::string set = user + (user.empty() ? "" : "@") + hostName() + ":" + std::to_string(getpid());
    identity().processSet = set.substr(0, kMaxProcessSet);
}

extern "C" void BaseInit(const char *name) {
    Identity &id = identity();
    if (id.initialised) return;
    std::string whole = name != nullptr ? name : "";
    BaseProcessSetSet(whole.c_str());
    // The process set needed the whole name because its '<' part may follow the first space. From
    // here "/opt/prog <u@h:7>" counts as "/opt/prog", with "prog" as the program name.
    std::string cut = whole.substr(0, whole.find(' '));
#ifdef _WIN32
    // The base name of either separator, cut at '+' and at the first '.' (prog.exe is prog).
    std::string base = cut.substr(cut.find_last_of("/\\") == std::string::npos ? 0 : cut.find_last_of("/\\") + 1);
    id.progname = base.substr(0, base.find_first_of("+.")).substr(0, kMaxName);
    // A drive letter's ':' names no remote host here.
    if (!cut.empty() && cut.find('@') == std::string::npos) id.fullpath = cut.substr(0, kMaxName);
    // Set before the next call, so a BaseInit reached from there returns at once.
    id.initialised = true;
    al_win_base_init();
#else
    id.progname = std::string(al_basename(cut.c_str())).substr(0, kMaxName);
    if (!cut.empty() && cut.find_first_of("@:") == std::string::npos) id.fullpath = cut.substr(0, kMaxName);
    id.initialised = true;
#endif
}

extern "C" const char *BaseProcessSetGet(void) { return identity().processSet.c_str(); }
extern "C" const char *log_get_process_set(void) { return BaseProcessSetGet(); }
extern "C" const char *BasePrognameGet(void) { return identity().progname.c_str(); }
extern "C" const char *log_get_progname(void) { return BasePrognameGet(); }

extern "C" const char *get_program_fullpath(void) {
    return identity().fullpath.empty() ? nullptr : identity().fullpath.c_str();
}

// An empty path clears the entry, and get_program_fullpath then answers null.
extern "C" void set_program_fullpath(const char *path) {
    if (path != nullptr) identity().fullpath = std::string(path).substr(0, kMaxName);
}

extern "C" void set_max_files(void) {}
