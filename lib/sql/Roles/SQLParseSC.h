// Parsing a role condition text against one table into a semantic search condition.
#pragma once

class SQLLanguageParameter;
class SQLVTSCSearchCond;
class SQLVTTable;

// The condition (owned by the caller), or null when the parser built none. Throws
// SQLException "QR000" (syntax), "QR001" (literal range), "QR002" (unknown column), all
// with native 217; nothing built is left behind. Not re-entrant.
SQLVTSCSearchCond *SQLParseSC(SQLLanguageParameter *language, const char *text, SQLVTTable *table);
