// The data-language table: the base language first, then the active and the hidden ones
// in file order; codes normalised to five characters.
#include "al_1/data_langs.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/qve_files.h"

namespace {

// Loads the data languages into one process-wide table and answers lookups by index, code or
// iteration. Reading parses the text into separate lists, checks them as a whole, and only then
// publishes the block and its counts, so a failed read leaves no partial table. A language's
// number is its position in that block: 0 is the base, the active ones follow, the hidden ones
// come last. The lookups share this table and its current index, so a read has to come before
// them.
constexpr int kCodeLength = 5;
constexpr int kMaxActive = DATA_LANG_UND_INDEX;  // index 63 stays the undefined language's
constexpr int kMaxHidden = 64;
constexpr const char *kUnd = "und  ";
constexpr const char *kErroneous = "<erroneous language index>";

// The members are plain characters, which lets memcpy fill the table. A migration text starting
// with NUL means none was set.
struct DataLang {
    char migration[kCodeLength + 1];
    char code[kCodeLength + 1];
    char status;
};

struct DataLangTable {
    int active = 0;  // n; -1 without data languages
    int hidden = 0;  // h; -1 likewise
    int current = -1;
    bool read = false;
    bool migrating = false;
    bool failed = false;
    DataLang *entries = nullptr;
};

DataLangTable &table() {
    static DataLangTable t;
    return t;
}

bool codeCharacter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ' '; }

// Compares up to five characters without regard to case, so "EN_us" equals "en_US". Padding
// counts: "en" differs from "en   " because NUL meets a blank at the third character. A NUL on one
// side alone ends the loop as a difference, so neither text is read past its end.
bool sameCode(const char *a, const char *b) {
    for (int i = 0; i < kCodeLength; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
        if (a[i] == '\0') return true;
    }
    return true;
}

void setNone() {
    DataLangTable &t = table();
    t.active = -1;
    t.hidden = -1;
    t.entries = nullptr;
}

int total() { return table().active < 0 ? 0 : table().active + table().hidden; }

struct ParsedLine {
    std::string code;
    char status;
};

// The line's code and status by the pattern lllll:s; false when it does not match.
bool parseLine(const std::string &line, ParsedLine &parsed) {
    size_t i = 0;
    while (i < line.size() && i < static_cast<size_t>(kCodeLength) && codeCharacter(line[i])) ++i;
    // After at most five code characters the colon has to follow directly: "en_US:a" gives "en_US"
    // and 'a', while "en_USA:a" fails on its sixth character. Text behind the status character is
    // ignored.
    if (i == 0 || i >= line.size() || line[i] != ':' || i + 1 >= line.size()) return false;
    parsed.code = line.substr(0, i);
    parsed.status = line[i + 1];
    return true;
}

// A fatal error of the file: logged, and no table is kept.
int fail(const std::string &message) {
    log_mesg(__FILE__, __LINE__, "user", 0, "%s", message.c_str());
    setNone();
    table().failed = true;
    return -1;
}

std::string quoted(const char *before, const char *text, const char *after) {
    return std::string(before) + text + after;
}

}  // namespace

// Lower case up to the underscore, upper case after it, then blanks up to five characters: "EN_us"
// becomes "en_US" and "de" becomes "de   ". A null code gives five blanks; out needs six bytes.
extern "C" void normalise_data_lang(const char *code, char *out) {
    bool afterUnderscore = false;
    int n = 0;
    for (; code != nullptr && code[n] != '\0' && n < kCodeLength; ++n) {
        char c = code[n];
        if (c == '_') afterUnderscore = true;
        out[n] = static_cast<char>(afterUnderscore ? std::toupper(static_cast<unsigned char>(c))
                                                   : std::tolower(static_cast<unsigned char>(c)));
    }
    for (; n < kCodeLength; ++n) out[n] = ' ';
    out[kCodeLength] = '\0';
}

extern "C" int read_data_langs_from_buffer(const char *text) {
    DataLangTable &t = table();
    t.read = true;
    // No text counts as an installation without data languages and succeeds, with both counts at
    // -1.
    if (text == nullptr || *text == '\0') {
        setNone();
        return 0;
    }
    std::vector<DataLang> active, hidden;
    bool haveBase = false;
    DataLang base{};
    int lineNumber = 0;
    const char *p = text;
    while (*p != '\0') {
        const char *end = std::strchr(p, '\n');
        std::string line = end != nullptr ? std::string(p, end) : std::string(p);
        p = end != nullptr ? end + 1 : p + line.size();
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;  // an empty line (also the one after the last newline)
        line.erase(0, start);
        if (line[0] == '#') continue;
        ParsedLine parsed;
        if (!parseLine(line, parsed))
            return fail("Invalid line in data_langs (format=lllll:s) line# " + std::to_string(lineNumber) + ":[" +
                        line + "]");
        DataLang entry{};
        normalise_data_lang(parsed.code.c_str(), entry.code);
        entry.status = parsed.status;
        if (sameCode(entry.code, kUnd)) return fail(quoted("Data Language '", entry.code, "' not allowed"));
        switch (entry.status) {
            case 'b':
                if (haveBase) return fail("Multiple base data languages defined in data_langs");
                haveBase = true;
                base = entry;
                break;
            case 'a':
                active.push_back(entry);
                break;
            case '+':
            case '-':
                hidden.push_back(entry);
                break;
            default:
                log_mesg(__FILE__, __LINE__, "user", 0, "Invalid status %c at language %s in data_langs", entry.status,
                         entry.code);
                break;
        }
    }
    // Text holding only comments ends here as a failure, unlike empty text.
    if (!haveBase) return fail("no base data language defined");
    // The added 1 is the base language, so at most 62 'a' lines pass and the highest active index
    // is 62.
    if (static_cast<int>(active.size()) + 1 > kMaxActive || static_cast<int>(hidden.size()) > kMaxHidden)
        return fail("Too many data languages in data_langs");
    std::vector<DataLang> all;
    all.push_back(base);
    all.insert(all.end(), active.begin(), active.end());
    all.insert(all.end(), hidden.begin(), hidden.end());
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            if (sameCode(all[i].code, all[j].code)) return fail(quoted("duplicate data language [", all[j].code, "]"));
    auto *entries =
        static_cast<DataLang *>(mal_allocater(static_cast<long>(all.size() * sizeof(DataLang)), MAL_BASE | MAL_ZERO));
    if (entries == nullptr) return fail("Out of memory for data_langs");
    std::memcpy(entries, all.data(), all.size() * sizeof(DataLang));
    t.entries = entries;
    // The base counts as active: a base, two 'a' lines and one '+' line give active 3 and hidden
    // 1, with the hidden language at index 3.
    t.active = static_cast<int>(active.size()) + 1;
    t.hidden = static_cast<int>(hidden.size());
    return 0;
}

// Opens the file once; later calls repeat the first outcome. A missing file leaves the text empty
// and so ends as success without languages.
extern "C" int read_data_langs(void) {
    DataLangTable &t = table();
    if (t.read) return t.failed ? -1 : 0;
    Stream *stream = open_qve_file("%s", "lib/data_langs");
    std::string text;
    if (stream != nullptr) {
        char buffer[4096];
        long got;
        while ((got = sread_blok(buffer, sizeof buffer, stream)) > 0) text.append(buffer, static_cast<size_t>(got));
        sclose(stream);
    }
    int result = read_data_langs_from_buffer(text.c_str());
    t.current = 0;
    return result;
}

extern "C" int data_langs_configured(void) { return table().active > 0 ? 1 : 0; }

extern "C" int get_no_data_langs(void) { return table().active; }

extern "C" int get_no_data_langs_with_hidden(void) {
    DataLangTable &t = table();
    return t.active < 0 ? t.active : t.active + t.hidden;
}

// Start with *index at 0 and call while it returns 1; it advances the index itself, hidden
// languages included. 0 marks the end, -1 a table without languages. *code points into the table,
// not to a copy.
extern "C" int get_next_data_lang(int *index, char **code, char *status) {
    DataLangTable &t = table();
    if (t.active <= 0) return -1;
    if (index == nullptr || *index < 0 || *index >= total()) return 0;
    DataLang &entry = t.entries[*index];
    if (code != nullptr) *code = entry.code;
    if (status != nullptr) *status = entry.status;
    ++*index;
    return 1;
}

extern "C" int get_current_data_lang_ix(void) { return table().active <= 0 ? -1 : table().current; }

extern "C" const char *get_current_data_lang(void) { return get_data_lang(get_current_data_lang_ix()); }

extern "C" const char *get_base_data_lang(void) { return get_data_lang(table().active > 0 ? 0 : -1); }

// Returns a text for any index, never null; one out of range gives the erroneous-index text.
extern "C" const char *get_data_lang(int index) {
    if (index == DATA_LANG_UND_INDEX) return kUnd;
    if (index < 0 || index >= total()) return kErroneous;
    return table().entries[index].code;
}

// Searches the base and active entries only, so a hidden language's code gives -1. The undefined
// language is found even without a table.
extern "C" int get_data_lang_ix(const char *code) {
    if (code == nullptr) return -1;
    if (sameCode(code, kUnd)) return DATA_LANG_UND_INDEX;
    DataLangTable &t = table();
    for (int i = 0; i < t.active; ++i)
        if (sameCode(t.entries[i].code, code)) return i;
    return -1;
}

// A code not among the base and active languages returns 1 and leaves the current one as it was.
extern "C" int set_current_data_lang(const char *code) {
    DataLangTable &t = table();
    for (int i = 0; i < t.active; ++i) {
        if (sameCode(t.entries[i].code, code)) {
            t.current = i;
            return 0;
        }
    }
    return 1;
}

extern "C" void set_current_data_lang_ix(int index) { table().current = index; }

extern "C" int set_data_lang_migration(int index, const char *code) {
    DataLangTable &t = table();
    if (index < 0 || index >= total()) return index;
    char *migration = t.entries[index].migration;
    int n = 0;
    // Copied as given, without normalising case. A null code becomes five blanks, which still
    // counts as a migration text because it doesn't start with NUL.
    for (; code != nullptr && code[n] != '\0' && n < kCodeLength; ++n) migration[n] = code[n];
    for (; n < kCodeLength; ++n) migration[n] = ' ';
    migration[kCodeLength] = '\0';
    t.migrating = true;
    return index;
}

extern "C" const char *get_data_lang_migration(int index) {
    DataLangTable &t = table();
    if (t.migrating && index != DATA_LANG_UND_INDEX && index >= 0 && index < total() &&
        t.entries[index].migration[0] != '\0')
        return t.entries[index].migration;
    return get_data_lang(index);
}
