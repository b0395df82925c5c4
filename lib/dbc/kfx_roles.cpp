// Loading the user's database roles: role files, included roles and permission lines.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/user_info.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_condition.h"
#include "dbc/kfx_perm.h"

namespace {

// Builds the permission tables of the roles named in the user's record. kfx_load_roles hands the
// colon-separated list to loadList, and loadRole turns one role file into entries line by line,
// then passes the roles it includes back to loadList, so the two recurse into each other. A line
// is checked, converted, given its compiled condition and filed under a text key, where it may
// merge with an earlier entry. Failures travel up as false with the reason in kfx_errno, which
// kfx_load_roles clears before the first role.
constexpr const char *kLoadCaller = "Load DB Role";

// The copy comes from the mal allocator and is released with mal_free. Callers treat a null result
// as out of memory, error 501.
char *copyText(const std::string &text) { return mal_strsave(text.c_str(), MAL_DEFAULT | MAL_FREEABLE, 0); }

// Frees the entry and everything chained behind it. To release a single entry, clear its next
// pointer first, as extend_perm_entry does. The void pointer lets rpl_destroy_role take this
// function as its callback.
void freeEntry(void *data) {
    auto *entry = static_cast<kfx_perm_entry *>(data);
    while (entry != nullptr) {
        kfx_perm_entry *next = entry->next;
        if (entry->condition != nullptr) kfx_free_condition(entry->condition);
        mal_free(entry->condition_text);
        mal_free(entry->key);
        mal_free(entry);
        entry = next;
    }
}

// Accepts "*" or exactly three digits: "012" passes, "12" and an empty text do not.
bool validCompany(const std::string &company) {
    if (company == "*") return true;
    if (company.size() != 3) return false;
    for (char c : company)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The rules of a permission line; false after its message.
bool check_perm_line(const std::string &object, const std::string &company, const std::string &letter) {
    // An object is a table or table.column, split at the first dot. Column rules apply just to the
    // second form.
    size_t dot = object.find('.');
    if (dot != std::string::npos) {
        std::string table = object.substr(0, dot), column = object.substr(dot + 1);
        int flags = dbc_dictionary.column_flags(table.c_str(), column.c_str());
        // -2 gets its own message naming the column. Other negative results pass here and are
        // refused by fill_perm_entry, which asks for the flags again.
        if (flags == -2) {
            log_mesg(__FILE__, __LINE__, kLoadCaller, 0, "Permission for unknown column %s in table %s", column.c_str(),
                     table.c_str());
            return false;
        }
        // The sign test must come first: a negative int such as -1 has bit 0x400 set as well and
        // would be reported as a CDF column.
        if (flags >= 0 && (flags & 0x400)) {
            log_mesg(__FILE__, __LINE__, kLoadCaller, 0, "field permission on column '%s.%s' (CDF) is not supported.",
                     table.c_str(), column.c_str());
            return false;
        }
    }
    if (object.empty() || !validCompany(company)) return false;
    // The length test guards strchr, which also matches the terminating zero: for an empty letter,
    // letter[0] is '\0' and would be found.
    return letter.size() == 1 && std::strchr("-DMRW", letter[0]) != nullptr;
}

// Files the entry under its key, or merges it with the entry already there. The role's table
// keeps the record it was given, so a newer entry takes over that record's place by content.
bool extend_perm_entry(roleT *role, kfx_perm_entry *entry) {
    // 1 means the role took the entry, 0 that it could not, and the caller still owns it. Any
    // other result means the key is taken, and the code below merges the two.
    int stored = rpl_add_perm(role, entry->key, entry);
    if (stored == 1) return true;
    if (stored == 0) return false;
    auto *head = static_cast<kfx_perm_entry *>(rpl_get_perm_from_role(role, entry->key));
    // Conditional keys end in "c" and plain ones do not, so both entries have a condition or
    // neither has.
    if (head->condition != nullptr) {
        // Conditional entries are all kept, newest first: lines A, B, C under one key end as C, B,
        // A. The swap also moves the old next pointer into entry, so the older chain stays
        // attached.
        std::swap(*head, *entry);  // head now holds the new entry, entry the older list
        head->next = entry;
        return true;
    }
    // Without conditions one entry survives. A table keeps the larger bits value, a column the
    // smaller: for values 1 and 3 the table ends with 3 and the column with 1. On a tie the older
    // entry stays.
    bool keepOld = entry->field ? head->bits <= entry->bits : head->bits >= entry->bits;
    if (!keepOld) std::swap(*head, *entry);
    // entry now holds the loser, whichever it was. Clearing next keeps freeEntry to this one
    // record.
    entry->next = nullptr;
    freeEntry(entry);
    return true;
}

void logLine(const std::string &objectAndCompany, const std::string &letter, const char *condition) {
    log_mesg(__FILE__, __LINE__, kLoadCaller, 0, "Error in permission line\n'%s:%s%s%s'", objectAndCompany.c_str(),
             letter.c_str(), condition != nullptr ? ":" : "", condition != nullptr ? condition : "");
}

// Takes ownership of the entry. The error is set after the frees, so the code given here is the
// one the caller sees; the constant false lets callers return the call itself.
bool refuse(kfx_perm_entry *entry, int error) {
    freeEntry(entry);
    kfx_errno = error;
    return false;
}

// One permission line as an entry of the role; false with kfx_errno.
bool fill_perm_entry(roleT *role, const RolePermLine &line) {
    // A std::string must not be built from a null pointer, so missing parts become empty texts,
    // which the checks below refuse.
    std::string objectAndCompany = line.object != nullptr ? line.object : "";
    size_t colon = objectAndCompany.find(':');
    // "tab.col:012" gives object "tab.col" and company "012". Without a colon, substr takes the
    // whole text and the line is refused below.
    std::string object = objectAndCompany.substr(0, colon);
    std::string company = colon == std::string::npos ? "" : objectAndCompany.substr(colon + 1);
    std::string letter = line.perm != nullptr ? line.perm : "";
    const char *condition = line.cond;
    if (colon == std::string::npos || !check_perm_line(object, company, letter)) {
        logLine(objectAndCompany, letter, condition);
        kfx_errno = 217;
        return false;
    }
    auto *entry =
        static_cast<kfx_perm_entry *>(mal_allocater(sizeof(kfx_perm_entry), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (entry == nullptr) {
        kfx_errno = 501;
        return false;
    }
    entry->bits = static_cast<uint8_t>(convert_permission(letter[0]));
    size_t dot = object.find('.');
    std::string table = object.substr(0, dot);
    entry->field = dot != std::string::npos;
    if (entry->field && dbc_dictionary.column_flags(table.c_str(), object.substr(dot + 1).c_str()) < 0)
        return refuse(entry, 217);
    // The company is part of the key, so "tab:012" and "tab:*" are separate entries.
    std::string key = object + ":" + company;
    if (condition != nullptr) {
        entry->condition_text = copyText(condition);
        if (entry->condition_text == nullptr) return refuse(entry, 501);
        CompiledCondition compiled = kfx_compile_condition(table.c_str(), condition);
        switch (compiled.status) {
            case CompiledCondition::ok:
                break;
            case CompiledCondition::no_memory:
                return refuse(entry, 501);
            case CompiledCondition::syntax:
                log_mesg(__FILE__, __LINE__, kLoadCaller, 0, "Syntax error in condition : %s:%s:%s", object.c_str(),
                         letter.c_str(), condition);
                logLine(objectAndCompany, letter, condition);
                return refuse(entry, 217);
            case CompiledCondition::cdf_column:
                log_mesg(__FILE__, __LINE__, "permission condition", 0,
                         "data permission on column '%s.%s' (CDF) is not supported.", table.c_str(),
                         compiled.column.c_str());
                return refuse(entry, 217);
        }
        // The compiled code is attached after the status is known to be ok, so refuse has no
        // condition to free on the error paths above.
        entry->condition = compiled.code;
        // A plain "tab:012" and a conditional "tab:012c" are thus filed side by side and do not
        // merge.
        key += "c";
    }
    entry->key = copyText(key);
    if (entry->key == nullptr) return refuse(entry, 501);
    // After success the entry belongs to the role or has been freed in a merge, so it must not be
    // touched again.
    return extend_perm_entry(role, entry) ? true : refuse(entry, 501);
}

void logCorrupt(const char *name) { log_mesg(__FILE__, __LINE__, kLoadCaller, 0, "Corrupt rolefile '%s'", name); }

// Declared ahead because loadRole and loadList call each other.
bool loadList(const std::string &list);

// Loads one role and then, depth first, the roles it includes; false when it is corrupt.
bool loadRole(const std::string &name) {
    if (!role_open(ROLE_TYPE_TABLE, name.c_str())) {
        log_mesg(__FILE__, __LINE__, kLoadCaller, 0, "Error in opening rolefile '%s'; error %d", name.c_str(), errno);
        // A role file that cannot be opened is logged and skipped; the remaining roles still load.
        return true;
    }
    roleT *role = nullptr;
    char *copy = copyText(name);  // the role keeps the caller's text
    // A failed copy is treated like result 0, so both end as error 501.
    int made = copy != nullptr ? rpl_new_role(ROLE_TYPE_TABLE, copy, &role) : 0;
    if (made != 1) {
        role_close();
        mal_free(copy);
        if (made == 0) kfx_errno = 501;
        // -1 counts as success, but ends this role here: neither its permission lines nor its
        // included roles are read.
        return made == -1;
    }
    char *included = nullptr;
    bool ok = role_read_subroles(name.c_str(), &included) == 1;
    if (!ok) logCorrupt(name.c_str());
    // A failed subrole read keeps the loop from starting. Otherwise it runs until the reader
    // returns -1 for the end or a line fails.
    for (int mode = ROLE_FIRST; ok; mode = ROLE_NEXT) {
        RolePermLine line{};
        int read = role_read_perm_line(mode, &line);
        if (read == -1) break;
        if (read == 0) {
            logCorrupt(name.c_str());
            kfx_errno = 217;
            ok = false;
        } else if (!fill_perm_entry(role, line)) {
            // Running out of memory says nothing about the file, so 501 is not logged as
            // corruption.
            if (kfx_errno != 501) logCorrupt(name.c_str());
            ok = false;
        }
        role_free_perm_line(&line);
    }
    if (!ok) {
        // The role refers to the text in copy, so it is destroyed before copy is freed.
        rpl_destroy_role(role, freeEntry);
        mal_free(copy);
        role_close();
        mal_free(included);
        // Reading the subroles may fail without an error code; the caller then gets 217.
        if (kfx_errno == 0) kfx_errno = 217;
        return false;
    }
    // The role calls name no handle, so this file is closed before loadList opens the included
    // ones.
    if (!role_close())
        log_mesg(__FILE__, __LINE__, kLoadCaller, 0, "Error in closing rolefile '%s'; error %d", name.c_str(), errno);
    std::string rest = included != nullptr ? included : "";
    mal_free(included);
    return loadList(rest);
}

bool loadList(const std::string &list) {
    // Empty names are skipped: "a::b" loads a and b. For "a:" start reaches list.size(), where
    // substr still yields an empty text. The first failing role ends the walk.
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!name.empty() && !loadRole(name)) return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int convert_permission(char letter) {
    switch (letter) {
        case '-':
            return PERM_NONE;
        case 'R':
            return PERM_READ;
        case 'M':
            return PERM_MODIFY;
        case 'W':
            return PERM_WRITE;
        case 'D':
            return PERM_DELETE;
        // An unknown letter converts like '-'.
        default:
            return PERM_NONE;
    }
}

extern "C" int kfx_load_roles(void) {
    // The role type is set up before the early return, so it is initialised for user type 'S' too,
    // whose roles are not read.
    if (!rpl_init_role_type(ROLE_TYPE_TABLE)) return -1;
    if (user_info.usertype == 'S') return 0;
    if (user_info.roles == nullptr || *user_info.roles == '\0') {
        log_mesg(__FILE__, __LINE__, "Load DB roles", 0, "Error: There are no roles specified in your userfile\n");
        return -1;
    }
    // loadRole tests for 0 to see whether an error was already given, so a value left from earlier
    // work would be reported in its place.
    kfx_errno = 0;
    return loadList(user_info.roles) ? 0 : -1;
}
