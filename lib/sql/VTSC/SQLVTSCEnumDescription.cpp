// ENUM_DESCRIPTION and TEXT_CONTENT: ownership and traces.
#include "sql/VTSC/SQLVTSCEnumDescription.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

SQLVTSCEnumDescription::SQLVTSCEnumDescription(SQLVTSCIdentifier *c, SQLVTSCStringConst *l) : column(c), language(l) {}

// Either pointer may be null here: language when it was not given, column once TEXT_CONTENT has
// been resolved.
SQLVTSCEnumDescription::~SQLVTSCEnumDescription() {
    delete column;
    delete language;
}

// Leaves the parenthesis that came with name open, so that each Log can add its own parts before
// closing it.
void SQLVTSCEnumDescription::logBody(const char *name) const {
    SQLLogger &log = *SQLLogger::Instance();
    log << name;
    if (column) column->Log();
    log << ", Language: ";
    if (language)
        language->Log();
    else
        log << "<default>";
}

void SQLVTSCEnumDescription::Log() const {
    logBody("EnumDescription(");
    *SQLLogger::Instance() << ")";
}

// The base destructor deletes the identifier and the language afterwards. table is only borrowed
// and is not deleted.
SQLVTSCTextContent::~SQLVTSCTextContent() {
    delete textColumn;
    delete compnrColumn;
}

void SQLVTSCTextContent::Log() const {
    logBody("TextContent(");
    SQLLogger &log = *SQLLogger::Instance();
    // Once resolved, the text column stands where the identifier stood.
    if (column == nullptr && textColumn) textColumn->Log();
    log << ", CompnrColumnRef: ";
    SQLVTSCLogOrNull(compnrColumn);
    log << ")";
}
