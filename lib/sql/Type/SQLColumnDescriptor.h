// Describes a result or table column: type, declared length, array depth, name,
// multibyte flag, length variance and nullability.
#pragma once

#include "sql/include/SQLBasicTypes.h"

class SQLColumnDescriptor {
public:
    SQLColumnDescriptor(const char *name, SQLType type, SQLTruthValue nullable, int depth);
    SQLColumnDescriptor(char *name, SQLType type, SQLTruthValue nullable, int depth, Bool ownsName);
    SQLColumnDescriptor(const char *name, SQLType type, unsigned length, Bool mb, SQLStrVariance variance,
                        SQLTruthValue nullable, int depth);
    SQLColumnDescriptor(char *name, SQLType type, unsigned length, Bool mb, SQLStrVariance variance,
                        SQLTruthValue nullable, int depth, Bool ownsName);
    SQLColumnDescriptor(const SQLColumnDescriptor &other);
    SQLColumnDescriptor &operator=(const SQLColumnDescriptor &other);
    ~SQLColumnDescriptor();

    void Log() const;

    SQLType type;
    unsigned length;
    int depth;  // number of array elements; 1 for a scalar column
    const char *name;
    Bool mb;
    SQLStrVariance variance;
    SQLTruthValue nullable;
    Bool ownsName;  // an owned name was allocated with new[]

private:
    void copyFrom(const SQLColumnDescriptor &other);
};
