// Visitors that ask which database instance the fetches of a subtree run on.
#pragma once

#include "sql/Visitors/SQLVisitor.h"

class SQLDatabaseInstance;

class SQLOperatesOnThisDBInstanceVisitor : public SQLVisitor {
public:
    explicit SQLOperatesOnThisDBInstanceVisitor(SQLDatabaseInstance *instance) : instance(instance) {}
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;
    void VisitSQLRSCloner(SQLRSCloner *) override { result = false; }
    void VisitSQLRSSCTextContent(SQLRSSCTextContent *e) override;
    Bool GetResult() const { return result; }

private:
    SQLDatabaseInstance *instance;
    Bool result = true;
};

class SQLGetDBInstanceVisitor : public SQLVisitor {
public:
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;
    void VisitSQLRSCloner(SQLRSCloner *) override { invalidate(); }
    // Null when no fetch was met or the fetches do not share one instance.
    const SQLDatabaseInstance *GetResult() const { return valid ? instance : nullptr; }

private:
    void invalidate() {
        valid = false;
        instance = nullptr;
    }
    Bool valid = true;
    const SQLDatabaseInstance *instance = nullptr;
};
