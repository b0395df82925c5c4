// ENUM_DESCRIPTION and TEXT_CONTENT in name resolution: both read the column's dictionary
// entry; ENUM_DESCRIPTION becomes a simple CASE over the enumeration's descriptions, and
// TEXT_CONTENT keeps the text number column and the company-number column of its table.
#include <cstring>
#include <string>

#include "al_1/log_suppression.h"
#include "al_1/user_info.h"
#include "qpd/dd_access.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCEnumDescription.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

namespace {

[[noreturn]] void Throw(const char *state, const std::string &message, int line) {
    throw SQLExSyntaxError(state, SQLString(message.c_str()), line);
}

// The enumeration definition in language, else in language '2'; null when neither exists.
const dd_enum_lang *EnumDefinition(const dd_domain *domain, int language) {
    // A missing language is an expected answer here, not a fault to log.
    al_disable_log_mesg();
    // Logging is switched off around both lookups, so every way out must pass the call that
    // enables it again. The test for '2' avoids repeating a lookup that has just failed.
    const dd_enum_lang *definition = get_enum_def(domain, language);
    if (definition == nullptr && language != '2') definition = get_enum_def(domain, '2');
    al_enable_log_mesg();
    return definition;
}

// Builds a clause for a simple CASE, hence the null condition. A null result is allowed and stands
// for NULL, but value must not be null.
SQLVTSCCaseWhenClause *When(SQLVTSCValueExpr *value, SQLVTSCValueExpr *result, int line) {
    value->SetLineNumber(line);
    if (result) result->SetLineNumber(line);
    auto *clause = new SQLVTSCCaseWhenClause(value, nullptr, result);
    clause->SetLineNumber(line);
    return clause;
}

SQLVTSCStringConst *Text(const char *text, int line) {
    auto *constant = new SQLVTSCStringConst(text, static_cast<unsigned>(std::strlen(text)), SQLVTSCStringConst::AsIs);
    constant->SetLineNumber(line);
    return constant;
}

}  // namespace

// The checks run from the name to the type, and each relies on the earlier ones: info is only read
// once the scope has filled it, and the dictionary entry only once it was found. Errors about what
// the identifier names carry its line; array and type errors carry the line of the function.
const _dd_column *SQLVTSCEnumDescription::lookUpColumn(SQLVTScope *scope, int flags, SQLVTWhereUsedMgr *whereUsed,
                                                       const char *name, int ddType, const char *typeName,
                                                       const char *formState, SQLVTColumnInfo *info) const {
    const int idLine = column->GetLineNumber();
    const std::string text = column->GetText();
    if (!scope->GetColumnInfo(column, info, (flags & SQL_MAP_IN_SET_FUNCTION) != 0))
        Throw("42I03", "Unknown column '" + text + "'", idLine);
    if (info->kind == 1) Throw("42I10", "Combined column '" + text + "' used in " + name + " function", idLine);
    const std::string notATableColumn =
        std::string("The first operand of the ") + name + " function must identify a column of a table name";
    const char *table = info->GetBaseTableName();
    if (table == nullptr || info->baseColumnName == nullptr) Throw(formState, notATableColumn, idLine);
    // The dictionary is searched by base names and not by the names written in the query: base
    // table T and base column C give "T.C".
    const std::string fullName = std::string(table) + "." + info->baseColumnName;
    const _dd_column *ddColumn = ddcolumn(fullName.c_str());
    // The scope found a column of a dictionary table, so this holds unless the dictionary
    // changed under the statement.
    if (ddColumn == nullptr) Throw(formState, notATableColumn, idLine);
    if (ddColumn->dept > 1)
        Throw("42I50", std::string("Invalid use of array value in ") + name + " function", GetLineNumber());
    if (ddColumn->type != ddType)
        Throw("42T28",
              std::string("Type conflict on ") + name +
                  " function. The first operand should identify a table column of type " + typeName,
              GetLineNumber());
    // Registered last, so a column that fails a check is not recorded as used. whereUsed may be
    // null.
    if (whereUsed) whereUsed->RegisterColumn(table, info->baseColumnName);
    return ddColumn;
}

// The letter goes through unsigned char so that a character above 127 stays positive as an int:
// byte 0xE9 gives 233 and not -23.
int SQLVTSCEnumDescription::languageLetter(const char *state, const char *message) const {
    if (language == nullptr) return static_cast<unsigned char>(user_info.language);
    if (language->GetLength() != 1) Throw(state, message, language->GetLineNumber());
    return static_cast<unsigned char>(language->GetText()[0]);
}

// Builds the CASE from what the lookup left in info and not from the identifier, which is deleted
// together with this node. The caller must go on with the returned pointer.
SQLVTSCValueExpr *SQLVTSCEnumDescription::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *, int flags,
                                                              SQLVTWhereUsedMgr *whereUsed, Bool) {
    SQLVTColumnInfo info;
    const _dd_column *ddColumn =
        lookUpColumn(scope, flags, whereUsed, "enum_description", DD_ENUM, "DB.ENUM", "42I86", &info);
    const int letter = languageLetter(
        "42I86", "The length of the language specification in an enum_description function must be exactly 1");
    const int line = GetLineNumber();
    const dd_enum_lang *definition = EnumDefinition(ddColumn->domain, letter);
    auto *clauses = new SQLVTSCCaseWhenClauseList;
    SQLVTSCValueExpr *operand;
    SQLVTSCValueExpr *otherwise = nullptr;
    // With a definition, each entry becomes a clause from its value to its text. No ELSE is set,
    // so a value outside the enumeration matches no clause.
    if (definition) {
        auto *ref = new SQLVTSCColumnRef(info.levelDistance, info.column, info.descriptor);
        ref->SetLineNumber(column->GetLineNumber());
        operand = ref;
        for (int i = 0; i < definition->count; ++i)
            clauses->Append(When(new SQLVTSCIntegerConst(definition->entries[i].value),
                                 Text(definition->entries[i].text, line), line));
    } else {
        // No descriptions in any language: the expression yields NULL.
        operand = new SQLVTSCIntegerConst(1);
        // This CASE compares 1 with 1, so its only clause, which has no result, is always chosen.
        // The blank in the ELSE is never reached, but it is the one branch that holds a string.
        operand->SetLineNumber(line);
        clauses->Append(When(new SQLVTSCIntegerConst(1), nullptr, line));
        otherwise = Text(" ", line);
    }
    auto *result = new SQLVTSCSimpleCase(operand, clauses, otherwise);
    result->SetLineNumber(line);
    // Must stay the last use of the node: its members are gone after this, and only locals may be
    // read.
    delete this;
    return result;
}

// Keeps the node and fills in its parts. The lookup must come before the identifier is resolved,
// because it still reads the name and line from column.
SQLVTSCValueExpr *SQLVTSCTextContent::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                          SQLVTWhereUsedMgr *whereUsed, Bool) {
    SQLVTColumnInfo info;
    lookUpColumn(scope, flags, whereUsed, "text_content", DD_LONG_U, "DB.TEXT", "42T29", &info);
    table = info.baseTable;
    for (int i = 0; i < scope->GetNumCols(); ++i) {
        SQLVTColumnInfo position;
        scope->GetColumnInfoByPos(i, &position);
        // A column qualifies when its generators hold exactly one element and that element is the
        // table. First() has to run before GetCurrent(), so the order of the conditions matters.
        if (position.generators.NrElements() != 1 || !position.generators.First() ||
            position.generators.GetCurrent() != table)
            continue;
        // If several columns qualify, the last one in the scope stays. The reference made for an
        // earlier one is deleted here.
        delete compnrColumn;
        compnrColumn = new SQLVTSCColumnRef(0, i, position.descriptor);
        compnrColumn->SetLineNumber(GetLineNumber());
    }
    // Called only for its length check; the result is dropped because CreateRS takes the language
    // itself.
    languageLetter("42I87", "The length of the language specification in a text_content function must be exactly 1");
    textColumn = column->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    // Without this the base destructor would delete the identifier a second time.
    column = nullptr;  // the identifier deleted itself in its resolution
    return this;
}

// Needs the resolved text column, so MapColumnNamesToIds must have run; the same holds for the two
// methods below.
void SQLVTSCTextContent::ValidateTypes() const {
    textColumn->ValidateTypes();
    if (language) language->ValidateTypes();
    if (!textColumn->GetPossibleTypeSet().Contains(JSQL_INTEGER))
        SQLVTSCThrowSyntax("42T29",
                           "Type conflict on text_content function. The first operand should identify a table "
                           "column of type DB.TEXT",
                           GetLineNumber());
}

void SQLVTSCTextContent::ValidateArrayUsage() const {
    textColumn->ValidateArrayUsage();
    // Depth 1 stands for a single value here; any other depth is refused.
    if (textColumn->GetArrayDepth() != 1)
        SQLVTSCThrowSyntax("42I87", "Invalid use of array value in text_content function", GetLineNumber());
    if (language) language->ValidateArrayUsage();
}

// The requested type is ignored, because only the operand needs converting: it is read as the
// integer that numbers the text. The returned pointer is stored since a cast may put another node
// in place of the operand.
SQLVTSCValueExpr *SQLVTSCTextContent::Cast(SQLType, Bool) {
    textColumn = textColumn->Cast(JSQL_INTEGER, true);
    return this;
}
