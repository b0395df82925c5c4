// The variable list read from the qve_vars files, and small environment utilities.
#include "al_1/mal.h"
#include "al_1/qve_vars.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "hal/hal.h"
#ifdef _WIN32
#include "al_1/al_wutil.h"
#endif

extern char **environ;

namespace {

struct VarNode {
    char *name;
    char *value;
    VarNode *next;
};

VarNode *g_vars = nullptr;
VarNode **g_vars_tail = &g_vars;
bool g_vars_read = false;

// The first node of each name, so that reading a file stays linear in its lines.
std::unordered_map<std::string_view, VarNode *> &var_index() {
    static auto *index = new std::unordered_map<std::string_view, VarNode *>();  // lives as long as the nodes
    return *index;
}

constexpr int kLineBuffer = 8192;
// Larger files are not configuration: they are ignored whole.
constexpr off_t kMaxVarFileBytes = 4 * 1024 * 1024;

void ignore_file(const char *path, const char *why) {
    log_mesg(__FILE__, __LINE__, "get_var", 0, "qve_vars file '%s' ignored: %s", path, why);
}

// A qve_vars file names directories that code is loaded from: only a regular file of the
// effective user or root that no one else may write is read. Returns it open, or null.
FILE *open_trusted_var_file(const char *path) {
    struct stat status;
    int fd = HAL_openRegularFile(path, O_RDONLY, &status);
    if (fd < 0) {
        if (errno == EINVAL)
            ignore_file(path, "not a regular file");
        else if (errno != ENOENT && errno != ENOTDIR)
            ignore_file(path, strerror(errno));
        return nullptr;
    }
    const char *why = nullptr;
#ifdef _WIN32
    // Windows keeps owner and rights in the file's access list, which stat does not show.
    if (status.st_size > kMaxVarFileBytes)
#else
    if (status.st_uid != geteuid() && status.st_uid != 0)
        why = "owned by another user";
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = "writable by group or others";
    else if (status.st_size > kMaxVarFileBytes)
#endif
        why = "larger than 4 MiB";
    FILE *file = why == nullptr ? fdopen(fd, "r") : nullptr;
    if (file == nullptr) {
        if (why != nullptr) ignore_file(path, why);
        close(fd);
    }
    return file;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void define_from_line(char *line) {
    if (line[0] == '#') return;
    char *equals = strchr(line, '=');
    if (equals == nullptr) return;
    char *start = line;
    while (is_blank(*start)) ++start;
    char *end = equals;
    while (end > start && is_blank(end[-1])) --end;
    if (end == start) return;
    std::string name(start, end);
    if (getvar(name.c_str()) != nullptr) return;  // the first definition wins
    char *value = equals + 1;
    int room = kLineBuffer - static_cast<int>(value - line);
    std::string raw = value;
    if (ExpandEnvVar(value, room) == nullptr)
        log_mesg(__FILE__, __LINE__, "get_var", 0, "no space to expand '%s'", raw.c_str());
    VarlistAdd(name.c_str(), value);
}

}  // namespace

#ifdef _WIN32
// Windows reads no variable files: a variable is in the environment, or, when the caller
// asks for the registry, under the root's Environment key.
extern "C" const char *getvar(const char *name) { return GetVarFromReg(name, nullptr); }

extern "C" const char *GetVarFromReg(const char *name, void *ask_registry) {
    if (name == nullptr) return nullptr;
    if (ask_registry == nullptr) return getenv(name);
    char value[512];
    if (!al_reg_get_string(al_win_get_qve_name(), "Environment", name, value, sizeof value)) return getenv(name);
    if (const char *known = VarlistGet(name)) return known;
    std::string text = value;
    if (text.rfind("%QVE%\\", 0) == 0) {
        char root[512];
        if (al_reg_get_string(al_win_get_qve_name(), nullptr, "QVE", root, sizeof root)) text = root + text.substr(5);
    } else if (text.rfind("%QVE_U%", 0) == 0) {
        const char *user_root = GetVarFromReg("QVE_U", ask_registry);
        text = std::string(user_root != nullptr ? user_root : "") + text.substr(7);
    }
    VarlistAdd(name, text.c_str());
    return VarlistGet(name);
}
#else
extern "C" const char *getvar(const char *name) {
    if (name == nullptr) return nullptr;
    if (const char *value = getenv(name)) return value;
    if (!g_vars_read) read_qve_vars(nullptr);
    return VarlistGet(name);
}

extern "C" const char *GetVarFromReg(const char *name, void *) { return getvar(name); }
#endif

extern "C" void VarlistAdd(const char *name, const char *value) {
    auto *node = static_cast<VarNode *>(mal_allocater(sizeof(VarNode), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (node == nullptr) return;
    node->name = mal_strsave(name, MAL_DEFAULT | MAL_FREEABLE, 0);
    node->value = mal_strsave(value, MAL_DEFAULT | MAL_FREEABLE, 0);
    if (node->name == nullptr || node->value == nullptr) {
        if (node->name != nullptr) mal_free(node->name);
        if (node->value != nullptr) mal_free(node->value);
        mal_free(node);
        return;
    }
    *g_vars_tail = node;
    g_vars_tail = &node->next;
    var_index().emplace(std::string_view(node->name), node);  // an earlier node of the name stays first
}

extern "C" const char *VarlistGet(const char *name) {
    if (name == nullptr) return nullptr;
    auto found = var_index().find(std::string_view(name));
    return found != var_index().end() ? found->second->value : nullptr;
}

extern "C" void read_var_file(const char *path) {
    FILE *file = open_trusted_var_file(path);
    if (file == nullptr) return;
    char line[kLineBuffer];
    off_t total = 0;
    // At most 8190 characters a line; the rest of a longer line is read as the next one.
    // A file that grows while it is read stops at the size limit.
    while (total <= kMaxVarFileBytes && fgets(line, kLineBuffer - 1, file) != nullptr) {
        size_t length = strlen(line);
        total += static_cast<off_t>(length);
        if (length > 0 && line[length - 1] == '\n') {
            line[--length] = '\0';
            if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
        }
        define_from_line(line);
    }
    fclose(file);
}

extern "C" void read_qve_vars(const char *root) {
    if (g_vars_read) return;
    g_vars_read = true;  // lookups made while reading must not start a second read
    read_var_file("qve_vars");
    std::string installation = root != nullptr ? root : get_qve();
    read_var_file((installation + "/lib/qve_vars").c_str());
    read_var_file("/usr/qve/qve_vars");
}

extern "C" void read_and_put_qve_vars_to_system_env(const char *root) {
    read_qve_vars(root);
    for (VarNode *node = g_vars; node != nullptr; node = node->next) kelo_setenv(node->name, node->value, 0);
}

extern "C" char *ExpandEnvVar(char *text, int room) {
    if (text == nullptr || room <= 0) return nullptr;
    std::string out;
    for (const char *p = text; *p != '\0';) {
        if (p[0] == '$' && p[1] == '{') {
            const char *close = strchr(p + 2, '}');
            if (close != nullptr) {
                std::string name(p + 2, close);
                if (const char *value = getvar(name.c_str())) {
                    out += value;
                    p = close + 1;
                    continue;
                }
                out.append(p, close + 1);
                p = close + 1;
                continue;
            }
        }
        out += *p++;
    }
    if (out.size() >= static_cast<size_t>(room)) return nullptr;
    memcpy(text, out.c_str(), out.size() + 1);
    return text;
}

extern "C" int kelo_setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    size_t size = strlen(name) + strlen(value) + 2;
    auto *entry = static_cast<char *>(
        mal_allocater(static_cast<long>(size), MAL_DEFAULT | MAL_FREEABLE));  // stays in the environment
    if (entry == nullptr) return -1;
    snprintf(entry, size, "%s=%s", name, value);
    return putenv(entry);
}

extern "C" const char *kelo_unsetenv(const char *name) {
    size_t length = strlen(name);
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            for (char **rest = entry; *rest != nullptr; ++rest) rest[0] = rest[1];
            break;
        }
    }
    return name;
}

extern "C" int kelo_putenv(char *string) { return putenv(string); }
