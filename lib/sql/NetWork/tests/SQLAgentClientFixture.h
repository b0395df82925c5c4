// Test fixture: the agent client against a scripted driver, with a one-column INTEGER
// output and statements prepared and attached to client session 1.
#pragma once

#include <gtest/gtest.h>

#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/tests/SQLScriptedDriver.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

class AgentClientFixture : public ::testing::Test {
protected:
    AgentClientFixture() : database(TestServerSpec("driverA")) {
        plan.AppendToken(SQLNWTRSTable);
        plan.AppendMemory("ttest001", 8);
        descriptors.Insert(&column);
        stores[0] = &output;
    }

    SQLNetAgentClient &client() { return *SQLNetAgentClient::Instance(); }

    // A query with its output bound, attached.
    unsigned attachedQuery() {
        unsigned id = client().Prepare(0, &plan);
        client().BindOutput(id, 1, stores, descriptors);
        client().Attach(id, 1, &database);
        return id;
    }
    // A searched DELETE prepared with the ANSI indicator, attached.
    unsigned attachedDelete(int ansiIndicator = 0) {
        SQLTokenString del;
        del.AppendToken(SQLNWTETDelete);
        unsigned id = client().Prepare(ansiIndicator, &del);
        client().Attach(id, 1, &database);
        return id;
    }

    ScriptedDriver driver;
    SQLTokenString plan;
    SQLDatabaseInstance database;
    SQLColumnDescriptor column{"C", JSQL_INTEGER, TV_TRUE, 1};
    DynamicArray<SQLColumnDescriptor *> descriptors{4};
    SQLValueStore output;
    SQLValueStore *stores[1];
};
