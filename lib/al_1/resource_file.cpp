// Loading resource files: class lines, the program's own lines, and the default files.
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/al_texts.h"
#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "al_1/process_identity.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/resource_state.h"
#include "al_1/runtime_settings.h"

namespace {

constexpr int kLineBuffer = 1024;  // lines of at most 1023 characters

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text is taken by value, so lowering it in place leaves the caller's string as it was.
std::string lower(std::string text) {
    res_tolower(text.data());
    return text;
}

// The class of the running program, or null when its name is not known yet.
const char *known_program() {
    const char *program = log_get_progname();
    if (program != nullptr && *program == '\0') program = nullptr;  // not started yet
    if (program == nullptr) log_mesg(__FILE__, __LINE__, "user", 0, "Program error: progname unknown");
    return program;
}

// One byte more than the name is enough, because cvt_class_name lowers characters and drops '.'
// and '*' but adds none. The resize then cuts the string at the terminator written there:
// "My.Prog" becomes "myprog".
std::string class_of(const char *program) {
    std::string program_class(strlen(program) + 1, '\0');
    cvt_class_name(program_class.data(), program);
    program_class.resize(strlen(program_class.c_str()));
    return program_class;
}

// Applies one line; true when a value was set.
bool apply_line(char *line, int number, const std::string &file, const std::string &program_class) {
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    char *p = line;
    while (is_space(*p)) ++p;
    // Blank lines and lines starting with '!' or '#' are skipped without a log entry and do not
    // count as set.
    if (*p == '\0' || *p == '!' || *p == '#') return false;
    if (*p == '*' || *p == '.') ++p;  // a line for every program
    char *colon = strchr(p, ':');
    if (colon == nullptr) {
        log_mesg(__FILE__, __LINE__, "resource", 0, "Missing ':' at line %d of %s\n", number, file.c_str());
        return false;
    }
    std::string name(p, colon);
    // Only the first separator splits. For the class "myprog", "MyProg.size: 10" is applied to the
    // resource "size", while "other.size: 10" is skipped.
    size_t separator = name.find_first_of("*.");
    if (separator != std::string::npos) {
        std::string line_class = name.substr(0, separator);
        name = name.substr(separator + 1);
        // class_of has already lowered program_class, so only the line's side is lowered here. The
        // empty test keeps a line with an empty class part from matching a program whose class is
        // empty.
        if (program_class.empty() || lower(line_class) != program_class) {
            file_trace(DEBUG_RESOURCES, "Skip %s.%s\n", line_class.c_str(), name.c_str());
            return false;
        }
    }
    char *value = colon + 1;
    while (is_space(*value)) ++value;
    if (*value == '\0') {
        log_mesg(__FILE__, __LINE__, "resource", 0, AL_UNEXEOL, number, file.c_str());
        return false;
    }
    char *end = value + strlen(value);
    while (end > value && is_space(end[-1])) --end;
    *end = '\0';
    // An unknown name gives a non-zero result and is not counted, unless al_loadres has allowed
    // undefined resources.
    return al_setres_by_name(name.c_str(), value, 1) == 0;
}

}  // namespace

// Returns the number of lines that set a value, or -1 when the program name is unknown or the file
// does not open. A leading '@' means the rest is opened as the path itself; other names go through
// open_qve_file.
extern "C" int al_load_specified_res(const char *file, AlResource *table) {
    const char *program = known_program();
    if (program == nullptr || file == nullptr) return -1;
    file_trace(DEBUG_RESOURCES, "Loading a specified resource\n");
    Stream *stream = file[0] == '@' ? sopen(file + 1, "rt") : open_qve_file("%s", file);
    if (stream == nullptr) return -1;
    std::string opened = get_last_exploded_fname_ptr();
    std::string program_class = class_of(program);
    file_trace(DEBUG_RESOURCES, "Loading resource file %s (class = %s)\n", opened.c_str(), program_class.c_str());
    // Lives until the return, so with a non-null table each line is looked up in that table alone;
    // a null table leaves the chain in force.
    ChainOverride override(table);
    char line[kLineBuffer];
    int number = 0, set = 0;
    while (sgets(line, sizeof line, stream) != nullptr)
        if (apply_line(line, ++number, opened, program_class)) ++set;
    sclose(stream);
    return set;
}

// For this one load, names that no table declares become string rows instead of being refused. The
// flag is off afterwards, whatever it was before.
extern "C" int al_loadres(const char *file) {
    bool &allowed = undefined_resources_allowed();
    allowed = true;
    int result = al_load_specified_res(file, nullptr);
    allowed = false;
    return result;
}

extern "C" void al_load_default_res(void) {
    static bool done = false;
    if (done) return;
    const char *program = known_program();
    if (program == nullptr) return;
    // Set only once the program name is known, so a call made too early can be repeated later.
    done = true;
    // The table must be in the chain before the files are read, or their names would find no rows.
    // The program's own file comes after "all", so its lines replace the general ones.
    al_add_resources(al_resources);
    std::string root = get_qve();
    al_load_specified_res(("@" + root + "/lib/defaults/all").c_str(), nullptr);
    al_load_specified_res(("@" + root + "/lib/defaults/" + program).c_str(), nullptr);
    if (al_enable_all_logs > 0) al_log_mesg_suppression_off();
}

// Prints the declared default texts, not the current values, and leaves out the undefined rows.
extern "C" void al_dump_res(void) {
    const char *program = known_program();
    if (program == nullptr) return;
    std::string program_class = class_of(program);
    const ResourceChain &chain = resource_chain();
    for (int i = 0; i < chain.count; ++i) {
        for (const AlResource *row = chain.tables[i]; !resource_row_ends_table(row); ++row) {
            if (row->flags & RES_RESERVED) continue;
            std::string qualified = program_class + "." + row->name;
            fprintf(stderr, "%-29s: %s\n", qualified.c_str(), row->default_text != nullptr ? row->default_text : "");
        }
    }
}

extern "C" void dump_resources(void) { al_dump_res(); }
