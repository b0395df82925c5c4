// The explosion of a file name into its candidate paths, one candidate per call.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/credential_mask.h"
#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "al_1/file_definitions.h"
#include "al_1/file_names.h"
#include "al_1/log.h"
#include "al_1/user_info.h"

namespace {

// Turns a logical file name into concrete paths, one per call, so that a caller can try them in
// turn. The first call strips the brace prefixes and selects the first ';' alternative; later
// calls resume from the context, which holds the current alternative, its kind and the number of
// candidates produced. Plain names and names with a slash yield one candidate through variable
// expansion, while other kind names go to explode_name with a rising candidate number. When the
// last alternative is used up, errno and the prefix flags decide what is logged.
struct KindPrefix {
    const char *prefix;
    int code;
};

constexpr KindPrefix kKinds[] =
    {
        {"F_OBJ", FNAME_OBJ},   {"F_FORM", FNAME_FORM}, {"F_MENU", FNAME_MENU}, {"F_BRDD", FNAME_BRDD},
        {"F_SRC", FNAME_SRC},   {"F_AUD", FNAME_AUD},   {"F_TABL", FNAME_TABL}, {"F_ADDF", FNAME_ADDF},
        {"F_KRDD", FNAME_BRDD},  // the dictionary's dumps: the same kind under its second name
};

// One less than the 32-byte host and package arrays of the context, which leaves room for the
// terminator.
constexpr size_t kHostMax = 31;
constexpr size_t kPackageMax = 31;

// Takes the brace prefixes off the name; returns the offset of the name proper.
size_t take_prefixes(const char *name, FnameExplodeContext &context) {
    size_t position = 0;
    while (name[position] == '{') {
        const char *close = strchr(name + position, '}');
        // An unclosed brace ends the prefixes and stays in the name.
        if (close == nullptr) break;
        std::string prefix(name + position + 1, close);
        if (prefix == "nolog") {
            context.no_log = 1;
        } else if (prefix == "nosyslog") {
            context.no_syslog = 1;
        } else if (prefix == "nofdlog") {
            context.no_fdlog = 1;
        } else if (prefix.rfind("package=", 0) == 0) {
            // A package longer than 31 characters is cut to fit the context.
            std::string package = prefix.substr(8, kPackageMax);
            memcpy(context.package, package.c_str(), package.size() + 1);
        } else if (prefix.rfind("cnum=", 0) == 0) {
            int company = atoi(prefix.c_str() + 5);
            // Company -1 stands for the current user's company. Text that is not a number becomes
            // company 0, as atoi returns it.
            context.company = company == -1 ? user_info.compnr : company;
        } else {
            break;  // not a prefix of ours: part of the name
        }
        position = static_cast<size_t>(close - name) + 1;
    }
    return position;
}

// Takes the next alternative (trailing blanks removed) into the context; false when none is left.
bool next_alternative(const char *name, FnameExplodeContext &context) {
    size_t length = strlen(name);
    // The position steps past each separator: for "a;b" it goes 0, 2, 4, and 4 is beyond the
    // length 3, which ends the search. A position equal to the length, as after a trailing ';',
    // gives an empty alternative that is skipped.
    while (context.position <= length) {
        const char *begin = name + context.position;
        const char *end = strchr(begin, ';');
        size_t size = end != nullptr ? static_cast<size_t>(end - begin) : strlen(begin);
        context.position += size + 1;
        while (size > 0 && begin[size - 1] == ' ') --size;
        if (size == 0 || size >= FNAME_MAX) continue;  // an empty alternative names nothing
        memcpy(context.alternative, begin, size);
        context.alternative[size] = '\0';
        // Makes candidate_of_alternative classify the new alternative and look up its definitions
        // afresh.
        context.started = 0;
        return true;
    }
    return false;
}

// Notes a host before '!' and the kind of the alternative; returns the offset of the name part.
size_t classify(FnameExplodeContext &context) {
    context.kind = 0;
    context.host[0] = '\0';
    const char *text = context.alternative;
    // Without a colon there can be no kind prefix, so the whole text is a plain name of kind 0.
    if (strchr(text, ':') == nullptr) return 0;
    const char *after_host = text;
    if (const char *bang = strchr(text, '!')) {
        const char *colon = strchr(text, ':');
        // A '!' marks a host only before the first colon; a later one belongs to the name.
        // "h1!F_SRC:abc" gives host "h1" and offset 9, the start of "abc".
        if (bang < colon) {
            size_t size = std::min(static_cast<size_t>(bang - text), kHostMax);
            memcpy(context.host, text, size);
            context.host[size] = '\0';
            after_host = bang + 1;
        }
    }
    for (const KindPrefix &kind : kKinds) {
        size_t size = strlen(kind.prefix);
        // The colon must follow the prefix directly, so "F_OBJX:" is not taken for F_OBJ.
        if (strncmp(after_host, kind.prefix, size) == 0 && after_host[size] == ':') {
            context.kind = kind.code;
            return static_cast<size_t>(after_host - text) + size + 1;
        }
    }
    // With no kind found, the '!' is part of a plain name: the host is cleared and the alternative
    // is expanded whole.
    context.host[0] = '\0';
    return 0;
}

// Audit and table definitions do not depend on a package. Other kinds use the one from the
// "package=" prefix, or else the user's own.
FnameDefinitions *definitions_for(const FnameExplodeContext &context) {
    if (context.kind == FNAME_AUD) return audit_definitions();
    if (context.kind == FNAME_TABL) return table_definitions();
    return package_definitions(context.package[0] != '\0' ? context.package : user_info.pacc);
}

// Counts the candidate and keeps a cut copy for the final log message. Clearing errno means that,
// once the name is exhausted, errno reflects what happened after this candidate was handed out,
// such as the caller's failed open.
int produce(const std::string &candidate, char *out, FnameExplodeContext &context) {
    memcpy(out, candidate.c_str(), candidate.size() + 1);
    size_t kept = std::min(candidate.size(), static_cast<size_t>(FNAME_LAST_MAX));
    memcpy(context.last, candidate.c_str(), kept);
    context.last[kept] = '\0';
    ++context.produced;
    errno = 0;
    file_trace(FILE_TRACE_NAMES, "    _explode :(%s)\n", mask_credential_name(candidate).c_str());
    return 1;
}

// The next candidate of the current alternative, or false when it has none left.
bool candidate_of_alternative(FnameExplodeContext &context, char *out) {
    bool first = !context.started;
    context.started = 1;
    // The name part may hold '!' and ':' itself, so its offset is kept from the first call.
    if (first) context.name_part = classify(context);
    if (context.kind == 0) {
        // A plain name has one candidate, so the second call ends this alternative and the caller
        // moves on to the next.
        if (!first) return false;
        return expand_fname(context.alternative, out) != 0;
    }
    const char *name = context.alternative + context.name_part;
    // A path with a slash needs no directory list; the text after the kind prefix is expanded
    // directly.
    if (strchr(name, '/') != nullptr) {
        if (!first) return false;
        return expand_fname(name, out) != 0;
    }
    if (first) {
        context.definitions = definitions_for(context);
        // Numbering restarts with each alternative. explode_name counts from 1, hence produced + 1
        // below: the third call asks for candidate 3 after two were produced.
        context.produced = 0;
    }
    if (context.definitions == nullptr) return false;
    return explode_name(context.definitions, name, out, context.kind, context.produced + 1, context.company,
                        context.host) != 0;
}

void report_exhausted(const char *caller, const char *name, const FnameExplodeContext &context, int saved_errno) {
    if (context.no_log) return;
    std::string shown = mask_credential_name(name);
    std::string last = mask_credential_name(context.last);
    // These errno values count as plainly not found, which is reported for kind names only. Other
    // values get the error message, whatever the kind.
    if (saved_errno == 0 || saved_errno == ENOENT || saved_errno == EEXIST) {
        if (context.kind != 0 && !context.no_fdlog)
            log_mesg(__FILE__, __LINE__, caller, 0, "\nNo definition in definition file for %s(%s, %s)", caller,
                     shown.c_str(), last.c_str());
    } else if (!context.no_syslog) {
        log_mesg(__FILE__, __LINE__, caller, 0, "\nError during %s(%s, %s)", caller, shown.c_str(), last.c_str());
    }
}

}  // namespace

extern "C" int _explode_fname(const char *caller, const char *name, char *out, int finish,
                              FnameExplodeContext *context) {
    if (finish || name == nullptr || context == nullptr) return 0;
    if (caller == nullptr) caller = "explode";
    if (!context->initialised) {
        context->initialised = 1;
        // Set before the prefixes are read, so that "cnum=" can override it.
        context->company = user_info.compnr;
        context->position = take_prefixes(name, *context);
        if (!next_alternative(name, *context)) return 0;
    }
    while (true) {
        // Candidates are built here first, so out keeps its old content when the name is
        // exhausted.
        char candidate[FNAME_MAX];
        if (candidate_of_alternative(*context, candidate)) return produce(candidate, out, *context);
        if (!next_alternative(name, *context)) break;
    }
    // Logging may change errno, so the caller's value is kept and put back.
    int saved_errno = errno;
    report_exhausted(caller, name, *context, saved_errno);
    errno = saved_errno;
    return 0;
}
