// The roles manager: per role the allow and deny conditions of its condition entries and its
// table permission, OR-ed over the roles; results and failures cached per table and company.
#include "sql/Roles/SQLRolesMgr.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>

#include "al_1/roles.h"
#include "al_1/user_info.h"
#include "dbc/kfx_perm.h"
#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Roles/SQLParseSC.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

namespace {

// Turns the permissions of the user's roles into one search condition per table and company. A
// request looks in the process-wide cache first; on a miss it walks the roles, combines each
// role's condition entries with its table permission, and stores the condition or the failure. A
// null condition can mean absent or every row, so a status travels with it to tell access from no
// access. The update and delete questions read the roles directly and cache nothing.
constexpr int kRoleFileCorrupt = 217;
constexpr int kNoAccess = 1;
constexpr int kDefersToNextLevel = 0x40;
constexpr int kUpdateLimit = 4;
constexpr int kDeleteLimit = 16;

using Cache = std::unordered_map<SQLRolesCacheKey, std::unique_ptr<SQLRolesCachedElement>, SQLRolesCacheKeyHash>;
Cache *cache = nullptr;
int computations = 0;

Cache &theCache() {
    if (!cache) {
        cache = new Cache;
        cache->reserve(1000);
    }
    return *cache;
}

using Cond = std::unique_ptr<SQLVTSCSearchCond>;

// Null means a missing operand, so the other side comes back unchanged. Both operands stay owned
// until the new node exists, so they are still deleted if its allocation throws.
Cond createAnd(Cond a, Cond b) {
    if (!a) return b;
    if (!b) return a;
    SQLVTSCSearchCond *left = a.get(), *right = b.get();
    Cond both(new SQLVTSCAnd(left, right));
    a.release();
    b.release();
    return both;
}

// As in createAnd, null is a missing operand and not "every row". A caller whose null stands for
// every row has to test for it first, or the OR would narrow the result.
Cond createOr(Cond a, Cond b) {
    if (!a) return b;
    if (!b) return a;
    SQLVTSCSearchCond *left = a.get(), *right = b.get();
    Cond either(new SQLVTSCOr(left, right));
    a.release();
    b.release();
    return either;
}

Cond createNot(Cond a) {
    Cond negation(new SQLVTSCNot(a.get()));
    a.release();
    return negation;
}

std::unique_ptr<SQLVTSCGenericRowValueConstr> oneInteger(int value) {
    auto row = std::make_unique<SQLVTSCGenericRowValueConstr>();
    auto constant = std::make_unique<SQLVTSCIntegerConst>(value);
    row->Append(constant.get());
    constant.release();
    return row;
}

// 1 = 0: no rows.
Cond buildFalseSC() {
    auto one = oneInteger(1);
    auto zero = oneInteger(0);
    Cond comparison(new SQLVTSCComparison(one.get(), SQL_OP_EQ, zero.get()));
    one.release();
    zero.release();
    return comparison;
}

bool isSuperUser() { return user_info.usertype == 'S'; }

// Stops when visit returns false. The position of the walk is kept behind rpl_get_role, so visit
// must not start a walk of its own.
template <class Visit>
void forEachDatabaseRole(Visit visit) {
    for (roleT *role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); role; role = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT))
        if (!visit(role)) return;
}

// The first table permission at levels 7 to 14, kNoAccess without one.
int tablePermission(roleT *role, const char *table, int compnr) {
    // The lowest level with an entry decides, even when it denies: bits 1 at level 7 hide bits 2
    // at level 14.
    for (int level = 7; level <= 14; ++level)
        if (kfx_perm_entry *entry = dbc_get_perm_from_role(role, table, compnr, level)) return entry->bits;
    return kNoAccess;
}

// False when deciding bits lie from 2 to limit - 1, which is reading without the further right:
// bits 8 pass the update limit 4 but fail the delete limit 16. Bits 1 pass, since they let no row
// be read.
bool roleReadSetEqualsUpDelSetForCompnr(roleT *role, const char *table, int compnr, int limit) {
    for (int level = 7; level <= 14; ++level) {
        kfx_perm_entry *entry = dbc_get_perm_from_role(role, table, compnr, level);
        if (!entry || entry->bits == kDefersToNextLevel) continue;
        if (entry->bits > 1 && entry->bits < limit) return false;
        break;
    }
    // Condition entries count whatever the table levels said; a single one below the limit is
    // enough for false.
    for (int level = 5; level <= 6; ++level)
        for (kfx_perm_entry *e = dbc_get_perm_from_role(role, table, compnr, level); e; e = e->next)
            if (e->bits > 1 && e->bits < limit) return false;
    return true;
}

// Each role has to pass for the physical company and, if it differs, for the requested one. The
// walk ends at the first failure, so a later role can't overwrite it; without roles the answer is
// true.
Bool readSetEqualsUpDelSet(const char *table, int compnr, int physical, int limit) {
    if (isSuperUser()) return true;
    bool equal = true;
    forEachDatabaseRole([&](roleT *role) {
        equal = roleReadSetEqualsUpDelSetForCompnr(role, table, physical, limit);
        if (equal && compnr != physical) equal = roleReadSetEqualsUpDelSetForCompnr(role, table, compnr, limit);
        return equal;
    });
    return equal;
}

}  // namespace

void SQLRolesCachedException::GetCachedResult(const SQLVTSCSearchCond **, Bool *) const {
    throw SQLException(state, native, message);
}

int SQLRolesMgr::Computations() { return computations; }

const SQLVTSCSearchCond *SQLRolesMgr::GetSearchCondition(SQLLanguageParameter *language, const char *table,
                                                         int compnr) {
    Cache &entries = theCache();
    SQLRolesCacheKey key(table, compnr);
    auto found = entries.find(key);
    if (found == entries.end()) {
        ++computations;
        // The condition is computed under a clear flag, so that the cache records what it
        // reads itself; the caller's flag is given back whatever happens.
        const struct Restore {
            SQLLanguageParameter *language;
            Bool callerUsed;
            ~Restore() {
                if (callerUsed) language->SetUsageIndicator();
            }
        } restore{language, language->GetUsageIndicator()};
        // Both kinds of failure are stored before they go on to the caller, so the next request
        // raises them without computing. Another exception leaves no entry.
        try {
            language->ClearUsageIndicator();
            SQLVTSCSearchCond *condition = getRolesCondition(language, table, compnr);
            found =
                entries
                    .emplace(key, std::make_unique<SQLRolesCachedSearchCond>(condition, language->GetUsageIndicator()))
                    .first;
        } catch (const SQLException &e) {
            entries.emplace(
                key, std::make_unique<SQLRolesCachedException>(e.GetSQLState(), e.GetKFXError(), *e.GetMessageText()));
            throw;
        } catch (const std::bad_alloc &) {
            entries.emplace(key, std::make_unique<SQLRolesCachedBadAlloc>());
            throw;
        }
    }
    const SQLVTSCSearchCond *condition = nullptr;
    Bool usesLanguage = false;
    found->second->GetCachedResult(&condition, &usesLanguage);
    if (usesLanguage) language->SetUsageIndicator();
    return condition;
}

SQLRSSCSearchCond *SQLRolesMgr::GetCondition(SQLLanguageParameter *language, const char *table, int compnr,
                                             SQLStatementExecContext *context) {
    const SQLVTSCSearchCond *condition = GetSearchCondition(language, table, compnr);
    // Creating the run-time form leaves the cached condition as it was (only list cursors move).
    return condition ? const_cast<SQLVTSCSearchCond *>(condition)->CreateRS(context) : nullptr;
}

// ORs the roles, as a row is readable when one role allows it. If highest is still kNoAccess at
// the end, no role gave access and the result is 1 = 0; otherwise a null result means every row.
SQLVTSCSearchCond *SQLRolesMgr::getRolesCondition(SQLLanguageParameter *language, const char *table, int compnr) {
    if (isSuperUser()) return nullptr;
    Cond result;
    int highest = kNoAccess;
    forEachDatabaseRole([&](roleT *role) {
        int status = kNoAccess;
        Cond condition;
        try {
            condition.reset(getRoleCondition(role, language, table, compnr, &status));
        } catch (const SQLException &e) {
            // Keeps the state and native code and adds the role name. A broken role fails the
            // whole request, unless a role visited before it grants every row and ends the walk.
            throw SQLException(e.GetSQLState(), e.GetKFXError(),
                               SQLString("Syntax error in role '") + role->name + "': " + *e.GetMessageText());
        }
        if (status == kNoAccess) return true;
        highest = std::max(highest, status);
        if (!condition) {
            result.reset();  // this role grants every row
            return false;
        }
        result = createOr(std::move(result), std::move(condition));
        return true;
    });
    if (highest == kNoAccess) return buildFalseSC().release();
    return result.release();
}

// When the dictionary maps the company to another physical one, the role needs access in both and
// the conditions are ANDed. Every row (null) in the physical company and a = 1 in the requested
// one give a = 1.
SQLVTSCSearchCond *SQLRolesMgr::getRoleCondition(roleT *role, SQLLanguageParameter *language, const char *table,
                                                 int compnr, int *status) {
    int physical = SQLDictionarySource::Instance()->MapCompnr(table, compnr);
    int physicalStatus = kNoAccess;
    Cond condition(getRoleConditionForCompnr(role, language, table, physical, &physicalStatus));
    // Higher than the statuses the lookups set (1 or 2), so the minimum below is the physical
    // status when the second lookup is skipped.
    int logicalStatus = 30;
    if (physicalStatus != kNoAccess && physical != compnr) {
        Cond logical(getRoleConditionForCompnr(role, language, table, compnr, &logicalStatus));
        if (logicalStatus == kNoAccess)
            condition.reset();
        else
            condition = createAnd(std::move(condition), std::move(logical));
    }
    *status = std::min(physicalStatus, logicalStatus);
    return condition.release();
}

// Folds the chain of one level: entries with access are ORed into allow, the others negated and
// ANDed into deny. Denying a = 1 and a = 2 gives NOT a = 1 AND NOT a = 2, the rows that remain.
// The outputs are set only at the end, so a parse failure leaves the caller nothing to delete.
void SQLRolesMgr::getRoleConditionForCompnrAndPLev(roleT *role, SQLLanguageParameter *language, const char *table,
                                                   int compnr, int level, SQLVTSCSearchCond **allowOut,
                                                   SQLVTSCSearchCond **denyOut) {
    Cond allow, deny;
    for (kfx_perm_entry *e = dbc_get_perm_from_role(role, table, compnr, level); e; e = e->next) {
        Cond condition(parseCondition(language, table, e->condition_text ? e->condition_text : ""));
        if (e->bits != kNoAccess)
            allow = createOr(std::move(allow), std::move(condition));
        else
            deny = createAnd(std::move(deny), createNot(std::move(condition)));
    }
    *allowOut = allow.release();
    *denyOut = deny.release();
}

// Starts from no rows or every row by the table permission, then applies level 6 and after it
// level 5, each with its denials before its allowances. So an allow overrides a deny of its own
// level, and level 5 overrides level 6.
SQLVTSCSearchCond *SQLRolesMgr::getRoleConditionForCompnr(roleT *role, SQLLanguageParameter *language,
                                                          const char *table, int compnr, int *status) {
    SQLVTSCSearchCond *a5 = nullptr, *d5 = nullptr, *a6 = nullptr, *d6 = nullptr;
    getRoleConditionForCompnrAndPLev(role, language, table, compnr, 5, &a5, &d5);
    Cond allow5(a5), deny5(d5);
    getRoleConditionForCompnrAndPLev(role, language, table, compnr, 6, &a6, &d6);
    Cond allow6(a6), deny6(d6);
    Cond result;
    if (tablePermission(role, table, compnr) == kNoAccess) {
        // Null means no rows in this branch. Without the test, createAnd would return deny5 alone
        // and open every row it does not deny.
        if (allow6) result = createAnd(std::move(allow6), std::move(deny5));
        result = createOr(std::move(result), std::move(allow5));
        *status = result ? 2 : kNoAccess;
    } else {
        // Null means every row in this branch. Without a level 6 denial allow6 adds nothing and is
        // dropped, as on its own it would restrict the result.
        if (deny6) result = createOr(std::move(allow6), std::move(deny6));
        result = createAnd(std::move(result), std::move(deny5));
        // When nothing is denied the result stays null; an OR with allow5 would cut it down to
        // allow5.
        if (result) result = createOr(std::move(result), std::move(allow5));
        *status = 2;
    }
    return result.release();
}

SQLVTSCSearchCond *SQLRolesMgr::parseCondition(SQLLanguageParameter *language, const char *table, const char *text) {
    std::size_t length = std::strlen(table);
    char *name = new char[length + 1];
    std::memcpy(name, table, length + 1);
    SQLVTTable node(name, nullptr, false);
    Cond condition(SQLParseSC(language, text, &node));
    if (!condition) throw SQLException("QR000", kRoleFileCorrupt, SQLString("Syntax error in role for table ") + table);
    try {
        condition->ValidateArrayUsage();
        condition->ValidateTypes();
    } catch (const SQLException &e) {
        // Whatever state the checks raised becomes QR003 with the message kept, which sets a text
        // that parses but does not type apart from a syntax error.
        throw SQLException("QR003", kRoleFileCorrupt, *e.GetMessageText());
    }
    return condition.release();
}

Bool SQLRolesMgr::ReadSetEqualsUpdateSet(const char *table, int compnr, int physical) {
    return readSetEqualsUpDelSet(table, compnr, physical, kUpdateLimit);
}

Bool SQLRolesMgr::ReadSetEqualsDeleteSet(const char *table, int compnr, int physical) {
    return readSetEqualsUpDelSet(table, compnr, physical, kDeleteLimit);
}

// Conditions obtained from GetSearchCondition dangle after this call. Setting null lets the next
// request build a new cache.
void SQLRolesMgrExit() {
    delete cache;
    cache = nullptr;
}
