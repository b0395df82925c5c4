// The roles manager's cache: one result per table (first 8 name bytes) and company number,
// a condition or a failure that is raised again on every later request.
#pragma once

#include <cstring>
#include <memory>

#include "sql/Common/SQLString.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

struct SQLRolesCacheKey {
    char name[8];
    int compnr;
    SQLRolesCacheKey(const char *table, int company) : compnr(company) {
        std::memset(name, 0, sizeof name);
        std::memcpy(name, table, strnlen(table, sizeof name));
    }
    bool operator==(const SQLRolesCacheKey &other) const {
        return std::memcmp(name, other.name, sizeof name) == 0 && compnr == other.compnr;
    }
};

// Sum of each name byte (signed) times its position + 1, plus 9 times the company number.
struct SQLRolesCacheKeyHash {
    std::size_t operator()(const SQLRolesCacheKey &key) const {
        unsigned sum = 0;
        for (int i = 0; i < 8; ++i) sum += static_cast<unsigned>(static_cast<signed char>(key.name[i])) * (i + 1);
        return sum + 9u * static_cast<unsigned>(key.compnr);
    }
};

class SQLRolesCachedElement {
public:
    virtual ~SQLRolesCachedElement() = default;
    // The condition (null: every row) and whether it reads the data language; throws again
    // what the computation threw.
    virtual void GetCachedResult(const SQLVTSCSearchCond **condition, Bool *usesLanguage) const = 0;
};

class SQLRolesCachedSearchCond : public SQLRolesCachedElement {
public:
    SQLRolesCachedSearchCond(SQLVTSCSearchCond *condition, Bool usesLanguage)
        : condition(condition), usesLanguage(usesLanguage) {}
    void GetCachedResult(const SQLVTSCSearchCond **out, Bool *language) const override {
        *out = condition.get();
        *language = usesLanguage;
    }

private:
    std::unique_ptr<SQLVTSCSearchCond> condition;
    Bool usesLanguage;
};

class SQLRolesCachedException : public SQLRolesCachedElement {
public:
    SQLRolesCachedException(const char *sqlState, int native, const SQLString &text) : native(native), message(text) {
        std::memset(state, 0, sizeof state);
        std::memcpy(state, sqlState, strnlen(sqlState, 5));
    }
    void GetCachedResult(const SQLVTSCSearchCond **, Bool *) const override;

private:
    char state[6];
    int native;
    SQLString message;
};

class SQLRolesCachedBadAlloc : public SQLRolesCachedElement {
public:
    void GetCachedResult(const SQLVTSCSearchCond **, Bool *) const override { throw std::bad_alloc(); }
};
