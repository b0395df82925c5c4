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

private:
    char *text;
    unsigned length;
};

class SQLVTSCRawConst : public SQLVTSCValueExpr {
public:
    SQLVTSCRawConst(const unsigned char *bytes, unsigned length);
    ~SQLVTSCRawConst() override { delete[] bytes; }
    const unsigned char *GetBytes() const { return bytes; }
    unsigned GetLength() const { return length; }
    void Log() const override;

private:
    unsigned char *bytes;
    unsigned length;
};

class SQLVTSCDateConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCDateConst(int day) : day(day) {}
    int GetValue() const { return day; }
    void Log() const override;

private:
    int day;
};

class SQLVTSCTimestampConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCTimestampConst(long long seconds) : seconds(seconds) {}
    long long GetValue() const { return seconds; }
    void Log() const override;

private:
    long long seconds;
};

class SQLVTSCIntegerConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCIntegerConst(int value) : value(value) {}
    int GetValue() const { return value; }
    void SetValue(int v) { value = v; }
    Bool IsIntegerConst() const override { return true; }
    SQLVTSCIntegerConst *AsIntegerConst() override { return this; }
    void Log() const override;

private:
    int value;
};

class SQLVTSCIntervalDaysConst : public SQLVTSCIntegerConst {
public:
    using SQLVTSCIntegerConst::SQLVTSCIntegerConst;
};

class SQLVTSCIntervalSecondsConst : public SQLVTSCIntegerConst {
public:
    using SQLVTSCIntegerConst::SQLVTSCIntegerConst;
};

class SQLVTSCRealConst : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCRealConst(double value) : value(value) {}
    double GetValue() const { return value; }
    void Log() const override;

private:
    double value;
};
