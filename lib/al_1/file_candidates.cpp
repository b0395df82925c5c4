// The candidate paths of a kind name, one directory of its path list at a time.
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/file_definitions.h"
#include "al_1/file_names.h"
#include "al_1/user_info.h"

namespace {

// Turns a kind name, such as an object, form or table name, into one candidate path per call.
// explode_name passes plain names and paths through, and for a remote host it builds a tagged name
// for that side to resolve. Otherwise init_path selects the directory list under lookup_name's
// key, find_path steps to the wanted directory, and local_path lays out the path in it. The walk's
// position lives in a cursor shared by all callers, so each call starts the list afresh.
constexpr int kFormColumns = 15;

std::string format(const char *pattern, auto... arguments) {
    // The first pass only measures; the second writes, with the terminator landing in the string's
    // own end byte. Arguments go through C varargs, so strings must be passed as c_str().
    int size = snprintf(nullptr, 0, pattern, arguments...);
    std::string text(static_cast<size_t>(size), '\0');
    snprintf(text.data(), text.size() + 1, pattern, arguments...);
    return text;
}

// Characters of name from position on ("" past its end).
std::string from(const std::string &name, size_t position) {
    // substr throws for a position beyond the end, which short names would reach.
    return position < name.size() ? name.substr(position) : std::string();
}

const char *kind_word(int kind) {
    switch (kind) {
        case FNAME_OBJ:
            return "F_OBJ";
        case FNAME_FORM:
            return "F_FORM";
        case FNAME_MENU:
            return "F_MENU";
        case FNAME_BRDD:
            return "F_BRDD";
        case FNAME_SRC:
            return "F_SRC";
        case FNAME_AUD:
            return "F_AUD";
        case FNAME_TABL:
            return "F_TABL";
        default:
            return "F_ADDF";
    }
}

// A form or menu name without its language character, and that character.
void split_form_name(std::string &name, char &suffix) {
    // Up to 15 characters the name is kept whole and the user's language is used. A 16th character
    // is taken as the language: 15 stay in the name and the last becomes the suffix.
    suffix = user_info.language;
    if (name.size() > static_cast<size_t>(kFormColumns)) {
        suffix = name.back();
        name.pop_back();
    }
}

// The name for the remote side to resolve; host is the text before the name ("h!" or "h").
std::string remote_name(const std::string &host, int kind, std::string name, const std::string &package, int company) {
    // Audit and table names carry the company number, the other kinds the package.
    if (kind == FNAME_AUD) return format("%s{cnum=%d}F_AUD:%s", host.c_str(), company, name.c_str());
    if (kind == FNAME_TABL) return format("%s{cnum=%d}F_TABL:%s", host.c_str(), company, name.c_str());
    if (kind == FNAME_FORM || kind == FNAME_MENU) {
        char suffix;
        split_form_name(name, suffix);
        // Padding puts the language in column 16: "abc" with '2' becomes "abc", 12 blanks and "2",
        // which split_form_name would split at the same character.
        return format("%s{package=%s}%s:%-*s%c", host.c_str(), package.c_str(), kind_word(kind), kFormColumns,
                      name.c_str(), suffix);
    }
    return format("%s{package=%s}%s:%s", host.c_str(), package.c_str(), kind_word(kind), name.c_str());
}

// The path of a kind name in directory d; empty when the kind has no form for the name.
std::string local_path(const std::string &d, int kind, std::string name, int company) {
    switch (kind) {
        case FNAME_OBJ: {
            // An 'o' name is used directly: "oabcde1234" gives d/oabcde/ocde1234. An 'r' name ends
            // in a suffix that goes into both directory and file: "rabcde1234x" gives
            // d/oabcdex/ocde1234x.
            if (name.empty() || (name[0] != 'o' && name[0] != 'r')) return std::string();
            std::string suffix, debug;
            if (name[0] == 'r') {
                // The ending comes off before the suffix is read, which would otherwise be its
                // 'g'; it returns at the end of the path.
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbg") == 0) {
                    debug = ".dbg";
                    name.resize(name.size() - 4);
                }
                // A bare "r" has no suffix to split off.
                if (name.size() < 2) return std::string();
                suffix = name.substr(name.size() - 1);
                name.pop_back();
                name[0] = 'o';
            }
            return format("%s/%.6s%s/o%s%s%s", d.c_str(), name.c_str(), suffix.c_str(), from(name, 3).c_str(),
                          suffix.c_str(), debug.c_str());
        }
        case FNAME_FORM:
        case FNAME_MENU: {
            char suffix;
            split_form_name(name, suffix);
            // With language '2', "mabcde1234" gives d/mabcde2/mcde12342. The blank stands in for
            // the first letter of an empty name.
            return format("%s/%.6s%c/%c%s%c", d.c_str(), name.c_str(), suffix, name.empty() ? ' ' : name[0],
                          from(name, 3).c_str(), suffix);
        }
        case FNAME_BRDD:
            return format("%s/%.6s/%s", d.c_str(), name.c_str(), name.c_str());
        case FNAME_SRC:
            // The second and third characters appear only in the directory: "pabcde1234" gives
            // d/pabcde/pcde1234.
            return format("%s/%.6s/%c%s", d.c_str(), name.c_str(), name.empty() ? ' ' : name[0], from(name, 3).c_str());
        case FNAME_ADDF:
            if (name.empty() || name[0] != 'b') return std::string();
            return format("%s/%.6s/b%s", d.c_str(), name.c_str(), from(name, 3).c_str());
        case FNAME_AUD:
        case FNAME_TABL: {
            // A nine-character name drops its first letter, as the pattern supplies its own: table
            // "tabcde123" for company 5 gives d/tabcde/tcde123005, the same as "abcde123".
            if (name.size() == 9) name.erase(0, 1);
            const char *pattern = kind == FNAME_AUD ? "%s/a%.5s/a%s%03d.inf" : "%s/t%.5s/t%s%03d";
            return format(pattern, d.c_str(), name.c_str(), from(name, 2).c_str(), company);
        }
        default:
            return std::string();
    }
}

// For these kinds only the first directory of the list counts; explode_name refuses later
// candidates.
bool single_directory_kind(int kind) { return kind == FNAME_BRDD || kind == FNAME_AUD || kind == FNAME_TABL; }

// The name under which the definitions list a kind name: an 'r' object is read as 'o' without
// its suffix, a long form or menu name without its language character.
std::string lookup_name(int kind, std::string name) {
    // Must strip the same parts as local_path, so that "rabcde1234x" finds the directories listed
    // for "oabcde1234".
    if (kind == FNAME_OBJ && name[0] == 'r') {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbg") == 0) name.resize(name.size() - 4);
        if (name.size() > 1) name.pop_back();
        name[0] = 'o';
    } else if (kind == FNAME_FORM || kind == FNAME_MENU) {
        char suffix;
        split_form_name(name, suffix);
    }
    return name;
}

bool store(const std::string &candidate, char *out) {
    // FNAME_MAX includes the terminator, and out must have that much room. On failure out is left
    // untouched.
    if (candidate.empty() || candidate.size() >= FNAME_MAX) return false;
    memcpy(out, candidate.c_str(), candidate.size() + 1);
    return true;
}

}  // namespace

extern "C" int explode_name(FnameDefinitions *definitions, const char *raw_name, char *out, int kind, int candidate,
                            int company, const char *host) {
    // Candidates count from 1, and a result of 0 means there is no such candidate.
    if (raw_name == nullptr || candidate < 1) return 0;
    std::string name = raw_name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // A name with a slash is already a path. It counts as the only candidate, so a caller trying
    // 1, 2, 3 stops after it.
    if (name.find('/') != std::string::npos) return candidate == 1 && store(name, out);
    bool known = kind == FNAME_FORM || kind == FNAME_MENU || kind == FNAME_BRDD || kind == FNAME_SRC ||
                 kind == FNAME_AUD || kind == FNAME_TABL ||
                 (kind == FNAME_OBJ && !name.empty() && (name[0] == 'o' || name[0] == 'r')) ||
                 (kind == FNAME_ADDF && !name.empty() && name[0] == 'b');
    if (!known) return candidate == 1 && store(name, out);
    std::string package = definitions != nullptr ? definitions->source : user_info.pacc;
    // An explicit host wins over the definitions, which may be null here.
    if (host != nullptr && *host != '\0')
        return candidate == 1 && store(remote_name(std::string(host) + "!", kind, name, package, company), out);
    if (definitions == nullptr) return 0;
    if (!definitions->remote_host.empty())
        return candidate == 1 && store(remote_name(definitions->remote_host + "!", kind, name, package, company), out);
    if (single_directory_kind(kind) && candidate > 1) return 0;
    char directory[FNAME_MAX];
    std::string key = lookup_name(kind, name);
    if (!init_path(key.c_str(), definitions, company)) return 0;
    // The third candidate takes three steps from the start of the list. Directories that find_path
    // passes over do not count.
    for (int k = 1; k <= candidate; ++k)
        if (!find_path(key.c_str(), directory, 1, definitions, company, 0)) return 0;
    std::string d = directory;
    // A directory ending in '!' names a host: "h!" gives "h!{package=p}F_SRC:name" for a source
    // name in package p.
    if (!d.empty() && d.back() == '!') return store(remote_name(d, kind, name, package, company), out);
    return store(local_path(d, kind, name, company), out);
}

extern "C" int explode_aname(const char *audit_name, char *out, int company) {
    FnameExplodeContext context{};
    // The same tagged form that remote_name builds, only without a host; a null name leaves the
    // part after the colon empty.
    std::string name = "{cnum=" + std::to_string(company) + "}F_AUD:" + (audit_name != nullptr ? audit_name : "");
    return _explode_fname("explode_aname", name.c_str(), out, 0, &context);
}

extern "C" int explode_tname(const char *table_name, char *out) {
    // explode_name writes out only on success, so clearing it here leaves an empty string after
    // any failure.
    out[0] = '\0';
    FnameDefinitions *definitions = table_definitions();
    if (definitions == nullptr || table_name == nullptr) return 0;
    return explode_name(definitions, table_name, out, FNAME_TABL, 1, user_info.compnr, nullptr);
}
