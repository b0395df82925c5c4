// get_version and the version banner over the build's identification tables.
#include "vers/version.h"

#include <cstdlib>
#include <cstring>

// Looks up identification texts by number and prints them as a banner on standard error. Both
// paths read the null-terminated tables through entry, which finds a line, and from, which cuts
// off its fixed-width head: 24 characters for a bare value, 10 for a labelled banner line.
// Formatted texts share g_text, so a later formatting call overwrites the text returned before.
// print_version runs the banner first and then the config spec, which depends on the environment.
extern const char vers_build_stamp[];

namespace {

constexpr int kIdentPrefix = 10;  // "@(#)" and the tag
constexpr int kValueOffset = 24;  // prefix, 12-character label and ": "
constexpr int kProgramMajor = 6;
constexpr int kProgramMinor = 2;
constexpr int kBuildNumbers[4] = {6, 2, 0, 1};
// Selectors 0 to 8 are direct indexes into vers_port_ident, so the table order and the enum must
// change together.
constexpr int kPortEntries = 9;
const char kLegalNotice[] = "Copyright (c) the zamo developers. All rights reserved.";
const char kProductName[] = "zamo";
const char kDashes[] = "-------------------------------------------------------";

// snprintf cuts a longer text to 127 characters and its terminator.
char g_text[128];

// Entries of a table up to index, stopping at its end.
const char *entry(const char *const *table, int index) {
    // Testing every slot on the way keeps an index past the end from reading beyond the
    // terminator: with two entries, index 7 stops at slot 2. The index must not be negative.
    for (int i = 0; i <= index; ++i)
        if (table[i] == nullptr) return nullptr;
    return table[index];
}

// A text shorter than offset gives an empty string; one of exactly that length gives its own
// terminator, which is also empty.
const char *from(const char *text, size_t offset) { return strlen(text) >= offset ? text + offset : ""; }

}  // namespace

extern "C" {

const char *get_version(int selector) {
    if (selector >= 0 && selector < kPortEntries) {
        const char *e = entry(vers_port_ident, selector);
        // For example, "@(#)(ZM ) DB version  : -.-" yields "-.-".
        return e != nullptr ? from(e, kValueOffset) : "unknown";
    }
    switch (selector) {
        case VERS_RELEASE_SET:
            return Vessing_set;
        case VERS_PROGRAM_VERSION:
            snprintf(g_text, sizeof g_text, "%1d.%1d", kProgramMajor, kProgramMinor);
            return g_text;
        case VERS_LEGAL_NOTICE:
            return kLegalNotice;
        case VERS_PRODUCT_NAME:
            return kProductName;
        case VERS_FILE_VERSION:
        case VERS_PRODUCT_VERSION:
            snprintf(g_text, sizeof g_text, "%d.%d.%d.%d", kBuildNumbers[0], kBuildNumbers[1], kBuildNumbers[2],
                     kBuildNumbers[3]);
            return g_text;
        case VERS_BUILD_LINE:
            snprintf(g_text, sizeof g_text, "release build: %s", vers_build_stamp);
            return g_text;
        default:
            return "unknown";
    }
}

// Flags are bits, so 3 prints both parts. A null table gives the short form if bit 1 is set and
// prints nothing otherwise.
void print_version_ex(int flags, const char *const *ident) {
    if (ident == nullptr) {
        if (flags & 1) {
            fprintf(stderr, "%s\n", kLegalNotice);
            fprintf(stderr, "Product version %s\n", Vessing_set);
            fprintf(stderr, "Port number     %s\n", get_version(VERS_PORT_NUMBER));
        }
        return;
    }
    fprintf(stderr, "%s\n", kDashes);
    if (flags & 1) {
        fprintf(stderr, "Product ver.: %s\n", Vessing_set);
        // Runs over entries 0 to 6. Build type (8) and database version (7) follow separately, so
        // that the database line comes last despite its place in the table.
        for (int i = 0; i <= VERS_LINK_FLAGS; ++i) {
            const char *e = entry(ident, i);
            if (e == nullptr) break;
            fprintf(stderr, "%s\n", from(e, kIdentPrefix));
        }
        if (const char *e = entry(ident, VERS_BUILD_TYPE)) fprintf(stderr, "%s\n", from(e, kIdentPrefix));
    }
    if (flags & 2) {
        if (const char *e = entry(ident, VERS_DB_VERSION)) fprintf(stderr, "%s\n", from(e, kIdentPrefix));
    }
    fprintf(stderr, "%s\n", kDashes);
    fprintf(stderr, "%s\n", kLegalNotice);
}

void print_configspec_ex(FILE *to, const char *const *selection) {
    const char *mode = getenv("CONFIGSPEC");
    if (mode == nullptr || strcmp(mode, "PRINT") != 0 || selection == nullptr) return;
    fprintf(to, "Config spec: \n");
    for (const char *const *line = selection; *line != nullptr; ++line) {
        const char *text = from(*line, kIdentPrefix);
        // The prefix must be gone before this test, since the table's lines begin with "@" and not
        // with "#".
        if (*text == '#') continue;
        fprintf(to, "%s\n", text);
    }
    fprintf(to, "%s\n", kDashes);
}

void print_configspec(const char *const *selection) { print_configspec_ex(stderr, selection); }

void print_version(short brief) {
    // A brief banner passes 1, which leaves out only the database line.
    print_version_ex(brief != 0 ? 1 : 3, vers_port_ident);
    print_configspec(vers_config_spec);
}

void print_lib_version(const char *const *ident) { print_version_ex(3, ident); }

void print_lib_configspec(const char *const *selection) { print_configspec(selection); }

// The comparison is case-sensitive, and a text shorter than four characters fails at its
// terminator.
int check_p_area(const char *text) { return text != nullptr && strncmp(text, "Wobo", 4) == 0; }

}  // extern "C"
