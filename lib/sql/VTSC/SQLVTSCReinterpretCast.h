// Reads a number as a date, time stamp or interval; only type inference creates it.
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCReinterpretCast : public SQLVTSCValueExpr {
public:
    // Takes the operand; its line becomes this cast's.
    SQLVTSCReinterpretCast(SQLVTSCValueExpr *operand, SQLType type);
    ~SQLVTSCReinterpretCast() override { delete operand; }
    const SQLVTSCValueExpr *GetOperand() const { return operand; }
    SQLType GetTargetType() const { return target; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    // Same target type and operand.
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameReinterpretCast(this); }
    Bool IsSameReinterpretCast(const SQLVTSCReinterpretCast *other) const override;
    void ValidateTypes() const override { operand->ValidateTypes(); }
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(target); }
    // Never asked: the cast is made after the type is chosen; stops the engine.
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;

private:
    SQLVTSCValueExpr *operand;
    SQLType target;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};
