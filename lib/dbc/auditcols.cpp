// The audit-columns table: reading lib/audit_cols, the lookups from the most to the least
// specific key, and the AUDITCOLS body in both directions.
#include "dbc/auditcols.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/hashtbl.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/qve_files.h"
#include "dbc/dbc_file.h"

namespace {

// Keeps a hash table from audit keys to levels and answers how strongly a table or column is
// audited. Entries come from lib/audit_cols or from a stream written by audit_send_auditcols; both
// ways end in setLevel, which only raises levels, so repeated loads add up. Keys have the form
// table:company or table:company:column, and lookups try them from exact to wildcard and keep the
// highest level. All functions share the one object behind state(), and audit_reset_auditcols
// returns it to its starting values.
constexpr unsigned kSlots = 221;
constexpr const char *kReadCaller = "Read audit_cols";
constexpr const char *kCheckCaller = "Reading audit_cols file";
constexpr const char *kReceiveCaller = "Receiving auditcols file";
// Longest key a valid file gives is 21 bytes; the receiver keeps a little more and drops the rest.
constexpr int kReceiveKeyMax = 64;

// The table chains entries through link. The key is a separate block that freeEntry releases.
struct AuditEntry {
    AuditEntry *link;
    char *key;
    int level;
};

struct AuditState {
    HashTbl *table = nullptr;
    bool initialized = false;
    long configId = 0;
};

AuditState &state() {
    static AuditState s;
    return s;
}

// Trace hook of the parser and inserter: does nothing.
void audit_debug(const char *, const std::string &) {}

bool createTable() {
    // Returns early when a table exists, so a second read or receive adds to it instead of
    // replacing it.
    if (state().table != nullptr) return true;
    // The sample is never inserted; it only shows the table where the link and key members lie in
    // an entry.
    AuditEntry sample{};
    state().table = creat_hash_tbl(&sample, &sample.link, &sample.key, kSlots, HASH_KEY_POINTER, nullptr);
    return state().table != nullptr;
}

// Adds the key with the level, or raises an existing key to it; false when out of memory.
bool setLevel(const std::string &key, int level) {
    auto *entry = static_cast<AuditEntry *>(hash_search(state().table, key.c_str()));
    if (entry != nullptr) {
        // The higher level wins whatever the order: C followed by A ends at 3, and A followed by C
        // stays at 3.
        if (entry->level < level) {
            entry->level = level;
            audit_debug("raised", key);
        } else {
            audit_debug("ignored", key);
        }
        return true;
    }
    entry = static_cast<AuditEntry *>(mal_allocater(sizeof(AuditEntry), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (entry == nullptr) return false;
    entry->key = mal_strsave(key.c_str(), MAL_DEFAULT | MAL_FREEABLE, 0);
    if (entry->key == nullptr) {
        // The entry is not in the table yet, so nothing else would release it.
        mal_free(entry);
        return false;
    }
    entry->level = level;
    // Linked only once the key is set, since the table finds entries by it.
    hash_link(state().table, entry);
    audit_debug("added", key);
    return true;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part. The
// callers rely on this to notice missing names.
std::vector<std::string> splitAt(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Exactly three digits or a lone asterisk: "007" passes and "7" does not, which matches the padded
// numbers lookupKey writes.
bool isCompnr(const std::string &text) {
    return text == "*" ||
           (text.size() == 3 && std::isdigit(static_cast<unsigned char>(text[0])) &&
            std::isdigit(static_cast<unsigned char>(text[1])) && std::isdigit(static_cast<unsigned char>(text[2])));
}

struct AuditLine {
    std::string table, companies, columns;
    // Tells a line without a fourth field, which covers the whole table, from one whose fourth
    // field is empty, which is refused later.
    bool hasColumns = false;
    int level = 0;
};

bool parseLine(const std::string &line, AuditLine &out) {
    std::vector<std::string> fields = splitAt(line, ':');
    // "abcde123:000,100:C:col1,col2" has four fields: table, companies, level and columns. Without
    // the last one it is a whole-table line.
    if (fields.size() < 3 || fields.size() > 4) return false;
    if (fields[0].empty() || fields[1].empty()) return false;
    if (fields[2] == "A")
        out.level = AUDIT_ALWAYS;
    else if (fields[2] == "C")
        out.level = AUDIT_WHEN_CHANGED;
    else
        return false;
    out.table = fields[0];
    out.companies = fields[1];
    out.hasColumns = fields.size() == 4;
    if (out.hasColumns) out.columns = fields[3];
    audit_debug("read", line);
    return true;
}

bool checkCombination(const std::string &table, const std::string &compnr, const std::vector<std::string> &columns) {
    if (table.size() > 8) {
        log_mesg(__FILE__, __LINE__, kCheckCaller, 0, "Warning tablename '%s' invalid", table.c_str());
        return false;
    }
    // An empty name, as in "col1,,col2", is refused here as well as one that is too long.
    for (const std::string &column : columns)
        if (column.empty() || column.size() > 8) {
            log_mesg(__FILE__, __LINE__, kCheckCaller, 0, "Warning columnname '%s' invalid", column.c_str());
            return false;
        }
    if (!isCompnr(compnr)) {
        log_mesg(__FILE__, __LINE__, kCheckCaller, 0, "Warning company number '%s' invalid", compnr.c_str());
        return false;
    }
    // Longer names were refused above, so columns are accepted only with a table name of exactly 8
    // characters; shorter ones act as prefixes.
    if (!columns.empty() && table.size() < 8) {
        log_mesg(__FILE__, __LINE__, kCheckCaller, 0, "Warning no columns allowed with partial table specification");
        return false;
    }
    return true;
}

bool insertLine(const AuditLine &line) {
    std::vector<std::string> columns;
    if (line.hasColumns) columns = splitAt(line.columns, ',');
    // A single asterisk means the same as no column list. Mixed with other names it is treated as
    // an ordinary column name.
    bool wholeTable = !line.hasColumns || (columns.size() == 1 && columns[0] == "*");
    for (const std::string &compnr : splitAt(line.companies, ',')) {
        // Each company is checked just before its keys are added, so the companies ahead of a
        // refused one are already in the table.
        if (!checkCombination(line.table, compnr, wholeTable ? std::vector<std::string>{} : columns)) return false;
        std::string tableKey = line.table + ":" + compnr;
        if (wholeTable) {
            if (!setLevel(tableKey, line.level)) return false;
            continue;
        }
        for (const std::string &column : columns) {
            // The table key gets a marker so that lookups without a column can tell that some
            // column is audited. "abcde123:100:C:col1" stores "abcde123:100" at 1 and
            // "abcde123:100:col1" at 2.
            if (hash_search(state().table, tableKey.c_str()) == nullptr && !setLevel(tableKey, AUDIT_SOME_COLUMN))
                return false;
            if (!setLevel(tableKey + ":" + column, line.level)) return false;
        }
    }
    return true;
}

// Builds the key for one step, from 1, the exact column and company, to 10, "*:*". For table
// "abcde123" and company 7, step 3 gives "abcde123:007", step 5 "abcde:007" and step 7 "ab:007".
// Within each pair the numbered company comes before the asterisk.
std::string lookupKey(int level, const std::string &table, int compnr, const char *column) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", compnr);
    std::string key;
    switch (level) {
        case 1:
            key = table + ":" + number + ":" + column;
            break;
        case 2:
            key = table + ":*:" + column;
            break;
        case 3:
            key = table + ":" + number;
            break;
        case 4:
            key = table + ":*";
            break;
        case 5:
            key = table.substr(0, 5) + ":" + number;
            break;
        case 6:
            key = table.substr(0, 5) + ":*";
            break;
        case 7:
            key = table.substr(0, 2) + ":" + number;
            break;
        case 8:
            key = table.substr(0, 2) + ":*";
            break;
        case 9:
            key = std::string("*:") + number;
            break;
        default:
            key = "*:*";
            break;
    }
    // Only the first character is lowered; the rest must match the stored key as written.
    if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return key;
}

// The first match does not decide: a column stored at 2 still yields 3 when "*:*" is stored at 3.
// The loop stops early only at AUDIT_ALWAYS, which nothing can exceed.
int highestLevel(const char *table, int compnr, const char *column, int first) {
    if (state().table == nullptr || table == nullptr) return AUDIT_LOG_NEVER;
    int best = AUDIT_LOG_NEVER;
    for (int level = first; level <= 10 && best < AUDIT_ALWAYS; ++level) {
        std::string key = lookupKey(level, table, compnr, column != nullptr ? column : "");
        auto *entry = static_cast<AuditEntry *>(hash_search(state().table, key.c_str()));
        if (entry != nullptr && entry->level > best) best = entry->level;
    }
    return best;
}

void freeEntry(void *element) {
    mal_free(static_cast<AuditEntry *>(element)->key);  // the table frees the entry itself
}

}  // namespace

extern "C" int audit_read_auditcols(void) {
    Stream *file = open_qve_file("lib/audit_cols");
    if (file == nullptr) {
        // A missing file counts as a finished read with no rules. No table is made, so
        // audit_using_auditcols still answers 0 unless one existed before.
        state().initialized = true;
        return 0;
    }
    std::string text;
    time_t modified = 0;
    WholeFileResult read = dbc_read_whole(file, text, &modified);
    sclose(file);
    switch (read) {
        case WholeFileResult::no_status:
            log_mesg(__FILE__, __LINE__, kReadCaller, 0,
                     "Cannot determine last modification time of $QVE/lib/audit_cols");
            return -1;
        case WholeFileResult::not_regular:
        case WholeFileResult::no_size:
            log_mesg(__FILE__, __LINE__, kReadCaller, 0, "Cannot determine size of $QVE/lib/audit_cols file");
            return -1;
        case WholeFileResult::read_failed:
            log_mesg(__FILE__, __LINE__, kReadCaller, 0, "Error in reading %d bytes from $QVE/lib/audit_cols file",
                     static_cast<int>(text.size()));
            return -1;
        case WholeFileResult::ok:
            break;
    }
    state().configId = static_cast<long>(modified);
    if (!createTable()) {
        log_mesg(__FILE__, __LINE__, kReadCaller, 0, "Cannot create hash structure");
        return -1;
    }
    // Gives the last line an end too, so the search below finds a newline for every line, even
    // when the file is empty.
    text += '\n';
    size_t start = 0;
    // Blank lines and comments are counted as well, so the number in the message matches the file.
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] != '#') {
            AuditLine parsed;
            if (!parseLine(line, parsed) || !insertLine(parsed)) {
                // The message shows everything from the failing line to the end of the file, less
                // the newline added above.
                std::string rest = text.substr(start, text.size() - 1 - start);
                log_mesg(__FILE__, __LINE__, kReadCaller, 0,
                         "Error in processing $QVE/lib/audit_cols file at line #%d [%s]", number, rest.c_str());
                return -1;
            }
        }
        start = end + 1;
    }
    // Reached only when every line was accepted; a failed read leaves the flag as it was.
    state().initialized = true;
    return 0;
}

extern "C" int audit_using_auditcols(void) { return state().table != nullptr && state().initialized ? 1 : 0; }

extern "C" int audit_send_auditcols(Stream *stream) {
    // The id travels as 32 bits, and the receiver reads it back as a signed value.
    if (w_bu4(stream, static_cast<uint32_t>(state().configId)) < 0) return -1;
    int slot = 0;
    if (state().table != nullptr)
        for (void *e = hash_seq(state().table, nullptr, &slot); e != nullptr; e = hash_seq(state().table, e, &slot)) {
            auto *entry = static_cast<AuditEntry *>(e);
            // The length includes the NUL, which the receiver needs to find the end of the key.
            if (swrite_blok(entry->key, static_cast<long>(std::strlen(entry->key)) + 1, stream) < 0 ||
                w_bu4(stream, static_cast<uint32_t>(entry->level)) < 0)
                return -1;
        }
    // The lone NUL reads back as a key of length 0, which ends the receiver's loop. Stored keys
    // are never empty, so it cannot be mistaken for an entry.
    return sputc(0, stream) < 0 ? -1 : 0;
}

extern "C" int audit_receive_auditcols(Stream *stream) {
    if (!createTable()) {
        log_mesg(__FILE__, __LINE__, kReceiveCaller, 0, "Cannot create auditcols hash structure");
        return -1;
    }
    int32_t id = r_long(stream);
    // r_long returns only the number, so a short read has to be recognised by the stream's error
    // flag.
    if (stream->flags & SF_ERROR) return -1;
    state().configId = id;
    char key[kReceiveKeyMax];
    for (;;) {
        int length = r_string_n(stream, key, sizeof key);
        if (length < 0) return -1;
        if (length == 0) break;
        int32_t level = r_long(stream);
        if (stream->flags & SF_ERROR) return -1;
        // Goes through the same raising rule as the file, so received entries merge with what the
        // table already holds.
        if (!setLevel(key, level)) {
            log_mesg(__FILE__, __LINE__, kReceiveCaller, 0, "Cannot create auditcols hash structure entry");
            return -1;
        }
    }
    state().initialized = true;
    return 0;
}

extern "C" long auditcols_config_id(void) { return state().configId; }

extern "C" int auditcols_column_is_logged(const char *table, int compnr, const char *column) {
    // The some-column marker falls to the default and gives 0, since it says nothing about the
    // column asked for.
    switch (highestLevel(table, compnr, column, 1)) {
        case AUDIT_ALWAYS:
            return 2;
        case AUDIT_WHEN_CHANGED:
            return 1;
        default:
            return 0;
    }
}

extern "C" int auditcols_some_column_is_logged(const char *table, int compnr) {
    // Starts at step 3, past the two column keys; the marker on the table key stands in for them.
    return highestLevel(table, compnr, nullptr, 3) > AUDIT_LOG_NEVER ? 1 : 0;
}

extern "C" void audit_dump_auditcols(FILE *file) {
    static const char *const names[] = {"log never", "some column logged", "log when changed", "log always"};
    std::fprintf(file, "Auditcols entries:\n");
    int slot = 0;
    if (state().table == nullptr) return;
    for (void *e = hash_seq(state().table, nullptr, &slot); e != nullptr; e = hash_seq(state().table, e, &slot)) {
        auto *entry = static_cast<AuditEntry *>(e);
        // Received levels are stored as they come, so the index is checked before names is read.
        const char *name = entry->level >= 0 && entry->level <= 3 ? names[entry->level] : "???";
        std::fprintf(file, "  Key: %-*s  %s\n", 30, entry->key, name);
    }
}

extern "C" void audit_reset_auditcols(void) {
    // The callback releases each key before its entry goes. The assignment below then clears the
    // old table pointer, so the next load creates a new one.
    if (state().table != nullptr) hash_destroy(state().table, freeEntry);
    state() = AuditState{};
}
