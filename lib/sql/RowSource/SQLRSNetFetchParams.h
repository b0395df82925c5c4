// The columns of enclosing queries that a network fetch's plan reads: each travels as a
// parameter of its own, bound with the outer row's current value at every execution.
#pragma once

#include <memory>
#include <vector>

#include "sql/include/SQLBasicTypes.h"

class SQLParameter;
class SQLRSPrepareContext;
class SQLValueStore;

class SQLOuterCRef2Param {
public:
    SQLOuterCRef2Param(int level, int column, std::shared_ptr<SQLParameter> parameter);

    int level;  // negative: how many levels above the fetch
    int column;
    // Shared with the clones of the fetch, whose plans name the same parameter id; the value
    // is taken from the store just before it is bound.
    std::shared_ptr<SQLParameter> parameter;
    const SQLValueStore *store = nullptr;  // the enclosing row's value, from Prepare on
};

class SQLRSNetFetchParams {
public:
    SQLRSNetFetchParams() = default;
    SQLRSNetFetchParams(const SQLRSNetFetchParams &) = delete;
    SQLRSNetFetchParams &operator=(const SQLRSNetFetchParams &) = delete;

    // The parameter that stands for the column of that level (one per level and column).
    SQLParameter *AddOuterCref(int level, int column);
    // Finds each column's value store and type in the scope (the fetch's own level on top).
    void Prepare(SQLRSPrepareContext *context);
    // Takes each current outer value and binds it for the statement.
    void Bind(unsigned sqlId);
    Bool IsVariable(int level) const;
    Bool IsConstant(int level) const;
    int Count() const { return static_cast<int>(entries.size()); }
    // Appends the other's entries as they are (their ids are in the other's plan).
    void Append(const SQLRSNetFetchParams &other);
    // Forgets the entries from n on (what a refused push had added).
    void Truncate(int n);
    const SQLOuterCRef2Param &Entry(int i) const { return *entries[i]; }

private:
    std::vector<std::unique_ptr<SQLOuterCRef2Param>> entries;
};
