// The abstract value expression of the semantic tree, with the kind tests the parser uses.
#pragma once

#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/Type/SQLTypeSet.h"
#include "sql/VTNode/SQLVTObject.h"
#include "sql/include/SQLBasicTypes.h"

class SQLVTSCIdentifier;
class SQLVTSCColumnRef;
class SQLVTSCStringConst;
class SQLVTSCRawConst;
class SQLVTSCRealConst;
class SQLVTSCDateConst;
class SQLVTSCTimestampConst;
class SQLVTSCAdd;
class SQLVTSCSubtract;
class SQLVTSCMultiply;
class SQLVTSCDivide;
class SQLVTSCModulo;
class SQLVTSCConcatenate;
class SQLVTSCSubstr;
class SQLVTSCIndexing;
class SQLVTSCTrim;
class SQLVTSCCast;
class SQLVTSCReinterpretCast;
class SQLVTSCCase;
class SQLVTSCEnumDescription;
class SQLVTSCTextContent;
class SQLVTSCFunction;
class SQLVTSCMLFunction;
class SQLVTSCParameterRef;
class SQLVTSCSetFuncSpec;
class SQLVTSCSubstrOrIndexing;
class SQLVTSCIntegerConst;
class SQLVTScope;
class SQLVTreeData;
class SQLVTWhereUsedMgr;
class SQLRSSCValueExpr;
struct SQLStatementExecContext;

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
    // The run-time form for one execution tree (the caller owns it); the expression itself is
    // left unchanged.
    virtual SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context);
    virtual Bool IsConstant() const { return false; }
    virtual Bool IsColumnRef() const { return false; }
    virtual SQLVTSCColumnRef *AsColumnRef() { return nullptr; }
    virtual Bool IsStringConst() const { return false; }
    virtual Bool IsPseudoColumnRef() const { return false; }

    // Renumbers the column references of scope level by the first matching step of mappings
    // (SQLColumnIdMappingList); leaves without columns have nothing to renumber.
    virtual void MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
        (void)level;
        (void)mappings;
    }

    // Structural equality by double dispatch: true when other is of the same kind and equal
    // by that kind's rule. A kind K answers other->IsSameK(this); its own IsSameK compares.
    virtual Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const {
        (void)other;
        return false;
    }
    virtual Bool IsSameColumnRef(const SQLVTSCColumnRef *) const { return false; }
    virtual Bool IsSameParameterRef(const SQLVTSCParameterRef *) const { return false; }
    virtual Bool IsSameStringConst(const SQLVTSCStringConst *) const { return false; }
    virtual Bool IsSameRawConst(const SQLVTSCRawConst *) const { return false; }
    virtual Bool IsSameIntegerConst(const SQLVTSCIntegerConst *) const { return false; }
    virtual Bool IsSameRealConst(const SQLVTSCRealConst *) const { return false; }
    virtual Bool IsSameDateConst(const SQLVTSCDateConst *) const { return false; }
    virtual Bool IsSameTimestampConst(const SQLVTSCTimestampConst *) const { return false; }
    virtual Bool IsSameIdentifier(const SQLVTSCIdentifier *) const { return false; }
    virtual Bool IsSameAdd(const SQLVTSCAdd *) const { return false; }
    virtual Bool IsSameSubtract(const SQLVTSCSubtract *) const { return false; }
    virtual Bool IsSameMultiply(const SQLVTSCMultiply *) const { return false; }
    virtual Bool IsSameDivide(const SQLVTSCDivide *) const { return false; }
    virtual Bool IsSameModulo(const SQLVTSCModulo *) const { return false; }
    virtual Bool IsSameConcatenate(const SQLVTSCConcatenate *) const { return false; }
    virtual Bool IsSameSubstr(const SQLVTSCSubstr *) const { return false; }
    virtual Bool IsSameIndexing(const SQLVTSCIndexing *) const { return false; }
    virtual Bool IsSameSubstrOrIndexing(const SQLVTSCSubstrOrIndexing *) const { return false; }
    virtual Bool IsSameTrim(const SQLVTSCTrim *) const { return false; }
    virtual Bool IsSameCast(const SQLVTSCCast *) const { return false; }
    virtual Bool IsSameReinterpretCast(const SQLVTSCReinterpretCast *) const { return false; }
    virtual Bool IsSameCase(const SQLVTSCCase *) const { return false; }
    virtual Bool IsSameEnumDescription(const SQLVTSCEnumDescription *) const { return false; }
    virtual Bool IsSameTextContent(const SQLVTSCTextContent *) const { return false; }
    virtual Bool IsSameFunction(const SQLVTSCFunction *) const { return false; }
    virtual Bool IsSameMLFunction(const SQLVTSCMLFunction *) const { return false; }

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

// Two operands are the same when both are absent, are one object, or are structurally equal.
Bool SQLVTSCIsSameOperand(const SQLVTSCValueExpr *a, const SQLVTSCValueExpr *b);

// Logs an optional operand, or "NULL" without one.
void SQLVTSCLogOrNull(const SQLVTSCValueExpr *expr);
