// The fetch leaf's visit and the factory of fetch leaves.
#include "sql/RowSource/SQLRSFetch.h"

#include <utility>

#include "sql/Exception/SQLExKFXError.h"
#include "sql/NetWork/SQLSessionIdMapper.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Keeps the process-wide creator of fetch leaves in a function-local static, built on first use,
// so installing one works even during another file's static initialisation. Each fetch is made by
// calling it, and owns the mapper later set on it.
SQLRSFetchFactory::Creator &creator() {
    static SQLRSFetchFactory::Creator installed;
    return installed;
}
}  // namespace

SQLRSFetch::~SQLRSFetch() { delete mapper; }

void SQLRSFetch::SetSessionIdMapper(SQLSessionIdMapper *m) {
    delete mapper;
    mapper = m;
}

void SQLRSFetch::DoAcceptVisit(SQLVisitor &visitor) {
    visitor.VisitSQLRSFetch(this);
    visitor.Scope().PushRowSource(this);
}

// The left input decides on the merge. When it declines, the tree it returns, which may have
// changed, goes back through *other and this fetch remains the right input.
SQLRowSource *SQLRSFetch::CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *condition,
                                     Bool *created) {
    SQLRSFetch *self = this;
    SQLRowSource *source = (*other)->CreateJoin(type, &self, condition, created);
    if (*created) return source;
    *other = source;
    return this;
}

SQLRSFetch *SQLRSFetch::CreateRSFetch(const char *tableName, int companyNumber, const SQLIndexHints *indexHints) {
    return SQLRSFetchFactory::Create(tableName, companyNumber, indexHints);
}

SQLRSFetchFactory::Creator SQLRSFetchFactory::Install(Creator c) { return std::exchange(creator(), std::move(c)); }

SQLRSFetch *SQLRSFetchFactory::Create(const char *tableName, int companyNumber, const SQLIndexHints *indexHints) {
    if (!creator()) throw SQLExKFXError(505);
    return creator()(tableName, companyNumber, indexHints);
}
