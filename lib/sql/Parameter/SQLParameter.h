// A statement parameter: its inferred type, the bound value and the binding rules that
// decide which values a parameter of a type accepts.
#pragma once

#include "sql/ValueStore/SQLValueStore.h"
#include "sql/include/SQLBasicTypes.h"

// Holds one statement parameter from typing through binding to reading. SetType comes first, since
// a new parameter is undefined and the typed binds refuse it. A bind then fills the value store
// and sets hasValue, and the getters read the store directly.
class SQLParameter {
public:
    SQLParameter();
    // The id stands for one object, so a copy would put two parameters under the same id.
    SQLParameter(const SQLParameter &) = delete;
    SQLParameter &operator=(const SQLParameter &) = delete;

    void SetType(SQLType parameterType, unsigned declaredLength, int dimensionCount);
    SQLType GetType() const { return type; }
    unsigned GetLength() const { return length; }
    unsigned GetId() const { return id; }
    int GetDimension() const { return dimension; }
    // Writing through this pointer bypasses the type checks and does not update hasValue.
    SQLValueStore *GetValueStore() { return &value; }
    const SQLValueStore *GetValueStore() const { return &value; }
    Bool HasValue() const { return hasValue; }
    Bool IntegerAllowed() const { return integerAllowed; }
    void SetIntegerAllowed(Bool allowed) { integerAllowed = allowed; }

    // Each raises SQLExInvalidParameterType for a type the parameter does not accept.
    void BindInteger(int v);
    void BindReal(double v);
    void BindString(const unsigned char *text, unsigned textLength);
    void BindRaw(const unsigned char *bytes, unsigned rawLength);
    void BindDate(int dayNumber);
    void BindTimestamp(long long utcSeconds);
    void BindIntervalDays(int days);
    void BindIntervalSeconds(long long seconds);
    void BindVS(const SQLValueStore *source);
    void SetNull();
    // Clears only the flag. The old value stays in the store, so IsNull goes on describing that
    // value.
    void Unbind() { hasValue = false; }
    Bool IsNull() const;
    void CopyIntoVS(SQLValueStore *destination) const { destination->Copy(&value); }

    // The getters don't check the stored type; GetInteger, GetDate and GetIntervalDays read the
    // same int field.
    int GetInteger() const { return value.value.i; }
    // A REAL parameter may hold an integer, so the stored type decides which field is read.
    double GetReal() const { return value.type == JSQL_INTEGER ? value.value.i : value.value.r; }
    void GetString(const unsigned char *&text, unsigned &textLength) const;
    void GetRaw(const unsigned char *&bytes, unsigned &rawLength) const;
    int GetDate() const { return value.value.i; }
    long long GetTimestamp() const { return value.value.l; }
    int GetIntervalDays() const { return value.value.i; }
    long long GetIntervalSeconds() const { return value.value.l; }

    void Log() const;

    static unsigned _idCounter;

private:
    void requireType(SQLType expected) const;
    void bindLong(SQLType own, long long v);

    SQLType type = JSQL_UNDEFINED;
    Bool integerAllowed = true;
    Bool hasValue = false;
    // Declared length at first, then the length of the bound string or raw value.
    unsigned length = 0;
    int dimension = 1;
    SQLValueStore value;
    unsigned id;
};
