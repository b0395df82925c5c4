// Run-time changes of resources: change functions, command strings and reserved rows.
#include <cctype>
#include <cstring>
#include <string>

#include "al_1/al_texts.h"
#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "al_1/log.h"
#include "al_1/resource_state.h"

namespace {

uint32_t row_type(const AlResource *row) { return resource_row_type(row); }

// These types take the '=', '+' and '-' handling in al_updres_by_res; the others, RES_BYTE
// included, are stored through al_setres.
bool is_number_type(const AlResource *row) {
    uint32_t type = row_type(row);
    return type == RES_SHORT || type == RES_INT || type == RES_LONG;
}

// Valid only for rows that pass is_number_type, since every type but RES_SHORT is read as an
// int32_t.
long read_number(const AlResource *row) {
    switch (row_type(row)) {
        case RES_SHORT:
            return *static_cast<const int16_t *>(row->variable);
        default:
            return *static_cast<const int32_t *>(row->variable);
    }
}

void write_number(AlResource *row, long value) {
    if (row_type(row) == RES_SHORT)
        *static_cast<int16_t *>(row->variable) = static_cast<int16_t>(value);
    else
        *static_cast<int32_t *>(row->variable) = static_cast<int32_t>(value);
}

// Stores a value without the environment's override for this one call.
int store_without_override(AlResource *row, const char *text, int convert) {
    uint32_t saved = row->flags;
    row->flags &= ~static_cast<uint32_t>(RES_ENVVAR);
    int result = al_setres(row, text, convert);
    // Only the RES_ENVVAR bit is put back from the saved flags. Restoring the whole word would
    // lose RES_SET or RES_OWN_EXPORT, which al_setres may have just added.
    row->flags = (row->flags & ~static_cast<uint32_t>(RES_ENVVAR)) | (saved & RES_ENVVAR);
    return result;
}

// An incomplete command is logged but returns 0, so it does not make the whole command string
// fail; an update that is refused returns -1.
int apply_assignment(const std::string &name, char op, const std::string &value) {
    if (name.empty() || op == '\0' || value.empty()) {
        log_mesg(__FILE__, __LINE__, "resource update", 0, "Command \"%s%c%s\" not correct. (ignored)", name.c_str(),
                 op == '\0' ? ' ' : op, value.c_str());
        return 0;
    }
    if (al_updres_by_name(name.c_str(), value.c_str(), op, 0, 1) != 0) {
        log_mesg(__FILE__, __LINE__, "resource update", 0, "Command \"%s%c%s\" failed. (ignored)", name.c_str(), op,
                 value.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

// Registering a function is also what opens the row to al_updres_by_name, through RES_CHANGEABLE.
// A null function still opens it, with no call after a change. Undefined rows are not searched.
extern "C" int al_setres_mutfun(const char *name, AlResChangeFn function, AlResource *table) {
    AlResource *row = nullptr;
    if (table != nullptr) {
        row = al_findres_by_name_from_resrange(table, name, 0);
    } else {
        const ResourceChain &chain = resource_chain();
        for (int i = 0; i < chain.count && row == nullptr; ++i)
            row = al_findres_by_name_from_resrange(chain.tables[i], name, 0);
    }
    if (row == nullptr) {
        log_mesg(__FILE__, __LINE__, "change resource", 0, AL_RESNOTFND, name);
        return -1;
    }
    row->change = function;
    row->flags |= RES_CHANGEABLE;
    return 0;
}

// Does not test RES_CHANGEABLE; that check is made in al_updres_by_name, so a direct caller can
// update rows without it.
extern "C" int al_updres_by_res(AlResource *row, const char *text, int op, int convert) {
    text = resource_truth_word(row, text);
    file_trace(DEBUG_RESOURCES, "Updating resource '%s' ('%c''%s')\n", row->name, op, text);
    if (convert && (row->flags & RES_CONVERSION) && row->conversion != nullptr) {
        file_trace(DEBUG_RESOURCES, "Starting resource conversion function for resource '%s'\n", row->name);
        row->conversion(row, text);
    } else {
        // An octal or hex row that was never set starts from zero, so its first '+' does not build
        // on the default. With a default of 3, "+4" gives 4; a following "+3" then gives 7.
        if ((row->flags & (RES_OCTAL | RES_HEX)) && !(row->flags & RES_SET)) {
            if (is_number_type(row)) {
                write_number(row, 0);
            } else if (op != '=') {
                log_mesg(__FILE__, __LINE__, "change resource", 0,
                         "WARNING: No bitwise operators possible for %s (ignored)\n", row->name);
                return -1;
            }
        }
        // '+' sets bits and '-' clears them, so this is not addition: 5 with "+1" stays 5, and 6
        // with "-2" gives 4. The number is written directly, so al_setres neither consults the
        // environment nor exports it.
        if (is_number_type(row)) {
            long value = ascii_to_long(text, row->flags);
            long current = read_number(row);
            if (op == '=')
                current = value;
            else if (op == '+')
                current |= value;
            else if (op == '-')
                current &= ~value;
            write_number(row, current);
        } else if (store_without_override(row, text, convert) != 0) {
            return -1;
        }
    }
    // The change function runs after the store, so it sees the new value. When it returns a
    // negative number the new value stays, but RES_SET is not added here.
    if (row->change != nullptr && row->change() < 0) return -1;
    row->flags |= RES_SET;
    return 0;
}

// The unnamed fourth argument has no effect. Conversion is always requested, so a row's conversion
// function gets the text.
extern "C" int al_updres_by_name(const char *name, const char *text, int op, int, int by_environment) {
    AlResource *row = al_findres_by_name(name, by_environment);
    if (row == nullptr) {
        log_mesg(__FILE__, __LINE__, "resource update", 0, "WARNING: Resource '%s' was not found (ignored)\n", name);
        return -1;
    }
    if (!(row->flags & RES_CHANGEABLE)) {
        log_mesg(__FILE__, __LINE__, "resource update", 0,
                 "WARNING: Resource '%s' cannot be changed at run time (ignored)\n", name);
        return -1;
    }
    return al_updres_by_res(row, text, op, 1);
}

// Takes items such as size=10 flags+4 title="a b", separated by whitespace. A failed item does not
// stop the later ones, but makes the result -1. With a table, names are looked up in it alone.
extern "C" int al_updreses_by_comstring(const char *command, AlResource *table) {
    if (command == nullptr || *command == '\0') return 0;
    file_trace(DEBUG_RESOURCES, "Updating resources with command '%s'\n", command);
    ChainOverride override(table);
    int result = 0;
    const char *p = command;
    while (*p != '\0') {
        while (isspace(static_cast<unsigned char>(*p))) ++p;
        if (*p == '\0') break;
        // A name consists of letters and underscores, and the very next character is taken as the
        // operator, so no space may stand between name, operator and value.
        std::string name;
        while (isalpha(static_cast<unsigned char>(*p)) || *p == '_') name += *p++;
        char op = *p;
        // Each pass consumes at least a name character or this operator, so unexpected input
        // cannot stall the loop. At the end of the text p stays on the terminator.
        if (op != '\0') ++p;
        std::string value;
        // Quotes let a value hold spaces. There is no escape for the quote itself, and an unclosed
        // one runs to the end of the command.
        if (*p == '"' || *p == '\'') {
            char quote = *p++;
            while (*p != '\0' && *p != quote) value += *p++;
            if (*p == quote) ++p;
        } else {
            while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) value += *p++;
        }
        if (apply_assignment(name, op, value) != 0) result = -1;
    }
    return result;
}

// Fills the first reserved row with a shallow copy, so the name, variable and texts it points at
// must outlive the table. The default text is not stored into the variable here. A name already
// present returns 0 and changes nothing.
extern "C" int al_addres_reserved(const AlResource *row, AlResource *table) {
    AlResource *reserved = nullptr;
    bool exists = false;
    auto scan = [&](AlResource *rows) {
        for (AlResource *r = rows; !resource_row_ends_table(r); ++r) {
            // The scan goes on after a free row is found, because the same name may still appear
            // further along. Reserved rows are tested first, as their names may be null.
            if (r->flags & RES_RESERVED) {
                if (reserved == nullptr) reserved = r;
            } else if (strcmp(r->name, row->name) == 0) {
                exists = true;
            }
        }
    };
    if (table != nullptr) {
        scan(table);
    } else {
        const ResourceChain &chain = resource_chain();
        for (int i = 0; i < chain.count; ++i) scan(chain.tables[i]);
    }
    if (exists) {
        log_mesg(__FILE__, __LINE__, "add resource", 0, "Resource '%s' already exists (ignored)", row->name);
        return 0;
    }
    if (reserved == nullptr) {
        log_mesg(__FILE__, __LINE__, "add resource", 0,
                 "Resource '%s' could not be added (no reserved entries available)", row->name);
        return -1;
    }
    *reserved = *row;
    // With the flag still on, lookups would pass over the new row and a later call would take it
    // as free.
    reserved->flags &= ~static_cast<uint32_t>(RES_RESERVED);
    return 0;
}
