// Reading one role file at a time: its first line (the role and its sub-roles) and its
// permission lines "object:object:permission[:condition]".
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/qve_files.h"
#include "al_1/roles.h"

namespace {

// The first-line buffer in role_read_subroles is two bytes larger than this, for the newline and
// the terminator: 4096 bytes.
constexpr int kFirstLineMax = 4094;

struct RoleFileState {
    Stream *file = nullptr;
    int lineCount = 0;
};

// One state for the whole process, so only one role file can be open at a time, and the read
// functions need no handle.
RoleFileState &state() {
    static RoleFileState s;
    return s;
}

// Copies are allocated as freeable so that mal_free can release them later, as role_free_perm_line
// does.
char *freeableCopy(const std::string &text) { return mal_strsave(text.c_str(), MAL_DEFAULT | MAL_FREEABLE, 0); }

// A whole line of any length without its newline; false at the end of the file.
bool readLine(Stream *stream, std::string &line) {
    // An empty line yields true with empty text, so only the return value tells the end of the
    // file. A last line without a newline is still delivered, and a carriage return before the
    // newline is dropped.
    line.clear();
    int c = sgetc(stream);
    if (c == -1) return false;
    for (; c != -1 && c != '\n'; c = sgetc(stream)) line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

// Files are spread over folders named by the first letter: ROLE_TYPE_TABLE with "sales" gives
// "lib/roles/db/s/sales", and an empty name goes under "_". The buffer must hold ROLE_PATH_MAX
// bytes; a longer path is cut to 1023 characters and the length of the cut text is returned.
extern "C" int fill_role_path(int type, const char *role, char *buffer) {
    const char *base = type == ROLE_TYPE_TABLE ? "lib/roles/db" : "lib/roles/session";
    std::string path = std::string(base) + "/" + (role != nullptr && *role != '\0' ? role[0] : '_') + "/" +
                       (role != nullptr ? role : "");
    if (path.size() >= static_cast<size_t>(ROLE_PATH_MAX)) path.resize(ROLE_PATH_MAX - 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

// Returns 1 when the file is open. It refuses while another role file is open, so role_close has
// to come first.
extern "C" int role_open(int type, const char *role) {
    RoleFileState &s = state();
    if (s.file != nullptr || role == nullptr || *role == '\0') return 0;
    // A role name is one file name: it never leads out of the role folder.
    if (std::strchr(role, '/') != nullptr || std::strcmp(role, ".") == 0 || std::strcmp(role, "..") == 0) return 0;
    char path[ROLE_PATH_MAX];
    fill_role_path(type, role, path);
    // The path goes through "%s" so that a percent sign in a role name is not read as a format.
    s.file = open_qve_file("%s", path);
    s.lineCount = 0;
    return s.file != nullptr ? 1 : 0;
}

// The state is cleared even when sclose reports an error and 0 is returned, so the next role_open
// is not blocked.
extern "C" int role_close(void) {
    RoleFileState &s = state();
    if (s.file == nullptr) return 0;
    int result = sclose(s.file);
    s.file = nullptr;
    return result == 0 ? 1 : 0;
}

// Rewinds and reads the first line, so a following ROLE_NEXT starts at the second. For
// "clerk:reader" and role "clerk" it returns 1 with "reader" in *subroles. The sub-roles are also
// handed out when the name differs and 0 is returned; the caller frees them in both cases.
extern "C" int role_read_subroles(const char *role, char **subroles) {
    RoleFileState &s = state();
    if (subroles != nullptr) *subroles = nullptr;
    if (s.file == nullptr || sseek(s.file, 0, SEEK_SET) < 0) return 0;
    char buffer[kFirstLineMax + 2];
    if (sgets(buffer, sizeof buffer, s.file) == nullptr) return 0;
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t colon = line.find(':');
    // Without a colon the position is npos, so the whole line is the name and *subroles stays
    // null.
    std::string name = line.substr(0, colon);
    if (colon != std::string::npos && subroles != nullptr) *subroles = freeableCopy(line.substr(colon + 1));
    return role != nullptr && name == role ? 1 : 0;
}

// Returns 1 for a record, 0 for an error and -1 at the end of the file. ROLE_FIRST rewinds and
// passes over the role's own first line; ROLE_NEXT goes on from the current position.
extern "C" int role_read_perm_line(int mode, RolePermLine *record) {
    RoleFileState &s = state();
    if (s.file == nullptr || record == nullptr || (mode != ROLE_FIRST && mode != ROLE_NEXT)) return 0;
    *record = RolePermLine{};
    std::string line;
    if (mode == ROLE_FIRST) {
        if (sseek(s.file, 0, SEEK_SET) < 0) return 0;
        if (!readLine(s.file, line)) return -1;
        s.lineCount = 0;
    }
    do {
        if (!readLine(s.file, line)) return -1;
    } while (!line.empty() && line[0] == '#');
    // Comment lines are skipped before the count, so the number in messages counts permission
    // lines and is not the position in the file.
    ++s.lineCount;
    // The object is the first two fields together: "TABLE:orders:read:x:y" gives object
    // "TABLE:orders", perm "read" and cond "x:y". Only the first three colons separate fields. A
    // line with fewer than two, an empty one included, is reported as corrupt.
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) {
        log_mesg(__FILE__, __LINE__, "Corrupt role", 0, "Error while reading role at line %d\n%s", s.lineCount,
                 line.c_str());
        return 0;
    }
    rpl_print_line(s.lineCount, line.c_str());
    size_t third = line.find(':', second + 1);
    record->object = freeableCopy(line.substr(0, second));
    record->perm =
        freeableCopy(line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1));
    if (third != std::string::npos) record->cond = freeableCopy(line.substr(third + 1));
    return 1;
}

// Clearing the record afterwards lets it be passed again without freeing anything twice.
extern "C" void role_free_perm_line(RolePermLine *record) {
    if (record == nullptr) return;
    for (char *text : {record->object, record->perm, record->cond})
        if (text != nullptr) mal_free(text);
    *record = RolePermLine{};
}
