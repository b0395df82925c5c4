// The abstract value expression of the semantic tree, with the kind tests the parser uses.
#pragma once

#include "sql/Type/SQLTypeSet.h"
#include "sql/VTNode/SQLVTObject.h"
#include "sql/include/SQLBasicTypes.h"

class SQLVTSCIdentifier;
class SQLVTSCParameterRef;
class SQLVTSCSetFuncSpec;
class SQLVTSCSubstrOrIndexing;
class SQLVTSCIntegerConst;
class SQLVTScope;
class SQLVTreeData;
class SQLVTWhereUsedMgr;

class SQLVTSCValueExpr : public SQLVTObject {
public:
    // Writes the expression on the current trace line.
    virtual void Log() const = 0;
    // A new deep copy that shares nothing with this expression (the caller owns it); never
    // null. A failure part way leaves nothing behind.
    virtual SQLVTSCValueExpr *Copy() = 0;
    virtual Bool IsIdentifier() const { return false; }
    virtual SQLVTSCIdentifier *AsIdentifier() { return nullptr; }
    virtual Bool IsParameterRef() const { return false; }
    virtual SQLVTSCParameterRef *AsParameterRef() { return nullptr; }
    virtual Bool IsSetFuncSpec() const { return false; }
    virtual SQLVTSCSetFuncSpec *AsSetFuncSpec() { return nullptr; }
    virtual Bool IsSubstrOrIndexing() const { return false; }
    virtual SQLVTSCSubstrOrIndexing *AsSubstrOrIndexing() { return nullptr; }
    virtual Bool IsIntegerConst() const { return false; }
    virtual SQLVTSCIntegerConst *AsIntegerConst() { return nullptr; }

    // Type inference: the consumer validates, asks the possible types, picks one and casts.
    // Adds every type the expression can deliver; raises SQLExSyntaxError when it can deliver none.
    virtual void GetPossibleTypes(SQLTypeSet *types) const { (void)types; }
    SQLTypeSet GetPossibleTypeSet() const {
        SQLTypeSet types;
        GetPossibleTypes(&types);
        return types;
    }
    // Commits the expression to type; returns what takes its place (this, a replacement that
    // took over the operands, or a wrapper). promote admits a subtype of type.
    virtual SQLVTSCValueExpr *Cast(SQLType type, Bool promote) {
        (void)type;
        (void)promote;
        return this;
    }
    // Operand type and array checks; both raise SQLExSyntaxError.
    virtual void ValidateTypes() const {}
    virtual void ValidateArrayUsage() const {}
    // 1 for a single value, the number of elements for an array.
    virtual int GetArrayDepth() const { return 1; }
    virtual Bool IsConstant() const { return false; }
    virtual Bool IsColumnRef() const { return false; }
    virtual Bool IsPseudoColumnRef() const { return false; }

    // Resolves the identifiers inside through scope (flags: SQLVTMappingFlag bits; whereUsed
    // may be null) and returns what takes this expression's place; the caller stores it.
    // inExpression refuses a combined column at once (42I10), else it comes back as a pseudo
    // column reference. Raises SQLExSyntaxError.
    virtual SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                  SQLVTWhereUsedMgr *whereUsed, Bool inExpression) {
        (void)scope, (void)treeData, (void)flags, (void)whereUsed, (void)inExpression;
        return this;
    }
};

// Logs an optional operand, or "NULL" without one.
void SQLVTSCLogOrNull(const SQLVTSCValueExpr *expr);
