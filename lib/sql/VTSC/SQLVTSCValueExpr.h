// The abstract value expression of the semantic tree, with the kind tests the parser uses.
#pragma once

#include "sql/VTNode/SQLVTObject.h"
#include "sql/include/SQLBasicTypes.h"

class SQLVTSCIdentifier;
class SQLVTSCParameterRef;
class SQLVTSCSetFuncSpec;
class SQLVTSCSubstrOrIndexing;
class SQLVTSCIntegerConst;

class SQLVTSCValueExpr : public SQLVTObject {
public:
    // Writes the expression on the current trace line.
    virtual void Log() const = 0;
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
};

// Logs an optional operand, or "NULL" without one.
void SQLVTSCLogOrNull(const SQLVTSCValueExpr *expr);
