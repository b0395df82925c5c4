// A parameter fixed to INTEGER, and the implicit current-data-language parameter that
// records whether a statement actually uses it.
#pragma once

#include "sql/Parameter/SQLParameter.h"

class SQLIntegerParameter : public SQLParameter {
public:
    SQLIntegerParameter() { SetType(JSQL_INTEGER, 0, 1); }
};

class SQLLanguageParameter : public SQLIntegerParameter {
public:
    void SetUsageIndicator() { usageIndicator = true; }
    void ClearUsageIndicator() { usageIndicator = false; }
    Bool GetUsageIndicator() const { return usageIndicator; }

private:
    Bool usageIndicator = false;
};
