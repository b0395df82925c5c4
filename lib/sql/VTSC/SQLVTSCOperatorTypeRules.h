// Type rules of the two-operand operators: the derived rules say what an operator yields for
// operand types, the cast rules which operand types to choose for a wanted result.
#pragma once

#include "sql/include/SQLBasicTypes.h"

struct SQLVTSCTypeRule {
    SQLType left;
    SQLType right;
    SQLType result;
};

struct SQLVTSCOperatorRules {
    const char *className;  // the operator's GetClassName
    const char *symbol;     // as error messages show it
    const SQLVTSCTypeRule *derived;
    int nrDerived;
    const SQLVTSCTypeRule *cast;
    int nrCast;
};

// The rules of the operator class of that name; null for an unknown name.
const SQLVTSCOperatorRules *SQLVTSCFindOperatorRules(const char *className);
