// The driver that serves a table: its server specification (the instance's database
// identifier, empty when none) and the capabilities the optimiser asks about.
#pragma once

#include <string>

#include "sql/include/SQLBasicTypes.h"

class SQLDatabaseInstance {
public:
    // An empty description: the instance has no database identifier.
    explicit SQLDatabaseInstance(std::string serverSpec = std::string()) : serverSpec(std::move(serverSpec)) {}
    virtual ~SQLDatabaseInstance() = default;

    // Null when the instance has no database identifier.
    const char *GetServerSpec() const { return serverSpec.empty() ? nullptr : serverSpec.c_str(); }
    Bool SupportsDerivedTables() const { return derivedTables; }
    Bool SupportsGeneralJoinCondition() const { return generalJoinCondition; }
    Bool SupportsFullOuterJoin() const { return fullOuterJoin; }
    SQLTruthValue SortsNullsAfterData() const { return nullsAfterData; }
    int MaxTablesJoined() const { return 999; }
    // True when the two specifications are equal (both must be non-null).
    Bool IsCompatibleDatabaseIdentifier(const char *a, const char *b) const;
    // A new equal instance, owned by the caller.
    virtual SQLDatabaseInstance *Copy() const { return new SQLDatabaseInstance(*this); }

    void SetSupportsDerivedTables(Bool on) { derivedTables = on; }
    void SetSupportsGeneralJoinCondition(Bool on) { generalJoinCondition = on; }
    void SetSupportsFullOuterJoin(Bool on) { fullOuterJoin = on; }
    void SetSortsNullsAfterData(SQLTruthValue v) { nullsAfterData = v; }

private:
    std::string serverSpec;
    Bool derivedTables = true;
    Bool generalJoinCondition = true;
    Bool fullOuterJoin = true;
    SQLTruthValue nullsAfterData = TV_UNKNOWN;
};
