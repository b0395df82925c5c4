// Running the role-condition grammar over one text; whatever a failed parse built is deleted.
#include "sql/Roles/SQLParseSC.h"

#include "sql/Roles/SQLParseSCState.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

int sql_scyyparse();

namespace {

void dropPending(bool deleteNodes) {
    if (deleteNodes)
        for (SQLVTObject *node : sqlParseSCState.pending) delete node;
    sqlParseSCState.pending.clear();
    sql_scyyReleaseText();
}

}  // namespace

SQLVTSCSearchCond *SQLParseSC(SQLLanguageParameter *language, const char *text, SQLVTTable *table) {
    sqlParseSCState.table = table;
    sqlParseSCState.language = language;
    sqlParseSCState.result = nullptr;
    dropPending(false);
    sql_scyySetText(text ? text : "");
    try {
        if (sql_scyyparse() != 0 || sqlParseSCState.result == nullptr) {
            dropPending(true);
            return nullptr;
        }
    } catch (...) {
        dropPending(true);
        throw;
    }
    SQLVTSCSearchCond *result = sqlParseSCState.result;
    sqlParseSCState.result = nullptr;
    dropPending(false);  // the result holds everything that is left
    return result;
}
