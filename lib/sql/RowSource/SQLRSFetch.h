// The leaf row source that reads a table from a driver, and the one factory through which
// every place that needs a fetch leaf gets it (drivers, tests and in-process libraries
// install their own creator).
#pragma once

#include <functional>

#include "sql/Common/SQLIndexHints.h"
#include "sql/RowSource/SQLRowSource.h"

class SQLSessionIdMapper;

class SQLRSFetch : public SQLRowSource {
public:
    SQLRSFetch() = default;
    // Not copied whole: the mapper stays with its fetch (a clone gets a mapper of its own).
    SQLRSFetch(const SQLRSFetch &) = delete;
    SQLRSFetch &operator=(const SQLRSFetch &) = delete;
    ~SQLRSFetch() override;

    // A leaf has nothing below it to simplify, optimise or walk.
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *) override { return this; }
    SQLRowSource *OptimizeTree(SQLHints *, List<const SQLRSSCSearchCond *> *) override { return this; }
    void OptimizeNode() override {}
    void GetColumnRefs(int, SQLRSSCColumnRefType, pSQLRSSCColumnRefList *) override {}
    void CRefs2ParameterRefs(int, intList *, pSQLParameterList *) override {}
    Bool RejectsAllOnNullifiedCols(int, IntervalList *) override { return false; }
    // Records the number of rows per fetch packet (no visitor: the fetch is a leaf).
    void SetBufferSize(int rows) override = 0;
    virtual void SetCursorTimeOut(long deadline) = 0;
    virtual Bool OperatesOnThisDBInstance(SQLDatabaseInstance *instance) = 0;
    virtual const SQLDatabaseInstance *GetDBInstance() = 0;
    virtual void AttachToSession(unsigned session) = 0;
    virtual void DetachFromSession() = 0;
    virtual Bool IsVariable(int level) = 0;
    virtual Bool IsConstant(int level) = 0;
    // Appends the statement parameters that the fetch binds.
    virtual void GetParameters(pconstSQLParameterList *list) = 0;
    // True when a session-id mapper is set: the fetch was made by an in-process library.
    virtual Bool IsInstantiatedInClient() { return mapper != nullptr; }

    // Takes the mapper of an in-process library's fetch (replaces and deletes an earlier one).
    void SetSessionIdMapper(SQLSessionIdMapper *m);
    SQLSessionIdMapper *GetSessionIdMapper() const { return mapper; }

    // On the right input of a join: asks the left input (other) to join this fetch to it.
    // Done: the merged row source; otherwise *other receives what the left returned.
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *condition,
                             Bool *created) override;
    using SQLRowSource::CreateJoin;

    // Creates the fetch of a table for a company through the installed creator (index
    // hints may be null). Without a creator raises SQLExKFXError(505): no driver serves it.
    static SQLRSFetch *CreateRSFetch(const char *tableName, int companyNumber, const SQLIndexHints *indexHints);

protected:
    // Visits itself, then stands on the visitor's scope for its parent.
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    SQLSessionIdMapper *mapper = nullptr;
};

class SQLRSFetchFactory {
public:
    using Creator =
        std::function<SQLRSFetch *(const char *tableName, int companyNumber, const SQLIndexHints *indexHints)>;
    // Replaces the process-wide creator and returns the previous one (empty: none).
    static Creator Install(Creator creator);
    static SQLRSFetch *Create(const char *tableName, int companyNumber, const SQLIndexHints *indexHints);
};
