// Resolution and type inference of TRIM and of the multi-language functions.
#include <initializer_list>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

namespace {

// Resolves operand in place; a combined column raises 42I10 with before + name + after.
void ResolveOne(SQLVTSCValueExpr *&operand, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                SQLVTWhereUsedMgr *whereUsed, const SQLString &after) {
    // The result is stored before the test, so the owner's member already holds the current node
    // if the error below is thrown.
    operand = operand->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    if (!operand->IsPseudoColumnRef()) return;
    throw SQLExSyntaxError(
        "42I10",
        SQLString("Combined column '") + SQLString(static_cast<SQLVTSCPseudoColumnRef *>(operand)->GetName()) + after,
        operand->GetLineNumber());
}

}  // namespace

SQLVTSCValueExpr *SQLVTSCTrim::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTWhereUsedMgr *whereUsed, Bool) {
    // Both operands are resolved without the whole-multi-language and BLOB flags, even if the
    // enclosing expression was given them.
    const int single = flags & ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB);
    const SQLString after("' used in expression");
    // The trim character is optional; null means none was given, and every method here that uses
    // it tests for that.
    if (character) ResolveOne(character, scope, treeData, single, whereUsed, after);
    ResolveOne(source, scope, treeData, single, whereUsed, after);
    return this;
}

// Only the operands check themselves here. That they can be STRING is tested in GetPossibleTypes,
// so a wrong operand type surfaces when the consumer asks for the types.
void SQLVTSCTrim::ValidateTypes() const {
    if (character) character->ValidateTypes();
    source->ValidateTypes();
}

void SQLVTSCTrim::ValidateArrayUsage() const {
    for (const SQLVTSCValueExpr *e : {character, source}) {
        if (e == nullptr) continue;
        e->ValidateArrayUsage();
        if (e->GetArrayDepth() != 1)
            SQLVTSCThrowSyntax("42I50", "Array value not allowed in trim expression", GetLineNumber());
    }
}

// Checks the trim character first, then the source, so the character's message is raised when both
// are wrong. STRING is the only type ever offered.
void SQLVTSCTrim::GetPossibleTypes(SQLTypeSet *types) const {
    if (character && !character->GetPossibleTypeSet().Contains(JSQL_STRING))
        SQLVTSCThrowSyntax("42T30", "Invalid type for trim character in trim operator. Expected type STRING",
                           GetLineNumber());
    if (!source->GetPossibleTypeSet().Contains(JSQL_STRING))
        SQLVTSCThrowSyntax("42T30", "Invalid type for operand of trim operator. Expected type STRING", GetLineNumber());
    types->Insert(JSQL_STRING);
}

// Hands the requested type to both operands without a check of its own; a consumer that picks from
// GetPossibleTypes asks for STRING.
SQLVTSCValueExpr *SQLVTSCTrim::Cast(SQLType type, Bool promote) {
    if (character) character = character->Cast(type, promote);
    source = source->Cast(type, promote);
    return this;
}

const char *SQLVTSCMLFunction::GetName() const {
    switch (kind) {
        case OneLang:
            return "ml_one_lang";
        case LangOf:
            return "ml_lang_of";
        // Leaves the switch for the return below, which gives the function a result on every path.
        case CheckInLang:
            break;
    }
    return "ml_check_in_lang";
}

SQLVTSCValueExpr *SQLVTSCMLFunction::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                         SQLVTWhereUsedMgr *whereUsed, Bool) {
    // The function reads the whole multi-language value itself.
    ResolveOne(column, scope, treeData, flags | SQL_MAP_ML_WHOLE, whereUsed,
               SQLString("' used in function ") + SQLString(GetName()));
    return this;
}

void SQLVTSCMLFunction::ValidateTypes() const {
    column->ValidateTypes();
    SQLTypeSet types = column->GetPossibleTypeSet();
    // A plain STRING is accepted beside the multi-language type, because Cast can replace the
    // function in that case.
    if (!types.Contains(JSQL_ML_STRING) && !types.Contains(JSQL_STRING))
        throw SQLExSyntaxError("42T32",
                               SQLString("Invalid type for expression in ") + SQLString(GetName()) +
                                   SQLString(" function. Expected type STRING"),
                               GetLineNumber());
}

void SQLVTSCMLFunction::ValidateArrayUsage() const {
    column->ValidateArrayUsage();
    if (column->GetArrayDepth() != 1)
        throw SQLExSyntaxError("42I50", SQLString("Array value not allowed in function ") + SQLString(GetName()),
                               GetLineNumber());
}

void SQLVTSCMLFunction::GetPossibleTypes(SQLTypeSet *types) const {
    // The check function delivers an INTEGER and the other two a STRING; the constants that Cast
    // may substitute follow the same split.
    types->Insert(kind == CheckInLang ? JSQL_INTEGER : JSQL_STRING);
}

// Settles the type of the column, not of the result, so the requested type is ignored. The
// function stays only for a multi-language column; otherwise it deletes itself, and the caller
// must continue with the returned node.
SQLVTSCValueExpr *SQLVTSCMLFunction::Cast(SQLType, Bool) {
    SQLTypeSet types = column->GetPossibleTypeSet();
    types.EliminateDowncastableTypes();
    SQLType super;
    if (!types.GetSuperType(super))
        throw SQLExSyntaxError("42T32",
                               SQLString("Invalid type for expression in ") + SQLString(GetName()) +
                                   SQLString(" function. Expected type STRING"),
                               GetLineNumber());
    column = column->Cast(super, true);
    if (super == JSQL_ML_STRING) return this;
    // A plain string has one language: the function is not needed.
    SQLVTSCValueExpr *replacement;
    switch (kind) {
        case OneLang:
            replacement = column;
            // The column itself becomes the result, so it is detached before this node is deleted.
            // In the other cases it stays with this node and a new constant is returned.
            column = nullptr;
            break;
        case LangOf:
            // The length 5 counts the three letters and the two trailing spaces.
            replacement = new SQLVTSCStringConst("und  ", 5, SQLVTSCStringConst::AsIs);
            break;
        case CheckInLang:
        // Sharing the default with CheckInLang guarantees that replacement is set before it is
        // used below.
        default:
            replacement = new SQLVTSCIntegerConst(0);
            break;
    }
    // The replacement takes over the function's line, so later errors point to where the function
    // stood. This must precede the delete, which ends access to the line number.
    replacement->SetLineNumber(GetLineNumber());
    delete this;
    return replacement;
}
