// The chain of resource tables, lookups, and storing values given as text.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "al_1/mal.h"
#include "al_1/al_texts.h"
#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "al_1/escape_text.h"
#include "al_1/log.h"
#include "al_1/numbers.h"
#include "al_1/resource_state.h"

namespace {

constexpr int kUndefinedGrowth = 32;

// Rows for names that no table declares. The used count stays below the capacity, so an all-zero
// row is left to end the table for search_table.
AlResource *g_undefined = nullptr;
int g_undefined_capacity = 0;
int g_undefined_count = 0;

bool row_ends_table(const AlResource *row) { return resource_row_ends_table(row); }

uint32_t row_type(const AlResource *row) { return resource_row_type(row); }

// The first match wins. Reserved rows are passed over because their names may be null. With
// by_environment, a row "size" without its own envvar is found as "SIZE".
AlResource *search_table(AlResource *table, const char *name, int by_environment) {
    if (table == nullptr || name == nullptr) return nullptr;
    for (AlResource *row = table; !row_ends_table(row); ++row) {
        if ((row->flags & RES_RESERVED) || row->name == nullptr) continue;
        bool match = by_environment ? resource_envvar_name(row) == name : strcmp(row->name, name) == 0;
        if (match) return row;
    }
    return nullptr;
}

// A row without a variable name is a success with nothing to do. putenv keeps the pointer it is
// given rather than a copy, so the text may be freed only when the call fails.
int export_value(AlResource *row, const std::string &text) {
    std::string variable = resource_envvar_name(row);
    if (variable.empty()) return 0;
    std::string entry = variable + "=" + text;
    char *kept = mal_strsave(entry.c_str(), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0);  // stays in the environment
    if (kept == nullptr) {
        log_mesg(__FILE__, __LINE__, "resource", 0, "No memory");
        return -1;
    }
    if (putenv(kept) != 0) {
        mal_free(kept);
        log_mesg(__FILE__, __LINE__, "resource", 0, "Variable %s could not be added to environment", variable.c_str());
        return -1;
    }
    // The row's own default now sits in the variable: it no longer overrides the row.
    if (!(row->flags & RES_SET)) row->flags |= RES_OWN_EXPORT;
    return 0;
}

// T must have the width of the variable behind the row. The cast keeps only the low bits: 70000
// stored as int16_t becomes 4464.
template <typename T>
void store_number(AlResource *row, const char *text) {
    *static_cast<T *>(row->variable) = static_cast<T>(ascii_to_long(text, row->flags));
}

}  // namespace

// A function-local static is built on first use, so the chain exists whichever module asks for it
// first.
ResourceChain &resource_chain() {
    static ResourceChain chain;
    return chain;
}

// Saves the table pointers, not the rows, so values stored during the override remain after it
// ends.
ChainOverride::ChainOverride(AlResource *table) : active_(table != nullptr) {
    if (!active_) return;
    saved_ = resource_chain();
    resource_chain() = ResourceChain{};
    resource_chain().tables[0] = table;
    resource_chain().count = 1;
    resource_chain().hides_undefined = true;
}

// Puts back the chain as it was at construction, so a table added in between drops out of it.
// Nested overrides must end in reverse order, as scopes do.
ChainOverride::~ChainOverride() {
    if (active_) resource_chain() = saved_;
}

bool &undefined_resources_allowed() {
    static bool allowed = false;
    return allowed;
}

// Case is ignored: "Yes" gives "1" for an integer row but stays "Yes" for a text row. Other text
// comes back as the same pointer, not a copy, and al_setres compares that pointer with
// default_text.
const char *resource_truth_word(const AlResource *row, const char *text) {
    uint32_t type = resource_row_type(row);
    if (type == RES_TEXT || type == RES_STRING || text == nullptr) return text;
    std::string word = text;
    for (char &c : word) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (word == "yes" || word == "true") return "1";
    if (word == "no" || word == "false") return "0";
    return text;
}

// A non-null envvar wins even when empty, and empty means that the row has no variable. Otherwise
// the name is upper-cased, "log_dir" to "LOG_DIR", so it must not be null.
std::string resource_envvar_name(const AlResource *row) {
    if (row->envvar != nullptr) return row->envvar;
    std::string upper = row->name;
    for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Does not look for duplicates; al_setres_by_name searches first. The returned pointer holds only
// until the table next grows, since realloc may move the rows. With 32 rows allocated, 31 are used
// and the next call grows the table to 64.
AlResource *add_undefined_resource(const char *name) {
    // Keep one all-zero row at the end; grow when only that one is left free.
    if (g_undefined_count + 1 >= g_undefined_capacity) {
        int capacity = g_undefined_capacity + kUndefinedGrowth;
        auto *grown =
            static_cast<AlResource *>(realloc(g_undefined, sizeof(AlResource) * static_cast<size_t>(capacity)));
        if (grown == nullptr) return nullptr;
        // realloc leaves the added part uninitialised. A zeroed row has a null name and no
        // reserved flag, which is what ends the table.
        memset(grown + g_undefined_capacity, 0, sizeof(AlResource) * kUndefinedGrowth);
        file_trace(DEBUG_RESOURCES,
                   g_undefined == nullptr ? "Created space for %d undefined resources\n"
                                          : "Created space for %d extra undefined resources\n",
                   kUndefinedGrowth);
        g_undefined = grown;
        g_undefined_capacity = capacity;
    }
    // The variable of a string row points at a char pointer, so each row gets a cell of its own,
    // null until al_setres stores a copy. free accepts null, so one branch covers either
    // allocation failing.
    auto *cell = static_cast<char **>(calloc(1, sizeof(char *)));
    char *copy = strdup(name);
    if (cell == nullptr || copy == nullptr) {
        free(cell);
        free(copy);
        return nullptr;
    }
    AlResource &row = g_undefined[g_undefined_count++];
    row = AlResource{copy, cell, RES_STRING, 0, nullptr, nullptr, "", nullptr};
    file_trace(DEBUG_RESOURCES, "Inserted undefined resource '%s'\n", name);
    return &row;
}

// Adding a table already in the chain changes nothing, so its defaults do not overwrite values set
// since. The table is returned even when the chain is full; only the log tells the difference.
extern "C" AlResource *al_add_resources(AlResource *table) {
    ResourceChain &chain = resource_chain();
    for (int i = 0; i < chain.count; ++i)
        if (chain.tables[i] == table) return table;
    if (chain.count == AL_MAX_RESOURCE_TABLES) {
        log_mesg(__FILE__, __LINE__, "resource", 0, AL_MAXRES, AL_MAX_RESOURCE_TABLES);
        return table;
    }
    // The table joins the chain before its defaults are stored, so a conversion function called
    // from al_setres can already find its rows.
    chain.tables[chain.count++] = table;
    // Rows already set keep their value. For the others al_setres may still take the environment's
    // value in place of the default.
    for (AlResource *row = table; !row_ends_table(row); ++row)
        if (!(row->flags & RES_RESERVED) && row->default_text != nullptr && !(row->flags & RES_SET))
            al_setres(row, row->default_text, 1);
    return table;
}

extern "C" AlResource *al_findres_by_name_from_resrange(AlResource *table, const char *name, int by_environment) {
    return search_table(table, name, by_environment);
}

// Tables are searched in the order they were added and undefined rows last, so a declared name
// wins. While an override is active the undefined rows are out of sight.
extern "C" AlResource *al_findres_by_name(const char *name, int by_environment) {
    ResourceChain &chain = resource_chain();
    for (int i = 0; i < chain.count; ++i)
        if (AlResource *row = search_table(chain.tables[i], name, by_environment)) return row;
    if (chain.hides_undefined) return nullptr;
    return search_table(g_undefined, name, by_environment);
}

// The text passes through the environment override, the truth words, then either the row's
// conversion function or the store for its type, and last the export. Returns -1 for lack of
// memory, an unknown type or a failed export.
extern "C" int al_setres(AlResource *row, const char *text, int convert) {
    // A non-empty environment value replaces the caller's text, whoever the caller is.
    // RES_OWN_EXPORT stops a default that export_value itself put there from coming back and
    // blocking later settings.
    if ((row->flags & RES_ENVVAR) && !(row->flags & RES_OWN_EXPORT)) {
        const char *value = get_envvar_value(row);
        if (value != nullptr && *value != '\0') text = value;
    }
    if (text == nullptr) text = "";
    text = resource_truth_word(row, text);
    // This compares pointers, not contents. al_add_resources passes default_text itself, so a
    // default that nothing has replaced leaves RES_SET clear, while equal text read from a file
    // sets it.
    if (text != row->default_text) row->flags |= RES_SET;
    // The conversion function does the storing itself: neither the typed store nor the export
    // below runs after it.
    if (convert && (row->flags & RES_CONVERSION) && row->conversion != nullptr) {
        row->conversion(row, text);
        return 0;
    }
    file_trace(DEBUG_RESOURCES, "Setting resource '%s' to '%s'\n", row->name, text);
    uint32_t type = row_type(row);
    // Escapes are decoded only for character and text rows, and RES_LITERAL turns that off.
    // Numbers are parsed from the text as it stands.
    bool escapes = (type == RES_CHAR || type == RES_TEXT || type == RES_STRING) && !(row->flags & RES_LITERAL);
    std::string value = escapes ? escaped_bytes(text) : std::string(text);
    switch (type) {
        case RES_CHAR:
            *static_cast<char *>(row->variable) = value.empty() ? '\0' : value[0];
            break;
        case RES_SHORT:
            store_number<int16_t>(row, value.c_str());
            break;
        // RES_LONG shares the 32-bit store, so its variable must be an int32_t and not a long;
        // write_value reads it the same way.
        case RES_INT:
        case RES_LONG:
            store_number<int32_t>(row, value.c_str());
            break;
        case RES_FLOAT:
            *static_cast<float *>(row->variable) = static_cast<float>(kelo_atof(value.c_str()));
            break;
        case RES_DOUBLE:
            *static_cast<double *>(row->variable) = kelo_atof(value.c_str());
            break;
        case RES_BYTE:
            *static_cast<unsigned char *>(row->variable) = static_cast<unsigned char>(atoi(value.c_str()));
            break;
        case RES_TEXT: {
            // With a maximum of 0 or less there is no room even for the terminator. Otherwise at
            // most maximum - 1 bytes are copied: a maximum of 8 keeps 7 characters.
            if (row->maximum <= 0) break;
            auto *buffer = static_cast<char *>(row->variable);
            size_t size = std::min(value.size(), static_cast<size_t>(row->maximum - 1));
            memcpy(buffer, value.data(), size);
            buffer[size] = '\0';
            break;
        }
        case RES_STRING: {
            char *copy =
                mal_strsave(value.c_str(), MAL_DEFAULT | MAL_FREEABLE, 0);  // earlier copies may still be referenced
            if (copy == nullptr) {
                log_mesg(__FILE__, __LINE__, "resource", 0, "No memory");
                return -1;
            }
            *static_cast<char **>(row->variable) = copy;
            break;
        }
        default:
            log_mesg(__FILE__, __LINE__, "resource", 0, AL_BADRESTYPE, row->name);
            return -1;
    }
    // RES_EXPORT_WHEN_SET holds back a row still at its default. The exported text is the value
    // after escape decoding, in full even where a RES_TEXT buffer had to cut it.
    bool exported = (row->flags & RES_EXPORT) || ((row->flags & RES_EXPORT_WHEN_SET) && (row->flags & RES_SET));
    return exported ? export_value(row, value) : 0;
}

// A new row is made only while al_loadres allows it and no single-table override is active;
// otherwise an unknown name gives -1.
extern "C" int al_setres_by_name(const char *name, const char *text, int convert) {
    AlResource *row = al_findres_by_name(name, 0);
    if (row == nullptr && undefined_resources_allowed() && !resource_chain().hides_undefined)
        row = add_undefined_resource(name);
    if (row == nullptr) return -1;
    return al_setres(row, text, convert);
}

namespace {

// No size is passed, so the buffer must have room for the whole value and its terminator. Numbers
// come out in decimal even for octal and hex rows: a hex row set from "1f" reads back as "31". A
// float of 1.5 gives "1.500000".
int write_value(const AlResource *row, char *buffer) {
    switch (row_type(row)) {
        case RES_CHAR:
            sprintf(buffer, "%c", *static_cast<const char *>(row->variable));
            return 1;
        case RES_SHORT:
            sprintf(buffer, "%d", *static_cast<const int16_t *>(row->variable));
            return 1;
        case RES_INT:
        case RES_LONG:
            sprintf(buffer, "%d", *static_cast<const int32_t *>(row->variable));
            return 1;
        case RES_FLOAT:
            sprintf(buffer, "%f", static_cast<double>(*static_cast<const float *>(row->variable)));
            return 1;
        case RES_DOUBLE:
            sprintf(buffer, "%f", *static_cast<const double *>(row->variable));
            return 1;
        case RES_BYTE:
            sprintf(buffer, "%c", *static_cast<const unsigned char *>(row->variable));
            return 1;
        case RES_TEXT:
            strcpy(buffer, static_cast<const char *>(row->variable));
            return 1;
        case RES_STRING: {
            const char *value = *static_cast<char *const *>(row->variable);
            strcpy(buffer, value != nullptr ? value : "");
            return 1;
        }
        default:
            return -1;
    }
}

}  // namespace

// A missing row gives 0 here but -1 in al_getres_by_name, so the two results cannot be tested
// alike.
extern "C" int al_getres_by_name_from_resrange(AlResource *table, const char *name, char *buffer) {
    AlResource *row = search_table(table, name, 0);
    return row != nullptr ? write_value(row, buffer) : 0;
}

extern "C" int al_getres_by_name(const char *name, char *buffer) {
    AlResource *row = al_findres_by_name(name, 0);
    return row != nullptr ? write_value(row, buffer) : -1;
}

// Writes at most 1023 characters and a terminator, so a buffer of 1024 bytes is enough. Returns
// the length, 0 when the row has no variable.
extern "C" int get_envvar_name(const AlResource *row, char *buffer) {
    std::string name = resource_envvar_name(row).substr(0, 1023);
    memcpy(buffer, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}

extern "C" const char *get_envvar_value(const AlResource *row) {
    std::string name = resource_envvar_name(row);
    return name.empty() ? nullptr : getenv(name.c_str());
}

// Octal is tested before hex when both flags are set. "17" gives 15 with RES_OCTAL, 23 with
// RES_HEX and 17 with neither. Text that does not start with a number leaves 0.
extern "C" long ascii_to_long(const char *text, uint32_t flags) {
    long value = 0;
    if (flags & RES_OCTAL) {
        sscanf(text, "%lo", reinterpret_cast<unsigned long *>(&value));
    } else if (flags & RES_HEX) {
        sscanf(text, "%lx", reinterpret_cast<unsigned long *>(&value));
    } else {
        value = atol(text);
    }
    return value;
}

// class_name needs room for the program name and its terminator; a null program gives an empty
// class. '.' and '*' are dropped because they separate class from name in resource lines.
extern "C" char *cvt_class_name(char *class_name, const char *program) {
    char *out = class_name;
    for (const char *p = program; p != nullptr && *p != '\0'; ++p)
        if (*p != '.' && *p != '*') *out++ = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    *out = '\0';
    return class_name;
}

extern "C" char *res_tolower(char *text) {
    // tolower is defined only for unsigned char values and EOF, so a negative char must be cast
    // first.
    for (char *p = text; *p != '\0'; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return text;
}
