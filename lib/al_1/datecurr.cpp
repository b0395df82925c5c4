// The date-and-currency file: one block of lines per tag kept in user_info, looked up by
// tag and key, the last match of each tag tried first.
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/qve_files.h"
#include "al_1/runtime_settings.h"
#include "al_1/user_info.h"

namespace {

// Loads the format file into one allocated text and answers queries for single fields of it.
// read_datecurr_info cuts the text into a block per tag and leaves pointers into it in
// user_info.datecur: element 0 holds the start of the whole text, a tag's slot the start of its
// block, and the element after that slot the line matched last. get_format_entry searches a block
// by key and copies one field; the default-code and format functions are built on it. While a tag
// has no block, lookups in it log and return 1.
int slotOfTag(char tag) {
    switch (tag) {
        case 'A':
            return DATECURR_A;
        case 'C':
            return DATECURR_C;
        case 'D':
            return DATECURR_D;
        case 'T':
            return DATECURR_T;
        case 'U':
            return DATECURR_U;
        default:
            return -1;
    }
}

const char *skipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The fields after "<tag>|<key>|" when the line (blanks skipped) carries that key, else null.
const char *fieldsOfLine(const char *line, const char *key) {
    // On "C|EUR|2|x" the key "EUR" gives "2|x", while "EU" fails because 'R' stands where the '|'
    // has to be. That position is read only after the key matched in full, so it lies within the
    // text. The tag letter isn't compared.
    const char *p = skipBlanks(line);
    if (p[0] == '\0' || p[1] != '|') return nullptr;
    size_t length = std::strlen(key);
    if (std::strncmp(p + 2, key, length) != 0 || p[2 + length] != '|') return nullptr;
    return p + 3 + length;
}

const char *nextLine(const char *line) {
    const char *end = std::strchr(line, '\n');
    return end != nullptr ? end + 1 : nullptr;
}

// The entry-th '|'-separated field up to the end of the line, at most DATECURR_FIELD_MAX - 1 bytes.
std::string fieldOf(const char *fields, int entry) {
    // Entry 0 is the first field: in "2|x|y" entry 1 gives "x". Stopping at the newline keeps a
    // short line from running on into the next one; it gives an empty field.
    const char *p = fields;
    for (int i = 0; i < entry; ++i) {
        p += std::strcspn(p, "|\n");
        if (*p != '|') return std::string();
        ++p;
    }
    size_t length = std::strcspn(p, "|\n\r");
    return std::string(p, length < DATECURR_FIELD_MAX - 1 ? length : DATECURR_FIELD_MAX - 1);
}

int defaultCode(int field, char *out, int company) {
    char key[16];
    // Three digits with leading zeros, so company 7 looks up "007".
    std::snprintf(key, sizeof key, "%03d", company);
    return get_format_entry(DATECURR_A, field, key, out);
}

// A null code is replaced by the company's default. out receives field 0 and out2 the field
// numbered entry; with both null, only the presence of a non-empty field 0 is tested.
int formatOf(int slot, int (*default_code)(char *, int), const char *code, int entry, char *out, char *out2,
             int company) {
    char own[DATECURR_FIELD_MAX];
    if (code == nullptr) {
        if (default_code(own, company) != 0) return 1;
        code = own;
    }
    if (out != nullptr) {
        if (get_format_entry(slot, 0, code, out) != 0) return 1;
        if (out2 == nullptr) return 0;
    }
    return get_format_entry(slot, out2 != nullptr ? entry : 0, code, out2);
}

}  // namespace

extern "C" void clear_datecurr_info(void) {
    for (char *&slot : user_info.datecur) slot = nullptr;
}

extern "C" void read_datecurr_info(void) {
    Stream *stream = open_qve_file("%s", "lib/datecurr");
    if (stream == nullptr) return;
    std::string text;
    char buffer[4096];
    long got;
    while ((got = sread_blok(buffer, sizeof buffer, stream)) > 0) text.append(buffer, static_cast<size_t>(got));
    sclose(stream);
    auto *copy = static_cast<char *>(mal_allocater(static_cast<long>(text.size() + 1), MAL_BASE | MAL_ZERO));
    if (copy == nullptr) return;
    std::memcpy(copy, text.data(), text.size());
    clear_datecurr_info();
    user_info.datecur[0] = copy;
    for (char *line = copy; line != nullptr && *line != '\0';) {
        char *next = std::strchr(line, '\n');
        if (next != nullptr) ++next;
        char *p = const_cast<char *>(skipBlanks(line));
        if (*p != '\0' && *p != '\n') {
            int slot = slotOfTag(*p);
            if (slot < 0) {
                log_mesg(__FILE__, __LINE__, "user", 0, "Invalid tag in datecurr (%c)", *p);
            } else if (p[1] == '|' && user_info.datecur[slot] == nullptr) {
                // Only a tag's first line starts a block, so its lines have to stand together; a
                // later group stays part of the block before it.
                user_info.datecur[slot] = line;
                if (line != copy) line[-1] = '\0';  // each block is a text of its own
            }
        }
        line = next;
    }
}

extern "C" int get_format_entry(int slot, int entry, const char *key, char *out) {
    if (slot < DATECURR_A || slot > DATECURR_U || user_info.datecur[slot] == nullptr || key == nullptr) {
        log_mesg(__FILE__, __LINE__, "currency", 0, "default currency code not filled");
        if (out != nullptr) *out = '\0';
        return 1;
    }
    const char *fields = nullptr;
    // Repeated queries for one key succeed here without a scan; a different key falls through to
    // the loop.
    if (user_info.datecur[slot + 1] != nullptr) fields = fieldsOfLine(user_info.datecur[slot + 1], key);
    bool similarCurrency = false;
    for (const char *line = user_info.datecur[slot]; fields == nullptr && line != nullptr && *line != '\0';
         line = nextLine(line)) {
        fields = fieldsOfLine(line, key);
        if (fields != nullptr) {
            user_info.datecur[slot + 1] = const_cast<char *>(line);
            break;
        }
        const char *p = skipBlanks(line);
        // Only matters with al_hide_format_errors set: for the key "EUR1" a line "C|EUR|..."
        // shares the first three characters, and the message is dropped.
        if (p[0] == 'C' && p[1] == '|' && std::strncmp(p + 2, key, 3) == 0) similarCurrency = true;
    }
    if (fields == nullptr) {
        if (al_hide_format_errors == 0)
            log_mesg(__FILE__, __LINE__, "get_format_entry", 0,
                     "get_format_entry pattern '%s' index %d entry %d not found\n", key, slot, entry);
        else if (!similarCurrency)
            log_mesg(__FILE__, __LINE__, "get_format_entry", 0,
                     "get_format_entry pattern '%s' index %d entry %d, format code %.3s not found\n", key, slot, entry,
                     key);
        if (out != nullptr) *out = '\0';
        return 1;
    }
    std::string field = fieldOf(fields, entry);
    if (out != nullptr) std::memcpy(out, field.c_str(), field.size() + 1);
    // An empty or absent field counts as failure although the line was found; out then holds an
    // empty text.
    return field.empty() ? 1 : 0;
}

// The numbers are the field order of an 'A' line: "A|007|EUR|D1|T1|U1" gives "EUR" as company 7's
// currency code and "D1" as its date code.
extern "C" int get_default_currency_code(char *out, int company) { return defaultCode(0, out, company); }
extern "C" int get_default_date_code(char *out, int company) { return defaultCode(1, out, company); }
extern "C" int get_default_time_code(char *out, int company) { return defaultCode(2, out, company); }
extern "C" int get_default_utc_code(char *out, int company) { return defaultCode(3, out, company); }

extern "C" int get_currency_format(const char *code, int entry, char *out, char *out2, int company) {
    return formatOf(DATECURR_C, get_default_currency_code, code, entry, out, out2, company);
}
extern "C" int get_date_format(const char *code, int entry, char *out, char *out2, int company) {
    return formatOf(DATECURR_D, get_default_date_code, code, entry, out, out2, company);
}
extern "C" int get_time_format(const char *code, int entry, char *out, char *out2, int company) {
    return formatOf(DATECURR_T, get_default_time_code, code, entry, out, out2, company);
}
extern "C" int get_utc_format(const char *code, int entry, char *out, char *out2, int company) {
    return formatOf(DATECURR_U, get_default_utc_code, code, entry, out, out2, company);
}
