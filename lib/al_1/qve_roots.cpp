// Roots of the installation, cached per slot on first use and kept for the process.
#include "al_1/mal.h"
#include "al_1/qve_roots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_vars.h"
#include "al_1/stream.h"
#ifdef _WIN32
#include "al_1/al_wutil.h"
#endif

namespace {

// Finds the directories that installation file names are built on and remembers them. Two slots
// each hold a root and a temporary directory, filled on first request through getvar and the
// fallbacks; set_qve and set_qve_tmp reach slot 0 only. replace_slot owns the stored copies and
// frees the old one, so a pointer returned earlier dies with it. Looking up the root can read the
// variable files, which themselves ask for the root.
char *g_root[2];
char *g_tmp[2];
const char *g_remote_root = nullptr;
int g_ignore_local = 0;
int g_release = 62;
char g_release_text[16];

void replace_slot(char *&slot, const char *value) {
    // Copied before the old text is freed, since value may be that very text; a failed allocation
    // keeps the old value.
    char *copy = mal_strsave(value, MAL_DEFAULT | MAL_FREEABLE, 0);
    if (copy == nullptr) return;
    if (slot != nullptr) mal_free(slot);
    slot = copy;
}

bool file_exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

extern "C" const char *get_qve(void) { return get_qve_ex(0); }

#ifdef _WIN32
// The root directory has no built-in default on Windows, and its separators become '/'.
extern "C" const char *get_qve_ex(int flags) {
    char *&slot = g_root[flags & 1];
    if (slot != nullptr) return slot;
    const char *value = al_win_get_qve();
    if (flags & 2) return value;
    std::string root = value;
    // Done before the strip below, so a closing backslash goes as well: "C:\qve\" becomes
    // "C:/qve".
    al_win_to_slashes(root.data());
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    replace_slot(slot, root.c_str());
    return slot;
}
#else
extern "C" const char *get_qve_ex(int flags) {
    char *&slot = g_root[flags & 1];
    // A known root is returned whatever bit 1 says. The bit matters while the slot is empty, and
    // its answer is not stored.
    if (slot != nullptr) return slot;
    if (flags & 2) {
        const char *env = getenv("QVE");
        return env != nullptr ? env : "/usr/qve";
    }
    // Without QVE in the environment this may read the variable files, and read_qve_vars calls
    // get_qve. That inner call finds the reading already marked as begun, so the recursion ends
    // and slot 0 is filled there.
    const char *value = getvar("QVE");
    // Reading the variable files may have asked for the root already.
    if (slot != nullptr) return slot;
    std::string root = value != nullptr ? value : "/usr/qve";
    // The size test keeps a root of "/" whole.
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    replace_slot(slot, root.c_str());
    return slot;
}
#endif

extern "C" const char *get_qve_if_known(void) { return g_root[0]; }

extern "C" void set_qve(const char *path) {
    if (path != nullptr && *path != '\0') replace_slot(g_root[0], path);
}

extern "C" const char *get_qve_tmp(void) { return get_qve_tmp_ex(0); }

// Tries QVE_TMP, then tmp under the root, then /usr/tmp. If none passes, the slot stays empty and
// the next call tries and logs again.
extern "C" const char *get_qve_tmp_ex(int flags) {
    int slot = flags & 1;
    if (g_tmp[slot] != nullptr) return g_tmp[slot];
    if (const char *tmp = getvar("QVE_TMP")) {
        if (const char *chosen = try_qve_tmp(tmp, slot, "%s: not accessible/writable; defaulting to $QVE/tmp"))
            return chosen;
    }
    std::string under_root = std::string(get_qve_ex(flags)) + "/tmp";
    if (const char *chosen =
            try_qve_tmp(under_root.c_str(), slot, "%s: not accessible/writable; defaulting to /usr/tmp"))
        return chosen;
    return try_qve_tmp("/usr/tmp", slot, "%s: not accessible/writable");
}

extern "C" void set_qve_tmp(const char *path) {
    if (path != nullptr && *path != '\0') replace_slot(g_tmp[0], path);
}

// The warning is also the log format and takes path for its "%s". With a null warning the access
// test is skipped and path is stored unchecked.
extern "C" const char *try_qve_tmp(const char *path, int slot, const char *warning) {
    if (path == nullptr) return nullptr;
    if (warning != nullptr && stream_access(path, R_OK | W_OK) != 0) {
        log_mesg(__FILE__, __LINE__, "try_qve_tmp", LOG_DEST_FILE | LOG_WARNING, warning, path);
        return nullptr;
    }
    char *&cell = g_tmp[slot != 0 ? 1 : 0];
    replace_slot(cell, path);
#ifdef _WIN32
    al_win_to_slashes(cell);
#endif
    return cell;
}

extern "C" const char *try_qve_tmp_ex(const char *path, int slot, const char *warning, int) {
    return try_qve_tmp(path, slot, warning);
}

extern "C" const char *set_qve_rem(const char *root) {
    g_remote_root = root;
    return root;
}

// QVE_REM is looked up on each call, not cached, so set_qve_rem(nullptr) brings it back into use.
extern "C" const char *get_qve_rem(void) {
    if (g_remote_root != nullptr) return g_remote_root;
    const char *value = getvar("QVE_REM");
    return value != nullptr && *value != '\0' ? value : nullptr;
}

extern "C" int set_ignore_local_qve_files_flag(int flag) {
    int previous = g_ignore_local;
    g_ignore_local = flag;
    return previous;
}

extern "C" int get_ignore_local_qve_files_flag(void) { return g_ignore_local; }

extern "C" void set_release(int number) { g_release = number; }

extern "C" const char *get_release(void) {
    // 62 gives 6 and 2; higher digits are dropped, so 162 gives "6.2" too.
    snprintf(g_release_text, sizeof g_release_text, "%1d.%1d", g_release / 10 % 10, g_release % 10);
    return g_release_text;
}

extern "C" int expand_kelo_prog(const char *program, char *out, size_t size) {
    if (size == 0) return 0;
    out[0] = '\0';
    std::string release = get_release();
    const char *bin = getvar("QVE_BIN");
    std::string path;
    if (bin != nullptr && *bin != '\0') path = std::string(bin) + "/" + program + release;
    // A file missing from QVE_BIN is sought under the root: program "x" at release 62 becomes
    // "<root>/bin/x6.2".
    if (path.empty() || !file_exists(path)) path = std::string(get_qve()) + "/bin/" + program + release;
    // A path that does not fit is not cut: a shorter one could name another file.
    if (path.size() >= size) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    // out keeps the path even when the file is missing and 0 is returned, so a caller can still
    // name it in a message.
    return file_exists(path) ? 1 : 0;
}
