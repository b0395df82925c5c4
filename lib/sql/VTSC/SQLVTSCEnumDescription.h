// ENUM_DESCRIPTION and TEXT_CONTENT of a column, in a given or the default language.
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCStringConst;

class SQLVTSCEnumDescription : public SQLVTSCValueExpr {
public:
    // Takes both; language may be null (the default language).
    SQLVTSCEnumDescription(SQLVTSCIdentifier *column, SQLVTSCStringConst *language);
    ~SQLVTSCEnumDescription() override;
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

protected:
    void logBody(const char *name) const;

protected:
    SQLVTSCIdentifier *column;
    SQLVTSCStringConst *language;
};

class SQLVTSCTextContent : public SQLVTSCEnumDescription {
public:
    using SQLVTSCEnumDescription::SQLVTSCEnumDescription;
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
};
