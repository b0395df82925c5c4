// The literal constants of the semantic tree: strings, raws, dates, time stamps, integers,
// intervals and reals.
#pragma once

#include <cstdint>

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCStringConst : public SQLVTSCValueExpr {
public:
    enum CaseConversion : int { AsIs = 0, Lower = 1 };
    // Copies length bytes of text; Lower lower-cases each byte; another conversion stops the engine.
    SQLVTSCStringConst(const char *text, unsigned length, CaseConversion conversion);
    ~SQLVTSCStringConst() override { delete[] text; }
    const char *GetText() const { return text; }
    unsigned GetLength() const { return length; }
    // Hands the text over (new[]-allocated) and deletes the constant.
    char *DeleteToString();
    void Log() const override;
    SQLVTSCStringConst *Copy() override;
    // Type inference: STRING only (42T16).
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsStringConst() const override { return true; }
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameStringConst(this); }
    Bool IsSameStringConst(const SQLVTSCStringConst *other) const override;
    Bool IsConstant() const override { return true; }

private:
    char *text;
    unsigned length;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCRawConst : public SQLVTSCValueExpr {
public:
    SQLVTSCRawConst(const unsigned char *bytes, unsigned length);
    ~SQLVTSCRawConst() override { delete[] bytes; }
    const unsigned char *GetBytes() const { return bytes; }
    unsigned GetLength() const { return length; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

    // Type inference: delivers its own type only (42T24, 42T17, 42T25).
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameRawConst(this); }
    Bool IsSameRawConst(const SQLVTSCRawConst *other) const override;
    Bool IsConstant() const override { return true; }

private:
    unsigned char *bytes;
    unsigned length;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCDateConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCDateConst(int day) : day(day) {}
    int GetValue() const { return day; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

    // Type inference: delivers its own type only (42T24, 42T17, 42T25).
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameDateConst(this); }
    Bool IsSameDateConst(const SQLVTSCDateConst *other) const override;
    Bool IsConstant() const override { return true; }

private:
    int day;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCTimestampConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCTimestampConst(long long seconds) : seconds(seconds) {}
    long long GetValue() const { return seconds; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

    // Type inference: delivers its own type only (42T24, 42T17, 42T25).
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameTimestampConst(this); }
    Bool IsSameTimestampConst(const SQLVTSCTimestampConst *other) const override;
    Bool IsConstant() const override { return true; }

private:
    long long seconds;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCIntegerConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCIntegerConst(int value) : value(value) {}
    int GetValue() const { return value; }
    void SetValue(int v) { value = v; }
    Bool IsIntegerConst() const override { return true; }
    SQLVTSCIntegerConst *AsIntegerConst() override { return this; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

    // Type inference: INTEGER, REAL, and the date-time types read through a reinterpreting
    // cast; another type raises 42T14.
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameIntegerConst(this); }
    Bool IsSameIntegerConst(const SQLVTSCIntegerConst *other) const override;
    Bool IsConstant() const override { return true; }

private:
    int value;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCIntervalDaysConst : public SQLVTSCIntegerConst {
public:
    using SQLVTSCIntegerConst::SQLVTSCIntegerConst;
    SQLVTSCValueExpr *Copy() override;
    // Only INTERVAL_DAYS; casts as an integer constant.
    void GetPossibleTypes(SQLTypeSet *types) const override;
};

class SQLVTSCIntervalSecondsConst : public SQLVTSCIntegerConst {
public:
    using SQLVTSCIntegerConst::SQLVTSCIntegerConst;
    SQLVTSCValueExpr *Copy() override;
    // Only INTERVAL_SECONDS; casts as an integer constant.
    void GetPossibleTypes(SQLTypeSet *types) const override;
};

class SQLVTSCRealConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCRealConst(double value) : value(value) {}
    double GetValue() const { return value; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

    // Type inference: REAL, and the date-time types read through a reinterpreting cast;
    // another type raises 42T15.
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameRealConst(this); }
    Bool IsSameRealConst(const SQLVTSCRealConst *other) const override;
    Bool IsConstant() const override { return true; }

private:
    double value;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};
