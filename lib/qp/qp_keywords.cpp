// The keywords of the classic query language and their symbol table.
#include "al_1/hashtbl.h"
#include "qp_lex.h"
#include "qp_oper.h"

namespace {

// Maps a lowered word to its token record through a hash table laid over a static array.
// init_symtab links the array's own entries into the table, and qpc_keyword returns a pointer into
// that array, so callers must not free the result. The table has to exist before the first lookup,
// which qpc_lex_start ensures by calling init_symtab.
struct Keyword {
    Keyword *link;
    QpToken token;
};

// The words are in lower case because the lexer lowers a word before looking it up. A dotted entry
// such as "date.num" can match since the lexer counts '.' as part of a word. New keywords go
// before the TK_EOF entry, which ends the loading loop. The array is not const, as the table
// chains entries through link.
Keyword kKeywords[] = {
    {nullptr, {TK_SELECT, "select"}},
    {nullptr, {TK_DELETE, "delete"}},
    {nullptr, {TK_UPDATE, "update"}},
    {nullptr, {TK_FROM, "from"}},
    {nullptr, {TK_COUNT, "count"}},
    {nullptr, {TK_AVG, "avg"}},
    {nullptr, {TK_MAX, "max"}},
    {nullptr, {TK_MIN, "min"}},
    {nullptr, {TK_SUM, "sum"}},
    {nullptr, {TK_DATE, "date"}},
    {nullptr, {TK_DATE_NUM, "date.num"}},
    {nullptr, {TK_DATE_TO_NUM, "date.to.num"}},
    {nullptr, {TK_WHERE, "where"}},
    {nullptr, {TK_ORDER, "order"}},
    {nullptr, {TK_GROUP, "group"}},
    {nullptr, {TK_BY, "by"}},
    {nullptr, {TK_HAVING, "having"}},
    {nullptr, {TK_OR, "or"}},
    {nullptr, {TK_AND, "and"}},
    {nullptr, {TK_NOT, "not"}},
    {nullptr, {TK_ASC, "asc"}},
    {nullptr, {TK_DESC, "desc"}},
    {nullptr, {TK_BETWEEN, "between"}},
    {nullptr, {TK_INRANGE, "inrange"}},
    {nullptr, {TK_EXISTS, "exists"}},
    {nullptr, {TK_IN, "in"}},
    {nullptr, {TK_LIKE, "like"}},
    {nullptr, {TK_ALIKE, "alike"}},
    {nullptr, {TK_ESCAPE, "escape"}},
    {nullptr, {TK_REFERRED, "referred"}},
    {nullptr, {TK_REFERS, "refers"}},
    {nullptr, {TK_TO, "to"}},
    {nullptr, {TK_PATH, "path"}},
    {nullptr, {TK_UNREF, "unref"}},
    {nullptr, {TK_SKIP, "skip"}},
    {nullptr, {TK_CLEAR, "clear"}},
    {nullptr, {TK_SETUNREF, "setunref"}},
    {nullptr, {TK_CLEARUNREF, "clearunref"}},
    {nullptr, {TK_FOR, "for"}},
    {nullptr, {TK_UPDATE, "update"}},
    {nullptr, {TK_USING, "using"}},
    {nullptr, {TK_AS, "as"}},
    {nullptr, {TK_PREPARED, "prepared"}},
    {nullptr, {TK_SET, "set"}},
    {nullptr, {TK_WITH, "with"}},
    {nullptr, {TK_ROWS, "rows"}},
    {nullptr, {TK_RETRY, "retry"}},
    {nullptr, {TK_REPEAT, "repeat"}},
    {nullptr, {TK_LAST, "last"}},
    {nullptr, {TK_ROW, "row"}},
    {nullptr, {TK_EMPTY, "empty"}},
    {nullptr, {TK_TIMESTAMP, "timestamp"}},
    {nullptr, {TK_CURRENT_DATE, "current_date"}},
    {nullptr, {TK_CURRENT_TIMESTAMP, "current_timestamp"}},
    {nullptr, {TK_HINT, "hint"}},
    {nullptr, {TK_USE, "use"}},
    {nullptr, {TK_INDEX, "index"}},
    {nullptr, {TK_ON, "on"}},
    {nullptr, {TK_ARRAY, "array"}},
    {nullptr, {TK_FETCHING, "fetching"}},
    {nullptr, {TK_SIZE, "size"}},
    {nullptr, {TK_ALL, "all"}},
    {nullptr, {TK_FIRST, "first"}},
    {nullptr, {TK_BUFFER, "buffer"}},
    {nullptr, {TK_ORDERED, "ordered"}},
    {nullptr, {TK_NO, "no"}},
    {nullptr, {TK_HINTS, "hints"}},
    {nullptr, {TK_EOF, "dummy"}},
};

constexpr unsigned kSymtabSlots = 59;

// Null until the first init_symtab, and so also the mark that loading is still to be done.
HashTbl *sQpcSymtab;

}  // namespace

void init_symtab(void) {
    if (sQpcSymtab != nullptr) return;
    // Sits behind the same guard as the keywords, so the operator table is filled once too.
    qp_define_oper();
    Keyword &sample = kKeywords[0];
    // The sample entry shows the table where the link and the key lie within a Keyword.
    sQpcSymtab = creat_hash_tbl(&sample, &sample.link, &sample.token.text, kSymtabSlots, HASH_KEY_POINTER, nullptr);
    for (Keyword &k : kKeywords) {
        if (k.token.token == TK_EOF) break;
        // The second "update" entry names the same keyword.
        if (hash_psearch(sQpcSymtab, k.token.text) == nullptr) hash_link(sQpcSymtab, &k);
    }
}

const QpToken *qpc_keyword(const char *word) {
    // The search does not lower the word; the caller has to.
    auto *k = static_cast<Keyword *>(hash_psearch(sQpcSymtab, word));
    return k != nullptr ? &k->token : nullptr;
}
