// Reading definitions files and choosing a name's directory list from them.
#include "al_1/file_definitions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "al_1/credential_mask.h"
#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "al_1/file_names.h"
#include "al_1/log.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/user_info.h"

namespace {

// Loads definitions files, whose lines give names a ':'-separated directory list, and walks the
// list that fits a name. init_filepath_s has each line turned into keyed items and then sorts them
// for binary search. init_path tries a name's keys from narrow to wide and puts the first list
// found into a cursor, from which find_path hands out one directory per call. There is one cursor
// for the whole process and no lock, so a new init_path ends any walk in progress. Loaded packages
// stay in a linked list, the audit and table definitions in one pointer each.
constexpr char kDynamicToken[] = "${DYN_PATH_ELEMS}";
constexpr int kLineBuffer = 4096;  // lines of up to 4094 characters

FnameDefinitions *g_packages = nullptr;
FnameDefinitions *g_audit = nullptr;
FnameDefinitions *g_table = nullptr;
DynamicPathElementsFn g_dynamic_callback = nullptr;

// The path list that init_path selected and find_path walks.
struct PathCursor {
    std::string list;
    // A position equal to the list's length still yields a last, empty directory; only one beyond
    // it means the end. "a:b" is read at 0 and 2 and is finished at 4.
    size_t position = 0;
    bool valid = false;
} g_cursor;

// The ':' that ends the directory of a path list beginning at from, or npos. In the Windows
// build a drive ("C:/", "C:\\") at the start of a directory is part of it.
size_t directory_end(const std::string &list, size_t from) {
#ifdef _WIN32
    const bool drive = from + 2 < list.size() && isalpha(static_cast<unsigned char>(list[from])) &&
                       list[from + 1] == ':' && (list[from + 2] == '/' || list[from + 2] == '\\');
    // The search then starts behind the drive's own colon: "C:/a:D:/b" gives C:/a and D:/b.
    if (drive) from += 2;
#endif
    return list.find(':', from);
}

// The parts of text between separators; a ':'-separated directory list keeps its drives.
std::vector<std::string> split(const std::string &text, char separator) {
    // Empty parts are kept, and an empty text gives one empty part, so callers must skip those
    // they do not want.
    std::vector<std::string> parts;
    size_t begin = 0;
    while (true) {
        size_t end = separator == ':' ? directory_end(text, begin) : text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

bool is_company_field(const std::string &field) {
    if (field.size() == 1) return true;
    return field.size() == 3 && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const FnameDefinitionItem *find_item(const FnameDefinitions &definitions, const std::string &key) {
    // Needs the items sorted by key. The search lands on the first of several equal keys, which
    // after the stable sort is the earliest line's.
    auto it = std::lower_bound(definitions.items.begin(), definitions.items.end(), key,
                               [](const FnameDefinitionItem &item, const std::string &k) { return item.key < k; });
    if (it == definitions.items.end() || it->key != key) return nullptr;
    return &*it;
}

// The keys tried for a name, narrowest first.
std::vector<std::string> candidate_keys(const std::string &name, int company) {
    if (company >= 0) {
        char number[16];
        snprintf(number, sizeof number, "%03d", company);
        std::string n = number;
        std::string five = name.substr(0, 5), two = name.substr(0, 2);
        // A closer name counts for more than the exact company: for "abcde123" and company 5,
        // "abcde|*" is tried before "ab|005".
        return {name + "|" + n, name + "|*", five + "|" + n, five + "|*", two + "|" + n, two + "|*", "*|" + n, "*|*"};
    }
    // For "pabcde1234" the keys are the name itself, "pabcde", "pab", "?abcde", "?ab", "p" and
    // "*". The '?' is a literal character of the key that takes the place of the first letter.
    std::vector<std::string> keys = {name, name.substr(0, 6), name.substr(0, 3)};
    keys.push_back("?" + (name.size() > 1 ? name.substr(1, 5) : std::string()));
    keys.push_back("?" + (name.size() > 1 ? name.substr(1, 2) : std::string()));
    keys.push_back(name.substr(0, 1));
    keys.push_back("*");
    return keys;
}

// Replaces the directory holding the dynamic token by one directory per element.
std::string resolve_dynamic(const std::string &list, const std::string &elements) {
    // For "/a/${DYN_PATH_ELEMS}/c:/z" and the elements "p:q" the result is "/a/p/c:/a/q/c:/z";
    // without elements only "/z" remains. One token is replaced per list.
    size_t token = list.find(kDynamicToken);
    if (token == std::string::npos) return list;
    size_t directory_end = list.find(':', token);
    std::string before = list.substr(0, token);
    std::string rest_of_directory = list.substr(
        token + strlen(kDynamicToken),
        directory_end == std::string::npos ? std::string::npos : directory_end - token - strlen(kDynamicToken));
    std::string after = directory_end == std::string::npos ? std::string() : list.substr(directory_end + 1);
    std::string result;
    if (!elements.empty())
        for (const std::string &element : split(elements, ':')) result += before + element + rest_of_directory + ":";
    return result + after;
}

const std::string &path_list_text(FnamePathList &paths) {
    if (!paths.dynamic) return paths.text;
    const char *elements = get_dynamic_path_elements(0, nullptr);
    std::string current = elements != nullptr ? elements : "";
    // The elements can change while the process runs, so they are fetched each time and the list
    // is rebuilt when they differ from those last used.
    if (paths.resolved.empty() || current != paths.elements) {
        paths.elements = current;
        paths.resolved = resolve_dynamic(paths.text, current);
    }
    return paths.resolved;
}

FnameDefinitions *load_definitions(const std::string &file_name, const std::string &source, int options) {
    FnameDefinitions *definitions = nullptr;
    if (init_filepath(&definitions, file_name.c_str(), options) != 0) return nullptr;
    // The source is the key by which package_definitions finds a loaded set again, and
    // explode_name sends it as the package name.
    definitions->source = source;
    return definitions;
}

}  // namespace

// With a company field, "{u1,u2}n1,n2:005:/a:/b" adds four items, "{u1}n1|005", "{u2}n1|005" and
// the same two for n2, all with the list "/a:/b". A line lacking a required part is dropped
// without a message.
void parse_definition_line(FnameDefinitions &definitions, const std::string &raw, int options) {
    if (raw.empty() || raw[0] == '#') return;
    // A line that does not expand is skipped.
    std::string line;
    if (expand_file_name(raw.c_str(), line, (options & FNAME_DEFS_UNKNOWN_EMPTY) ? 2 : 0) == 0) return;
    // The first colon ends the names, so neither names nor the user list can contain one.
    size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    std::string names = line.substr(0, colon);
    std::string rest = line.substr(colon + 1);
    std::vector<std::string> users;
    if (!names.empty() && names[0] == '{') {
        size_t close = names.find('}');
        if (close == std::string::npos) return;
        users = split(names.substr(1, close - 1), ',');
        names = names.substr(close + 1);
    }
    std::string company_suffix;
    if (options & FNAME_DEFS_COMPANY_FIELD) {
        size_t field_end = rest.find(':');
        if (field_end == std::string::npos) return;
        std::string field = rest.substr(0, field_end);
        if (!is_company_field(field)) return;
        company_suffix = "|" + field;
        rest = rest.substr(field_end + 1);
    }
    // The items of one line share this object, so a dynamic list resolved for one name is ready
    // for the others.
    auto paths = std::make_shared<FnamePathList>();
    paths->text = rest;
    // Tested after expansion: the token must still stand in the expanded line for the list to
    // count as dynamic.
    paths->dynamic = rest.find(kDynamicToken) != std::string::npos;
    for (const std::string &name : split(names, ',')) {
        if (name.empty()) continue;
        if (users.empty()) {
            definitions.items.push_back({name + company_suffix, paths});
        } else {
            for (const std::string &user : users)
                definitions.items.push_back({"{" + user + "}" + name + company_suffix, paths});
        }
    }
}

// Must run after the last line is added and before the first lookup, because find_item searches by
// halves.
void sort_definitions(FnameDefinitions &definitions) {
    // Stable: of two lines with the same key the earlier one counts.
    std::stable_sort(definitions.items.begin(), definitions.items.end(),
                     [](const FnameDefinitionItem &a, const FnameDefinitionItem &b) { return a.key < b.key; });
}

FnameDefinitions *package_definitions(const std::string &package) {
    FnameDefinitions *found = g_packages;
    while (found != nullptr && found->source != package) found = found->next;
    if (found != nullptr) return found;
    // load_filedev also links the new set into the list. A failed load is not remembered, so the
    // next call tries the file again.
    if (load_filedev(&found, package.c_str()) != 0) return nullptr;
    return found;
}

FnameDefinitions *audit_definitions() {
    // On failure the pointer stays null and the next call tries again.
    if (g_audit == nullptr) load_auditdev(&g_audit, "auditdef");
    return g_audit;
}

FnameDefinitions *table_definitions() {
    if (g_table == nullptr)
        g_table = load_definitions(std::string("lib/isamdef") + get_release(), "isamdef",
                                   FNAME_DEFS_COMPANY_FIELD | FNAME_DEFS_NO_REMOTE | FNAME_DEFS_UNKNOWN_EMPTY);
    return g_table;
}

extern "C" int init_filepath(FnameDefinitions **definitions, const char *file_name, int options) {
    Stream *stream = open_qve_file("%s", file_name);
    if (stream == nullptr) {
        // errno is saved before masking and logging, which may change it.
        int error = errno;
        log_mesg(__FILE__, __LINE__, "init filedev", 0, "Can not open '%s' error %d",
                 mask_credential_name(file_name).c_str(), error);
        return -1;
    }
    int result = init_filepath_s(definitions, stream, options);
    sclose(stream);
    return result;
}

// The caller owns the new set and still has to close the stream. On failure *definitions is not
// written.
extern "C" int init_filepath_s(FnameDefinitions **definitions, Stream *stream, int options) {
    auto *loaded = new FnameDefinitions;
    // init_path reads this flag to choose the keys, so it must match the way the lines were
    // parsed.
    loaded->company_keys = (options & FNAME_DEFS_COMPANY_FIELD) != 0;
    if (stream->flags & SF_REMOTE) {
        // Served by the remote side: keep only its host.
        if (options & FNAME_DEFS_NO_REMOTE) {
            delete loaded;
            return -1;
        }
        // An installation file on another host is always under the remote root.
        const char *remote = get_qve_rem();
        std::string opened = remote != nullptr ? remote : get_last_exploded_fname_ptr();
        // The host is the text before '!': "h!/dir" gives "h". Such a set has no items;
        // explode_name sends its names to that host.
        loaded->remote_host = opened.substr(0, opened.find('!'));
    } else {
        char line[kLineBuffer];
        while (sgets(line, sizeof line, stream) != nullptr) parse_definition_line(*loaded, line, options);
        sort_definitions(*loaded);
    }
    *definitions = loaded;
    return 0;
}

extern "C" int load_filedev(FnameDefinitions **definitions, const char *package) {
    std::string file = std::string("lib/fd") + get_release() + "." + package;
    FnameDefinitions *loaded = load_definitions(file, package, FNAME_DEFS_UNKNOWN_EMPTY);
    if (loaded == nullptr) return -1;
    // Putting the set in front means that loading a package again makes the newer set the one
    // found; the older stays in the list.
    loaded->next = g_packages;
    g_packages = loaded;
    *definitions = loaded;
    return 0;
}

// Unlike load_filedev this links the set into no list, so the caller's pointer is the only hold on
// it.
extern "C" int load_auditdev(FnameDefinitions **definitions, const char *file_word) {
    std::string file = std::string("lib/") + file_word + get_release();
    FnameDefinitions *loaded =
        load_definitions(file, file_word, FNAME_DEFS_COMPANY_FIELD | FNAME_DEFS_NO_REMOTE | FNAME_DEFS_UNKNOWN_EMPTY);
    if (loaded == nullptr) return -1;
    *definitions = loaded;
    return 0;
}

extern "C" int init_path(const char *name, FnameDefinitions *definitions, int company) {
    // Cleared before anything else, so that after a failed lookup find_path returns 0 instead of
    // continuing an older list.
    g_cursor = PathCursor{};
    if (definitions == nullptr || name == nullptr) return 0;
    std::string user = user_info.user_name;
    // A company matters only to sets read with a company field; -1 selects the keys without one.
    for (const std::string &key : candidate_keys(name, definitions->company_keys ? company : -1)) {
        const FnameDefinitionItem *item = nullptr;
        // The user's own entry wins over the general one for the same key, but a narrower general
        // key still beats a wider one of the user.
        if (!user.empty()) item = find_item(*definitions, "{" + user + "}" + key);
        if (item == nullptr) item = find_item(*definitions, key);
        if (item != nullptr) {
            // The list is copied, so resolving its dynamic part again later does not disturb a
            // walk.
            g_cursor.list = path_list_text(*item->paths);
            g_cursor.valid = true;
            return 1;
        }
    }
    return 0;
}

// A zero next starts the list for the name; otherwise the walk goes on from the cursor, and name
// and definitions are not looked at.
extern "C" int find_path(const char *name, char *out, int next, FnameDefinitions *definitions, int company,
                         int skip_empty) {
    if (!next && !init_path(name, definitions, company)) return 0;
    while (g_cursor.valid && g_cursor.position <= g_cursor.list.size()) {
        size_t end = directory_end(g_cursor.list, g_cursor.position);
        std::string directory = g_cursor.list.substr(
            g_cursor.position, end == std::string::npos ? std::string::npos : end - g_cursor.position);
        // Moved on before the checks below, so a directory that is passed over is not read again.
        g_cursor.position = end == std::string::npos ? g_cursor.list.size() + 1 : end + 1;
        if (directory.find("__SKIPDIR__") != std::string::npos) {
            file_trace(FILE_TRACE_NAMES, "    file_path skipped (%s)\n", directory.c_str());
            continue;
        }
        // Without skip_empty an empty directory counts and is returned as "".
        if (skip_empty && directory.empty()) continue;
        if (company >= 0) {
            char number[16];
            // Each '#' becomes the company in at least three digits: "/d#/x" for company 5 gives
            // "/d005/x". The search resumes behind the digits, and a negative company leaves '#'
            // as it is.
            snprintf(number, sizeof number, "%03d", company);
            for (size_t hash = directory.find('#'); hash != std::string::npos;
                 hash = directory.find('#', hash + strlen(number)))
                directory.replace(hash, 1, number);
        }
        // A directory too long for out, which must hold FNAME_MAX bytes, is passed over and the
        // walk goes on.
        if (directory.size() >= FNAME_MAX) continue;
        memcpy(out, directory.c_str(), directory.size() + 1);
        return 1;
    }
    return 0;
}

// A null function brings back the DYN_PATH_ELEMS variable. Either change reaches a dynamic list at
// its next init_path.
extern "C" void set_dynamic_path_elements_callback(DynamicPathElementsFn function) { g_dynamic_callback = function; }

extern "C" const char *get_dynamic_path_elements(int position, void *argument) {
    if (g_dynamic_callback != nullptr) return g_dynamic_callback(position, argument);
    return getvar("DYN_PATH_ELEMS");
}
