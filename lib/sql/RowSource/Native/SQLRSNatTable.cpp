// Named, joined and derived tables and their texts.
#include "sql/RowSource/Native/SQLRSNatTable.h"

#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/RowSource/Native/SQLRSNatDbsColumn.h"
#include "sql/RowSource/Native/SQLRSNatQuery.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"

// Writes the tables of a FROM clause: named tables, joins and derived tables. A bit mask, with one
// bit per data language, decides which language tables a named table joins to itself. It starts
// with all languages, and SimplifyTree can narrow it before printing. Joins print their operands
// recursively and ask the right one through PrintsAsJoin whether it needs parentheses.
uint64_t SQLRSNatAllLanguages() {
    const int count = SQLRuntime::DataLanguageCount();
    // Three languages give binary 111. From 64 on the full mask is written directly, since
    // shifting a 64-bit value by 64 is undefined.
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Copies the name, but keeps just the pointer to the language description, which must outlive the
// table.
SQLRSNatTableName::SQLRSNatTableName(const char *tableName, SQLSchemaPtr schema, const _dbs_table *mlDescription)
    : name(new char[std::strlen(tableName) + 1]),
      schema(std::move(schema)),
      mlDescription(mlDescription),
      usedLangs(SQLRSNatAllLanguages()) {
    std::strcpy(name, tableName);
}

SQLRSNatTableName::~SQLRSNatTableName() { delete[] name; }

// Narrows the mask to the languages that consumers read from multi-language columns. Without a
// description or a schema it stays as it was.
void SQLRSNatTableName::SimplifyTree(SQLRSSimplifyInfo *info) {
    if (!mlDescription || !schema.Get()) return;
    uint64_t used = 0;
    for (int column = 0; column < schema->GetNumCols(); ++column) {
        if (schema->GetColumnDescriptor(column)->type != JSQL_ML_STRING) continue;
        try {
            used |= info->GetColumnLanguageUsage(column);
        } catch (const SkipListExNotExists &) {
            // a column the consumers hold no usage for adds no language
        }
    }
    // Assigned after the whole walk, so a table whose multi-language columns go unused ends with 0
    // and joins no language table.
    usedLangs = used;
}

// Finds the next language at or after index that needs a join, or -1. Index 0 is skipped because
// the language table holds just the other languages. With three languages and mask binary 101,
// index 1 gives 2 and index 3 gives -1.
int SQLRSNatTableName::NextJoinedLanguage(int index) const {
    if (!mlDescription) return -1;
    for (int i = index < 1 ? 1 : index; i < SQLRuntime::DataLanguageCount(); ++i)
        if (usedLangs >> i & 1) return i;
    return -1;
}

Bool SQLRSNatTableName::PrintsAsJoin() const { return NextJoinedLanguage(1) >= 0; }

void SQLRSNatTableName::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append(name);
    printer.Append(" ");
    alias.print(printer, ctxt);
    // Adds one join per used language. The language code in the alias keeps several joins of the
    // same language table apart, and the table's own alias separates them from those of other
    // tables.
    for (int i = NextJoinedLanguage(1); i >= 0; i = NextJoinedLanguage(i + 1)) {
        const char *lang = SQLRuntime::DataLanguageCode(i);
        // s_<lang>_<alias>, or with a column s_<lang>_<alias>.<column>
        auto side = [&](const char *column) {
            printer.Append("s_");
            printer.Append(lang);
            printer.Append("_");
            alias.print(printer, ctxt);
            if (!column) return;
            printer.Append(".");
            printer.Append(column);
        };
        printer.Append(" INNER JOIN ");
        printer.Append(mlDescription->languageTable);
        printer.Append(" ");
        side(nullptr);
        printer.Append(" ON ");
        side(mlDescription->keyColumn);
        printer.Append(" = ");
        alias.print(printer, ctxt);
        printer.Append(".");
        printer.Append(mlDescription->keyColumn);
        printer.Append(" AND ");
        side(mlDescription->languageColumn);
        printer.Append(" = ");
        SQLRSNatAppendQuoted(printer, lang, static_cast<int>(std::strlen(lang)));
    }
}

// Simplification is meant for named tables, so a call on a join counts as an error in the caller.
void SQLRSNatJoinedTable::SimplifyTree(SQLRSSimplifyInfo *) { SQL_ABORT("SQLRSNatJoinedTable::SimplifyTree called"); }

// A joined right operand goes in parentheses: t1 LEFT JOIN t2 CROSS JOIN t3 ON c reads as
// (t1 LEFT JOIN t2) CROSS JOIN t3 and loses t1's unmatched rows.
void SQLRSNatJoinedTable::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    const Bool crossJoin = SQLDatabase::Instance().SupportsCrossJoin();
    left->print(printer, ctxt);
    switch (type) {
        case SQL_INNER_JOIN:
            // Without a condition this is a cross join. Where the database lacks that keyword, it
            // becomes an INNER JOIN, completed below by an ON that holds for every row pair.
            printer.Append(condition.Get() || !crossJoin ? " INNER JOIN " : " CROSS JOIN ");
            break;
        case SQL_LEFT_OUTER_JOIN:
            printer.Append(" LEFT JOIN ");
            break;
        case SQL_RIGHT_OUTER_JOIN:
            printer.Append(" RIGHT JOIN ");
            break;
        case SQL_FULL_OUTER_JOIN:
            printer.Append(" FULL JOIN ");
            break;
    }
    // The left operand needs no such test, because joins written in a row already group to the
    // left.
    const Bool nested = right->PrintsAsJoin();
    if (nested) printer.Append("(");
    right->print(printer, ctxt);
    if (nested) printer.Append(")");
    if (condition.Get()) {
        printer.Append(" ON ");
        condition->print(printer, ctxt);
    } else if (!crossJoin) {
        printer.Append(" ON 1=1");
    }
}

// Defined here, where the query type held by the table is complete.
SQLRSNatDerivedTable::SQLRSNatDerivedTable() = default;
SQLRSNatDerivedTable::~SQLRSNatDerivedTable() = default;

void SQLRSNatDerivedTable::SimplifyTree(SQLRSSimplifyInfo *) { SQL_ABORT("SQLRSNatDerivedTable::SimplifyTree called"); }

// The parentheses enclose the whole query, so a union inside stays one unit. The query must be set
// before printing, as CreateDerivedTable leaves that to its caller.
void SQLRSNatDerivedTable::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append("(");
    query->print(printer, ctxt);
    printer.Append(") ");
    alias.print(printer, ctxt);
}
