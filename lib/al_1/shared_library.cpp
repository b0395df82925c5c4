// Library loading over dlopen. On this platform a library file only needs to be a readable
// regular file that holds every segment its headers name, dlopen is only ever given an
// absolute path, and neither the working directory nor a built-in system directory is
// searched: only the configured directories count.
#include "al_1/shared_library.h"

#ifdef _WIN32
#include "al_1/pe_header.h"
#include "al_1/shared_library_win.h"
#else
#include <dlfcn.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/debug_level.h"
#ifndef _WIN32
#include "al_1/elf_extents.h"
#endif
#include "al_1/stream.h"
#include "al_1/log.h"
#include "al_1/paths.h"
#include "al_1/log_suppression.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "hal/hal.h"

namespace {

// Searched before all other directories; set by sli_1st_libpath.
std::string g_first_path;
// Searched after all other directories; grown by sli_addlibpath.
std::string g_added_path;
bool g_path_exported = false;

constexpr char kCategory[] = "shl";

#ifdef _WIN32
// Windows lists folders with ';' and finds libraries' dependencies along PATH.
constexpr char kListSeparator = ';';
constexpr char kLibraryPathVariable[] = "PATH";
constexpr char kSharedSuffix[] = "dll";
constexpr char kSharedPrefix[] = "";
#else
constexpr char kListSeparator = ':';
constexpr char kLibraryPathVariable[] = "LD_LIBRARY_PATH";
constexpr char kSharedSuffix[] = "so";
constexpr char kSharedPrefix[] = "lib";
#endif

// The failure of the last load that the loader was not asked to make.
std::string g_refusal;

// Reading the text also forgets it: a refusal is swapped out, and dlerror reports an error only
// once. A caller that needs the text twice has to keep it. The refusal comes first because dlopen
// was not called then and dlerror knows nothing of it.
std::string loader_error() {
    if (!g_refusal.empty()) {
        std::string text;
        text.swap(g_refusal);
        return text;
    }
    const char *text = dlerror();
    return text != nullptr ? text : "";
}

bool non_empty(const char *text) { return text != nullptr && *text != '\0'; }

// Leaves 1000 bytes of room for what is put in front, so a path of 3096 characters or more is
// returned unchanged, as is one that cannot be converted.
std::string absolute(const std::string &path) {
    char out[4096];
    if (path.size() + 1000 >= sizeof out || make_absolute_path(path.c_str(), out) != 0) return path;
    return out;
}

// Adds the separator only between two non-empty parts, so joining never creates an empty element.
void append_directories(std::string &list, const std::string &directories) {
    if (directories.empty()) return;
    if (!list.empty()) list += kListSeparator;
    list += directories;
}

// LD_LIBRARY_PATH for the processes this one starts, with the library directory in front.
void export_library_directory(const std::string &directory) {
    // Done once per process. With directory "/opt/shlib", a current value "/a" becomes
    // "/opt/shlib:/a", while "/a:/opt/shlib" already contains it and is kept.
    if (g_path_exported || directory.empty()) return;
    g_path_exported = true;
    const char *current = getvar(kLibraryPathVariable);
    std::string value;
    if (!non_empty(current))
        value = directory;
    else if (strstr(current, directory.c_str()) != nullptr)
        value = current;
    else
        value = directory + kListSeparator + current;
    kelo_setenv(kLibraryPathVariable, value.c_str(), 1);
}

// The result may be a list: with both variables set and different it is QVE_SHLIB, the separator,
// then QVE_LIB_PATH. With one set it is that one, with none the shlib folder under the root, and
// it is empty when there is no root either.
std::string library_directory() {
    const char *a = getvar("QVE_LIB_PATH");
    const char *b = getvar("QVE_SHLIB");
    if (non_empty(b)) {
        if (!non_empty(a)) return b;
        return strcmp(a, b) == 0 ? std::string(a) : std::string(b) + kListSeparator + a;
    }
    if (non_empty(a)) return a;
    const char *root = get_qve();
    return non_empty(root) ? std::string(root) + "/shlib" : std::string();
}

// Lets a program find the libraries installed beside it: /opt/x/bin/prog adds /opt/x/bin/../shlib.
// Nothing is added when the program's path is unknown or does not exist.
void add_program_directory(std::string &list, const char *file) {
    const char *program = get_program_fullpath();
    if (program == nullptr || access(program, F_OK) != 0) return;
    char directory[1024];
    al_dirname(program, directory, sizeof directory);
    std::string dir = directory;
    if (!PathIsAbsolute(directory)) {
        dir = absolute(directory);
        file_trace(FILE_TRACE_NAMES, "Converted %s to absolute path %s\n", directory, dir.c_str());
    }
    std::string shlib = dir + "/../shlib";
    file_trace(FILE_TRACE_NAMES, "SearchAndLoad(%s), try program path: %s\n", file, shlib.c_str());
    if (list.find(shlib) != std::string::npos) return;
    append_directories(list, shlib);
    file_trace(FILE_TRACE_NAMES, "SearchAndLoad(%s), added path: %s\n", file, shlib.c_str());
}

// Builds the list in search order. In environment mode it is the first path, the process's own
// library path variable and the added path. Otherwise the program's shlib folder and the library
// directory come between the first path and the variable.
std::string search_path(const char *file, int mode) {
    std::string list = g_first_path;
    if (mode == SLI_MODE_ENVIRONMENT) {
        const char *env = getenv(kLibraryPathVariable);
        if (non_empty(env)) append_directories(list, env);
        append_directories(list, g_added_path);
        return list;
    }
    std::string directory = library_directory();
    export_library_directory(directory);
    add_program_directory(list, file);
    const char *ld = getvar(kLibraryPathVariable);
    // When the variable already begins with the library directory, only the variable is added, so
    // that directory is not searched twice: "/opt/shlib:/b" goes in once as it is. In the other
    // cases the library directory goes ahead of the variable.
    if (ld == nullptr)
        append_directories(list, directory);
    else if (!directory.empty() && strncmp(ld, directory.c_str(), directory.size()) == 0)
        append_directories(list, ld);
    else {
        append_directories(list, directory);
        append_directories(list, ld);
    }
    append_directories(list, g_added_path);
    return list;
}

// A readable regular file: a FIFO or device in a library's place would hang the loader.
bool loadable_file(const std::string &path) {
    // The descriptor only serves the check and is closed at once. Only EINVAL is logged; a missing
    // file is the normal case while the search goes through the directories.
    int fd = HAL_openRegularFile(path.c_str(), O_RDONLY, nullptr);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno == EINVAL)
        log_mesg(__FILE__, __LINE__, kCategory, 0, "'%s' is not a regular file; not loaded\n", path.c_str());
    return false;
}

#ifdef _WIN32
// A library built for another processor is passed over, so that it hides no right one later
// in the path.
bool own_machine(const std::string &path) {
    int type = pe_machine_type(path.c_str());
    if (type == pe_own_machine_type()) return true;
    file_trace(FILE_TRACE_NAMES, "Skipped '%s', because its type (%s) differs from current binary's type (%s)\n",
               path.c_str(), pe_machine_name(type), pe_machine_name(pe_own_machine_type()));
    return false;
}
#else
// No check by processor here, so the first loadable file in the path ends the search whatever it
// was built for.
bool own_machine(const std::string &) { return true; }
#endif

// The old refusal is cleared first so that it is not reported for this load. RTLD_NOW makes
// unresolved functions fail here and not at their first call; RTLD_GLOBAL offers the library's
// symbols to libraries loaded later.
void *open_absolute(const std::string &path) {
    std::string full = absolute(path);
    g_refusal.clear();
#ifndef _WIN32
    // Checked before dlopen because touching a mapped page beyond the end of a truncated file
    // kills the process with a bus error, whereas a refusal is an ordinary failure.
    if (!elf_segments_within_file(full.c_str())) {
        g_refusal = full + ": file too short";
        return nullptr;
    }
#endif
    return dlopen(full.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

// 0 when loaded or when no file was found (handle stays null), -1 when a found file did not load.
int search_and_load(const std::string &file, const std::string &member, void **handle, int mode) {
    *handle = nullptr;
    std::string found_path;
    // A name with a slash is used as a path and the directories are not searched.
    if (file.find('/') != std::string::npos) {
        if (loadable_file(file)) found_path = file;
    } else {
        std::string list = search_path(file.c_str(), mode);
        file_trace(FILE_TRACE_NAMES, "SearchAndLoad(%s), searching with path '%s'\n", file.c_str(), list.c_str());
        if (!member.empty()) file_trace(FILE_TRACE_NAMES, "\tmember name '%s' specified\n", member.c_str());
        size_t begin = 0;
        // After the last element begin is set past the end of the list, which stops the loop.
        // Empty elements are skipped and do not stand for the working directory: "/a::/b" tries
        // only /a and /b.
        while (found_path.empty() && begin <= list.size()) {
            size_t end = list.find(kListSeparator, begin);
            std::string directory = list.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            begin = end == std::string::npos ? list.size() + 1 : end + 1;
            if (directory.empty()) continue;
            std::string path = directory + "/" + file;
            // The first match ends the search. If that file then fails to load, later directories
            // are not tried.
            if (loadable_file(path) && own_machine(path)) found_path = path;
        }
    }
    // Nothing is logged here and the result is 0 with a null handle, so the caller can try another
    // file name or report the failure itself.
    if (found_path.empty()) {
        file_trace(FILE_TRACE_NAMES, "SearchAndLoad(%s) %s\n", file.c_str(), "FAILED");
        return 0;
    }
    // Cleared so that the value traced below does not stem from the failed opens of the search.
    errno = 0;
    *handle = open_absolute(found_path);
    file_trace(FILE_TRACE_NAMES, "SearchAndLoad(%s) (errno=%d)\n", file.c_str(), errno);
    file_trace(FILE_TRACE_NAMES, "SearchAndLoad(%s) %s\n", file.c_str(), *handle != nullptr ? "OK" : "FAILED");
    if (*handle != nullptr) return 0;
    log_mesg(__FILE__, __LINE__, kCategory, 0, "Load of shared library failed '%s';\n%s\n", found_path.c_str(),
             loader_error().c_str());
    return -1;
}

// "abc" with suffix "so" gives "libabc.so", or "abc.so" with SLI_NO_LIB_PREFIX. On Windows the
// prefix is empty, so both give the same name.
std::string file_name(const std::string &library, unsigned flags, const char *suffix) {
    return (flags & SLI_NO_LIB_PREFIX) ? library + "." + suffix : kSharedPrefix + library + "." + suffix;
}

// Suppresses log messages for one call.
class QuietLog {
public:
    // Constructor and destructor form a pair, so messages come back on every way out of the scope.
    // Copying is deleted because a copy would enable them a second time.
    QuietLog() { al_disable_log_mesg(); }
    ~QuietLog() { al_enable_log_mesg(); }
    QuietLog(const QuietLog &) = delete;
    QuietLog &operator=(const QuietLog &) = delete;
};

// The first dlerror call drops an older error, so that the logged text belongs to this lookup. A
// null handle is not passed on, since dlsym may take it as a request to search the whole process.
// A symbol whose address is null counts as a failure.
void *symbol(void *handle, const char *name, const char *failure) {
    dlerror();
    void *address = handle != nullptr && name != nullptr ? dlsym(handle, name) : nullptr;
    if (address == nullptr)
        log_mesg(__FILE__, __LINE__, kCategory, 0, failure, name != nullptr ? name : "NULL", loader_error().c_str());
    return address;
}

}  // namespace

// A non-empty value of the variable replaces the name altogether: if that library does not load,
// the name is not tried. The mode decides whether the variable is read with getenv or getvar, and
// also which search path is used.
extern "C" void *sli_load(const char *name, const char *variable, unsigned flags, int mode) {
    const char *value = nullptr;
    if (non_empty(variable)) value = mode == SLI_MODE_ENVIRONMENT ? getenv(variable) : getvar(variable);
    void *handle = nullptr;
    // Names the variable's value if there is one, else the variable itself, else "-", so the
    // message shows which setting led to the failure.
    auto fail = [&]() -> void * {
        std::string error = loader_error();
        log_mesg(__FILE__, __LINE__, kCategory, 0, "Load of shared library failed '%s','%s';\n%s\n",
                 name != nullptr ? name : "NULL",
                 non_empty(value)      ? value
                 : non_empty(variable) ? variable
                                       : "-",
                 error.c_str());
        return nullptr;
    };
    if (non_empty(value)) {
        std::string text = value;
        if (text.find('/') != std::string::npos) {
            search_and_load(text, "", &handle, mode);
        } else {
            // "foo!bar" means library "foo" with member "bar". Without "!" the position is npos
            // and the whole text is the library. The member only appears in the trace.
            size_t bang = text.find('!');
            std::string library = text.substr(0, bang);
            std::string member = bang == std::string::npos ? std::string() : text.substr(bang + 1);
            search_and_load(file_name(library, flags, kSharedSuffix), member, &handle, mode);
        }
        return handle != nullptr ? handle : fail();
    }
    if (!non_empty(name)) return fail();
    errno = 0;
    std::string given = name;
    // Only a name with a slash is tried as it stands. The search below takes only names without
    // one, so a given name goes through at most one of the two.
    if ((flags & SLI_TRY_NAME) && given.find('/') != std::string::npos && access(name, R_OK) == 0) {
        handle = open_absolute(given);
        file_trace(FILE_TRACE_NAMES, "sli_load(%s) (errno=%d)\n", name, handle != nullptr ? 0 : errno);
        if (handle == nullptr)
            log_mesg(__FILE__, __LINE__, kCategory, 0, "Load of shared library failed '%s';\n%s\n", name,
                     loader_error().c_str());
    }
    if (handle == nullptr && (flags & SLI_SEARCH) && given.find('/') == std::string::npos) {
        size_t bang = given.find('!');
        std::string library = given.substr(0, bang);
        std::string member = bang == std::string::npos ? std::string() : given.substr(bang + 1);
        int result = search_and_load(file_name(library, flags, kSharedSuffix), member, &handle, mode);
        // The ".a" file is tried only when no ".so" was found. A result of -1 means that one was
        // found but did not load, and an archive must not hide that.
        if (result == 0 && handle == nullptr) search_and_load(file_name(library, flags, "a"), member, &handle, mode);
    }
    return handle != nullptr ? handle : fail();
}

extern "C" void *sli_open(const char *name, const char *variable) { return sli_load(name, variable, SLI_SEARCH, 0); }

// For libraries that may be absent: the same search as sli_open, but a failure shows only in the
// null result.
extern "C" void *sli_access(const char *name, const char *variable) {
    QuietLog quiet;
    return sli_open(name, variable);
}

extern "C" void *sli_fun_sym(void *handle, const char *name) {
    return symbol(handle, name, "Load of function symbol failed '%s';\n%s\n");
}

extern "C" void *sli_data_sym(void *handle, const char *name) {
    return symbol(handle, name, "Load of symbol failed '%s';\n%s\n");
}

extern "C" void *sli_sym(void *handle, const char *name) { return sli_data_sym(handle, name); }

extern "C" void *sli_trysym(void *handle, const char *name) {
    QuietLog quiet;
    return sli_sym(handle, name);
}

extern "C" int sli_close(void *handle) { return handle != nullptr ? dlclose(handle) : 0; }

// Returns 0 on success, else the size needed, with out untouched. The check comes before the
// shortening, so it asks for the length of the full file name although the result is never longer.
// "/opt/libfoo.bar.so" gives "foo_bar" and needs a size of at least 14.
extern "C" size_t sli_construct_lib_name(const char *name, char *out, size_t size) {
    const char *slash = strrchr(name, '/');
    std::string base = slash != nullptr ? slash + 1 : name;
    if (base.size() >= size) return base.size() + 1;
    if (base.compare(0, 3, "lib") == 0) base.erase(0, 3);
    // Cuts from the release number to the end, suffix included: "db6.1.so" becomes "db". "6.2" is
    // looked for only when "6.1" does not occur.
    for (const char *release : {"6.1", "6.2"}) {
        size_t at = base.find(release);
        if (at != std::string::npos) {
            base.resize(at);
            break;
        }
    }
    for (const char *suffix : {".so", ".a"}) {
        size_t length = strlen(suffix);
        if (base.size() >= length && base.compare(base.size() - length, length, suffix) == 0)
            base.resize(base.size() - length);
    }
    // The result becomes part of a function name in sli_get_version_fun_sym, where a dot is not
    // possible.
    for (char &c : base)
        if (c == '.') c = '_';
    memcpy(out, base.c_str(), base.size() + 1);
    return 0;
}

// For "libfoo.so" it looks for get_libfoo_version first and then for get_version. The specific
// name has priority because dlsym also looks through a library's dependencies, where the general
// name may belong to another library.
extern "C" void *sli_get_version_fun_sym(void *handle, const char *name) {
    QuietLog quiet;
    char bare[1024];
    if (name == nullptr || sli_construct_lib_name(name, bare, sizeof bare) != 0) return nullptr;
    std::string own_name = std::string("get_lib") + bare + "_version";
    void *address = sli_sym(handle, own_name.c_str());
    return address != nullptr ? address : sli_sym(handle, "get_version");
}

// Replaces the earlier value; null or empty text removes it and is returned as given. Otherwise
// the result points into the stored string and holds only until the next call.
extern "C" const char *sli_1st_libpath(const char *directories) {
    if (!non_empty(directories)) {
        g_first_path.clear();
        return directories;
    }
    g_first_path = directories;
    return g_first_path.c_str();
}

// Adds to what earlier calls gave, without looking for duplicates. The returned pointer is the
// whole list and may become invalid with the next call.
extern "C" const char *sli_addlibpath(const char *directories) {
    if (directories == nullptr) return nullptr;
    append_directories(g_added_path, directories);
    return g_added_path.c_str();
}

// Puts the directories in front of the current value: "/new" before "/a" gives "/new:/a". On Linux
// the system loader reads this variable only at program start, so the change reaches child
// processes and the searches made here.
extern "C" int sli_addenvpath(const char *directories) {
    if (!non_empty(directories)) return 0;
    const char *current = getenv(kLibraryPathVariable);
    std::string value =
        non_empty(current) ? std::string(directories) + kListSeparator + current : std::string(directories);
    return kelo_setenv(kLibraryPathVariable, value.c_str(), 1);
}
