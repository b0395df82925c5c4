// Row permissions of the user's database roles as one search condition per table and
// company number, computed once per process; and whether reads may all be updated/deleted.
#pragma once

#include "sql/Roles/SQLRolesCache.h"

class SQLLanguageParameter;
class SQLRSSCSearchCond;
struct SQLStatementExecContext;
struct roleT;

class SQLRolesMgr {
public:
    // The cached condition over the table's columns for reading it in compnr (owned by the
    // cache), or null when every row may be read. Sets the language parameter's usage
    // indicator when the condition reads the data language. Throws the cached SQLException
    // ("Syntax error in role '...': ...") or std::bad_alloc of a failed computation.
    static const SQLVTSCSearchCond *GetSearchCondition(SQLLanguageParameter *language, const char *table, int compnr);
    // The run-time form of that condition for one execution tree (owned by the caller), or
    // null when every row may be read; raises as GetSearchCondition.
    static SQLRSSCSearchCond *GetCondition(SQLLanguageParameter *language, const char *table, int compnr,
                                           SQLStatementExecContext *context);
    // True when no role lets the user read rows he may not update (delete).
    static Bool ReadSetEqualsUpdateSet(const char *table, int compnr, int physicalCompnr);
    static Bool ReadSetEqualsDeleteSet(const char *table, int compnr, int physicalCompnr);
    // How many conditions have been computed (not served from the cache), for tests.
    static int Computations();

private:
    static SQLVTSCSearchCond *getRolesCondition(SQLLanguageParameter *language, const char *table, int compnr);
    static SQLVTSCSearchCond *getRoleCondition(roleT *role, SQLLanguageParameter *language, const char *table,
                                               int compnr, int *status);
    static SQLVTSCSearchCond *getRoleConditionForCompnr(roleT *role, SQLLanguageParameter *language, const char *table,
                                                        int compnr, int *status);
    static void getRoleConditionForCompnrAndPLev(roleT *role, SQLLanguageParameter *language, const char *table,
                                                 int compnr, int level, SQLVTSCSearchCond **allow,
                                                 SQLVTSCSearchCond **deny);
    static SQLVTSCSearchCond *parseCondition(SQLLanguageParameter *language, const char *table, const char *text);
};

// Deletes every cached result.
void SQLRolesMgrExit();
