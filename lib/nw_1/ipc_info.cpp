// The driver list lib/ipc_info: logical server names to protocol and program, read once.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/stream.h"
#include "al_1/stream_seams.h"
#include "nw_1/config_lines.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_names.h"

namespace {

// Turns a logical server name into an ipc_server_info. get_server_info hands names with a '!' to
// parse_remote_name and the rest to lookup, which scans the driver list line by line and fills the
// caller's record from the first usable match. The list text is read from disk once and shared by
// later lookups until ipc_forget_driver_list drops it. ComboStarted decides whether in-process
// entries may still be chosen.
constexpr size_t kMaxFields = 7;
constexpr int kTraceLibraries = 0x20;

// An optional tells a list not read yet from one that was read and is empty.
std::optional<std::string> &kept_list() {
    static std::optional<std::string> text;
    return text;
}

// A failed open is not remembered, so the next lookup tries the file again.
bool load_list() {
    if (kept_list()) return true;
    Stream *s = open_qve_file("lib/ipc_info");
    if (!s) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Error %d: cannot open ipc_info", errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    long got;
    while ((got = sread_blok(buffer, sizeof buffer, s)) > 0) text.append(buffer, static_cast<size_t>(got));
    sclose(s);
    kept_list() = std::move(text);
    return true;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would not end.
void replace_all(std::string &text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

int protocol_flag(char c) {
    switch (c) {
        case 'd':
        case 'D':
            return IPC_INPROCESS;
        case 'p':
        case 'P':
        case 'm':
        case 'M':
            return IPC_PIPE;
        case 's':
        case 'S':
            return IPC_SOCKET;
        default:
            return 0;
    }
}

int lookup(const char *name, ipc_server_info *info, int allow_inprocess) {
    if (!load_list()) return -1;
    const char *root = get_qve();
    for (const ConfigLine &line : config_lines(*kept_list(), kMaxFields, false)) {
        const auto &f = line.fields;
        if (f[0] != name) continue;
        if (f.size() != 3 && f.size() != 6) {
            LOG_MESG("ipc", LOG_DEST_FILE,
                     "File %s/lib/ipc_info, line %d, tag \"%s\" - Unexpected number of entries (%d).\n", root,
                     line.number, name, static_cast<int>(f.size()));
            continue;
        }
        // Protocol and program are the last two fields: fields 1 and 2 of a three-field line, 4
        // and 5 of a six-field one. An empty protocol yields a zero character and so counts as
        // unknown.
        const std::string &protocol = f[f.size() - 2];
        int flag = protocol_flag(protocol[0]);
        if (!flag) {
            LOG_MESG("ipc", LOG_DEST_FILE, "Unknown protocol '%c'.", protocol[0]);
            return -1;
        }
        // Skipping instead of failing lets a later line with the same name supply a pipe or socket
        // driver.
        if (flag == IPC_INPROCESS && (!allow_inprocess || ComboStarted)) {
            if (ComboStarted && (DEBUG_LEVEL & kTraceLibraries))
                fprintf(stderr,
                        "Attempt to start more than one shared library: %s. Fall back to standalone driver with same "
                        "logical name (see %s/lib/ipc_info)",
                        name, root);
            continue;
        }
        std::string program = f.back();
        replace_all(program, "${QVE}", root);
        const char *bin = getvar("QVE_BIN");
        replace_all(program, "${QVE_BIN}", bin ? bin : "");
        // The >= leaves room for the terminating zero that strcpy writes below.
        if (program.size() >= sizeof info->program) {
            LOG_MESG("ipc", LOG_DEST_FILE, "File %s/lib/ipc_info, line %d, tag \"%s\" - Program path too long.\n", root,
                     line.number, name);
            continue;
        }
        memset(info, 0, sizeof *info);
        info->flags = IPC_LOCAL | flag;
        strcpy(info->name, name);
        strcpy(info->program, program.c_str());
        return 0;
    }
    LOG_MESG("ipc", LOG_DEST_FILE, "Server '%s' not listed in ipc_info file.", name);
    return -1;
}

}  // namespace

extern "C" {

int ComboStarted = 0;

int get_server_info(const char *name, ipc_server_info *info, int allow_inprocess) {
    if (!name || !info) return -1;
    if (strchr(name, '!')) return parse_remote_name(name, info);
    // Also keeps the strcpy of the name in lookup within its field.
    if (strlen(name) >= sizeof info->name) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Server '%s' not listed in ipc_info file.", name);
        return -1;
    }
    return lookup(name, info, allow_inprocess);
}

}  // extern "C"

void ipc_forget_driver_list() { kept_list().reset(); }
