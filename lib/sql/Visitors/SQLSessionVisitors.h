// The visitors the row-source base runs over a whole tree: attach, detach, time-out and
// buffer size.
#pragma once

#include "sql/Visitors/SQLVisitor.h"

// Four small visitors carry a setting to the nodes of a tree as the walk calls them back. Session,
// deadline and row count are fixed at construction, so a visitor applies one value throughout its
// walk; detaching needs no value. Attach and detach override the same four visits and must stay
// paired: a node type handled only by attach would keep its session after a detach.
class SQLAttachVisitor : public SQLVisitor {
public:
    explicit SQLAttachVisitor(unsigned session) : session(session) {}
    void VisitSQLRowSource(SQLRowSource *rowSource) override;
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;
    void VisitSQLRSSCTextContent(SQLRSSCTextContent *e) override;
    void VisitSQLRSCloner(SQLRSCloner *cloner) override;

private:
    unsigned session;
};

class SQLDetachVisitor : public SQLVisitor {
public:
    void VisitSQLRowSource(SQLRowSource *rowSource) override;
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;
    void VisitSQLRSSCTextContent(SQLRSSCTextContent *e) override;
    void VisitSQLRSCloner(SQLRSCloner *cloner) override;
};

class SQLSetTimeOutVisitor : public SQLVisitor {
public:
    explicit SQLSetTimeOutVisitor(long deadline) : deadline(deadline) {}
    void VisitSQLRowSource(SQLRowSource *rowSource) override;
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;

private:
    long deadline;
};

class SQLRSSetBufferSizeVisitor : public SQLVisitor {
public:
    explicit SQLRSSetBufferSizeVisitor(int rows) : rows(rows) {}
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;

private:
    int rows;
};
