// The 116 keywords of the SQL dialect, in alphabetical order; ANSI-only ones are identifiers
// in native mode.
#include "sql/Statement/SQLKeywords.h"

#include <cstring>

#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql_yacc.hpp"

namespace {
// Each entry holds the word, its parser token and whether it is ANSI-only. Words must be in lower
// case, because a lookup converts only the text it is given. Several words may share a token: char
// and character both give CHAR, and true and false both give INTEGER_LITERAL.
const SQLKeyword kKeywords[] = {
    {"alike", ALIKE, false},
    {"all", ALL, false},
    {"and", AND, false},
    {"array", ARRAY, false},
    {"as", AS, false},
    {"asc", ASC, false},
    {"avg", AVG, false},
    {"between", BETWEEN, false},
    {"both", BOTH, false},
    {"buffer", BUFFER, false},
    {"by", BY, false},
    {"case", CASE, false},
    {"cast", CAST, false},
    {"char", CHAR, true},
    {"character", CHAR, true},
    {"clear", CLEAR, false},
    {"clearunref", CLEARUNREF, false},
    {"coalesce", COALESCE, true},
    {"convert_tz", CONVERT_TZ, false},
    {"count", COUNT, false},
    {"cross", CROSS, false},
    {"current_date", CURRENT_DATE, false},
    {"current_timestamp", CURRENT_TIMESTAMP, false},
    {"date", DATE, false},
    {"date.num", DATE_NUM, false},
    {"date.to.num", DATE_TO_NUM, false},
    {"day", DAY, true},
    {"delete", DELETE, false},
    {"desc", DESC, false},
    {"distinct", DISTINCT, false},
    {"else", ELSE, false},
    {"empty", EMPTY, false},
    {"end", END, false},
    {"enum_description", ENUM_DESCRIPTION, false},
    {"escape", ESCAPE, false},
    {"exists", EXISTS, false},
    {"extract", EXTRACT, true},
    {"false", INTEGER_LITERAL, false},
    {"fetching", FETCHING, false},
    {"first", FIRST, false},
    {"for", FOR, false},
    {"from", FROM, false},
    {"full", FULL, false},
    {"group", GROUP, false},
    {"having", HAVING, false},
    {"hint", HINT, false},
    {"hints", HINTS, false},
    {"hour", HOUR, true},
    {"in", IN, false},
    {"index", INDEX, false},
    {"inner", INNER, false},
    {"inrange", INRANGE, false},
    {"int", INTEGER, true},
    {"integer", INTEGER, false},
    {"interval", INTERVAL, true},
    {"is", IS, false},
    {"join", JOIN, false},
    {"last", LAST, false},
    {"leading", LEADING, false},
    {"left", LEFT, false},
    {"like", LIKE, false},
    {"lower", LOWER, true},
    {"max", MAX, false},
    {"min", MIN, false},
    {"minute", MINUTE, true},
    {"ml_check_in_lang", ML_CHECK_IN_LANG, false},
    {"ml_lang_of", ML_LANG_OF, false},
    {"ml_one_lang", ML_ONE_LANG, false},
    {"month", MONTH, true},
    {"no", NO, false},
    {"not", NOT, false},
    {"null", NULL_, false},
    {"on", ON, false},
    {"or", OR, false},
    {"order", ORDER, false},
    {"ordered", ORDERED, false},
    {"outer", OUTER, false},
    {"path", PATH, false},
    {"prepared", PREPARED, false},
    {"raw", RAW, false},
    {"real", REAL, false},
    {"refers", REFERS, false},
    {"regexp_like", REGEXP_LIKE, false},
    {"repeat", REPEAT, false},
    {"retry", RETRY, false},
    {"right", RIGHT, false},
    {"row", ROW, false},
    {"rows", ROWS, false},
    {"second", SECOND, true},
    {"select", SELECT, false},
    {"set", SET, false},
    {"setunref", SETUNREF, false},
    {"size", SIZE, false},
    {"skip", SKIP, false},
    {"string", STRING, false},
    {"subhint", SUBHINT, false},
    {"substring", SUBSTRING, true},
    {"sum", SUM, false},
    {"text_content", TEXT_CONTENT, false},
    {"then", THEN, false},
    {"timestamp", TIMESTAMP, false},
    {"to", TO, false},
    {"trailing", TRAILING, false},
    {"trim", TRIM, false},
    {"true", INTEGER_LITERAL, false},
    {"union", UNION, false},
    {"unref", UNREF, false},
    {"update", UPDATE, false},
    {"upper", UPPER, true},
    {"use", USE, false},
    {"varchar", VARCHAR, true},
    {"varcharacter", VARCHAR, true},
    {"when", WHEN, false},
    {"where", WHERE, false},
    {"with", WITH, false},
    {"year", YEAR, true},
};
constexpr int kCount = sizeof kKeywords / sizeof kKeywords[0];
// The length of current_timestamp. A longer word added to the table would never be found unless
// this grows with it, since SQLFindKeyword turns longer texts away first.
constexpr unsigned kLongest = 17;
}  // namespace

// Hands out the static table itself, in its alphabetical order; count must not be null.
const SQLKeyword *SQLKeywordTable(int *count) {
    *count = kCount;
    return kKeywords;
}

namespace {
// The words under open addressing, built once: a lookup costs one hash and mostly one compare.
class KeywordIndex {
public:
    // A word whose slot is taken moves on to the next free one, and from slot 511 the mask leads
    // back to 0. The loop ends only because there are more slots than words.
    KeywordIndex() {
        for (const SQLKeyword &k : kKeywords) {
            unsigned i = Hash(k.word, static_cast<unsigned>(std::strlen(k.word))) & kMask;
            while (slots[i]) i = (i + 1) & kMask;
            slots[i] = &k;
        }
    }
    // Building and finding must hash alike, so both pass lower case and the exact length. For
    // "as", h goes 2, 159, 5044; folding gives 5011, and the mask makes that slot 403.
    static unsigned Hash(const char *lower, unsigned length) {
        unsigned h = length;
        // The cast keeps the result the same whether char is signed or not.
        for (unsigned i = 0; i < length; ++i) h = h * 31 + static_cast<unsigned char>(lower[i]);
        // Mixes higher bits into the low nine, the only ones the mask keeps.
        return h ^ (h >> 7);
    }
    const SQLKeyword *Find(const char *lower, unsigned length) const {
        // Follows the same path as the insertion. Words are never removed, so the first empty slot
        // proves that the word is absent. The length check after the comparison keeps "int" from
        // matching "integer".
        for (unsigned i = Hash(lower, length) & kMask; slots[i]; i = (i + 1) & kMask)
            if (std::strncmp(slots[i]->word, lower, length) == 0 && slots[i]->word[length] == '\0') return slots[i];
        return nullptr;
    }

private:
    static constexpr unsigned kSlots = 512;  // over four times the words: short probes
    // Works as a remainder only while kSlots is a power of two.
    static constexpr unsigned kMask = kSlots - 1;
    // The slots point into kKeywords, so a result stays valid for the rest of the process.
    const SQLKeyword *slots[kSlots] = {};
};
}  // namespace

// The text needs no terminator, as only length characters are read. ANSI-only words are returned
// too; the caller has to look at the flag and choose by mode.
const SQLKeyword *SQLFindKeyword(const char *text, unsigned length) {
    // This must come before the copy, as lower has room for exactly kLongest characters and gets
    // no terminator.
    if (length == 0 || length > kLongest) return nullptr;
    // Keywords are ASCII: only A to Z change, whatever the locale.
    char lower[kLongest];
    for (unsigned i = 0; i < length; ++i) {
        const char c = text[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Built by the first lookup that gets this far, and only once even when threads arrive
    // together; after that it is only read.
    static const KeywordIndex index;
    return index.Find(lower, length);
}
