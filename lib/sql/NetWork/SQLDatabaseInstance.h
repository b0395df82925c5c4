// The database a table lives in, as the optimiser sees it: the server specification of the
// table's read driver (the instance's database identifier, none when null) and the
// capabilities the optimiser asks about.
#pragma once

#include "sql/include/SQLBasicTypes.h"

struct server_spec;

class SQLDatabaseInstance {
public:
    // The read driver of the table for the physical company number; SQLExKFXError(505) when
    // the table definitions name none (the lookup has logged it).
    SQLDatabaseInstance(const char *table, int compnr);
    // An instance on a known specification; null: no database identifier.
    explicit SQLDatabaseInstance(const server_spec *spec = nullptr) : serverSpec(spec) {}
    virtual ~SQLDatabaseInstance() = default;

    virtual void SetSupportsDerivedTables(Bool on) { derivedTables = on; }
    virtual void SetSupportsGeneralJoinCondition(Bool on) { generalJoinCondition = on; }
    virtual void SetSupportsFullOuterJoin(Bool on) { fullOuterJoin = on; }
    virtual void SetSortsNullsAfterData(SQLTruthValue v) { nullsAfterData = v; }
    // True when the two specification chains are equal (both non-null).
    virtual Bool IsCompatibleDatabaseIdentifier(const server_spec *a, const server_spec *b) const;
    virtual int MaxTablesJoined() const { return 999; }
    virtual Bool SupportsDerivedTables() const { return derivedTables; }
    virtual Bool SupportsGeneralJoinCondition() const { return generalJoinCondition; }
    virtual Bool SupportsFullOuterJoin() const { return fullOuterJoin; }
    virtual SQLTruthValue SortsNullsAfterData() const { return nullsAfterData; }
    // Null when the instance has no database identifier.
    virtual const server_spec *GetServerSpec() const { return serverSpec; }
    // A new equal instance, owned by the caller.
    virtual SQLDatabaseInstance *Copy() const { return new SQLDatabaseInstance(*this); }

    // The one rule by which two instances are the same database: without an identifier
    // only another without one; with one, this instance's compatibility test decides.
    Bool IsSameDatabase(const SQLDatabaseInstance *other) const;

private:
    const server_spec *serverSpec;
    Bool derivedTables = true;
    Bool generalJoinCondition = true;
    Bool fullOuterJoin = true;
    SQLTruthValue nullsAfterData = TV_UNKNOWN;
};
