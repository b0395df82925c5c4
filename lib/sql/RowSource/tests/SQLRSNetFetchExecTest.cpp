// The network fetch executed against a scripted driver: what it prepares, binds at every
// execution (statement parameters and the outer row's current values) and fetches.
#include <gtest/gtest.h>

#include <memory>

#include "dbc/tests/dbc_fixture.h"
#include "sql/NetWork/tests/SQLScriptedDriver.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"

namespace {

// The tests run one network fetch against a scripted driver and compare the packets it sends with
// packets built by hand. Operations are pushed into the fetch first, then it is prepared while the
// outer row is on the scope, attached, and run in rounds of Exec, Fetch and Break. A driver's
// answer is queued before the Fetch that reads it.
const SQLDDColumn kA{"a", 3, 4, 1, 0, 0, nullptr};
const SQLDDColumn kB{"b", 3, 4, 1, 0, 4, nullptr};
const SQLDDColumn *const kColumns[] = {&kA, &kB};
const SQLDDTable kCustomers{"pxcus001", kColumns, 2, {nullptr, nullptr}, nullptr};

class NetFetchExec : public DbcFixture {
protected:
    void SetUp() override {
        DbcFixture::SetUp();
        // The table definition and the dictionary entry are in place before any fetch is built,
        // since the constructor already looks up the table's driver.
        write("lib/tabledef6.2", "pxcus:*:msqlite(db=a)\n");
        dictionary.Table(kCustomers);
        parameter.SetType(JSQL_INTEGER, 0, 1);
        // The value 3 comes back in the expected bind packet.
        parameter.BindInteger(3);
    }

    // SELECT a FROM pxcus001 WHERE a = :p AND b < outer.a, the whole of it in the plan.
    std::unique_ptr<SQLRSNetFetch> fetch() {
        // The filter goes in before the projection because it reads column 1, which the projection
        // on column 0 no longer delivers.
        auto f = std::make_unique<SQLRSNetFetch>("pxcus001", 2, nullptr);
        SQLColumnDescriptor d = rstest::IntColumn();
        SQLRSSCSearchCond *rest = nullptr;
        f->PushFilter(new SQLRSSCAnd(rstest::Cmp(rstest::Col(0), SQL_COMP_EQ, new SQLRSSCParameterRef(&parameter)),
                                     rstest::Cmp(rstest::Col(1), SQL_COMP_LT, new SQLRSSCColumnRef(-1, 0, &d))),
                      &rest);
        EXPECT_EQ(rest, nullptr);
        SQLRSSCValueExprRefPtrList list;
        list.Append(RefPtr<SQLRSSCValueExpr>(rstest::Col(0)));
        Bool distinct = false;
        f->PushProject(&list, &distinct);
        return f;
    }

    SQLDictionaryDouble dictionary;
    ScriptedDriver driver;
    SQLParameter parameter;
};

TEST_F(NetFetchExec, EachExecutionBindsTheParametersAndTheOuterRowsValue) {
    SQLRSMemFetch outer(rstest::Table({{"40", "0", "x"}, {"41", "0", "y"}}), SQLRSMemFetch::RefuseAll);
    SQLRSPrepareContext context;
    outer.Prepare(&context);
    outer.Exec();
    ASSERT_EQ(outer.Fetch(), 1);

    auto f = fetch();
    const SQLValueStore **addresses = new const SQLValueStore *[3];
    for (int i = 0; i < 3; ++i) addresses[i] = outer.GetValueStoreAddr(i);
    // The outer column is resolved during Prepare, so the map and the row source are on the scope
    // just for that call and are popped in reverse order.
    context.Scope()->PushMap(3, addresses);
    context.Scope()->PushRowSource(&outer);
    f->Prepare(&context);
    context.Scope()->PopRowSource();
    context.Scope()->PopMap();
    f->Attach(1);
    const unsigned id = f->GetSQLId();
    const unsigned outerId = f->OuterReferences().Entry(0).parameter->GetId();
    // Taken after Prepare and Attach: their packets still turn up in the message at this index, so
    // both calls only queue them.
    const size_t first = driver.sent.size();

    f->Exec();
    EXPECT_EQ(driver.sent.size(), first);  // the execution goes with the first fetch
    // One answer carries both rows, so the second Fetch needs no further one.
    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(id), {7, 8})}));
    ASSERT_EQ(f->Fetch(), 1);
    EXPECT_EQ(f->GetValueStoreAddr(0)->value.i, 7);
    ASSERT_EQ(f->Fetch(), 1);
    EXPECT_EQ(f->GetValueStoreAddr(0)->value.i, 8);
    EXPECT_EQ(driver.Kinds(first), (std::vector<int>{SQLNWTPacketPrepare, SQLNWTPacketAttach, SQLNWTPacketBindParams,
                                                     SQLNWTPacketExec, SQLNWTPacketFetch}));
    // The body is the count 2, then id, type and value of each parameter, with the statement's
    // parameter ahead of the outer one.
    auto binds = [&](int outerValue) {
        return Items()
            .Bs4(2)
            .Bs4(static_cast<int>(parameter.GetId()))
            .Token(SQLNWTTypeInteger)
            .Bs4(3)
            .Bs4(static_cast<int>(outerId))
            .Token(SQLNWTTypeInteger)
            .Bs4(outerValue)
            .bytes;
    };
    EXPECT_EQ(driver.Packets(first)[2].body, binds(40));
    // The prepared plan is the fetch's own.
    Bytes plan = Items().Bs4(0).bytes;
    const Bytes own = BytesOf(f->GetTokenString());
    plan.insert(plan.end(), own.begin(), own.end());
    EXPECT_EQ(driver.Packets(first)[0].body, plan);

    f->Break();
    // The outer row moves from 40 to 41 without a new Prepare; Exec must read the value afresh
    // through the address given earlier.
    ASSERT_EQ(outer.Fetch(), 1);
    f->Exec();
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
    EXPECT_EQ(f->Fetch(), 0);
    // The last message sent: the Break packet waited for this fetch and leads it.
    const size_t second = driver.sent.size() - 1;
    EXPECT_EQ(driver.Kinds(second),
              (std::vector<int>{SQLNWTPacketBreak, SQLNWTPacketBindParams, SQLNWTPacketExec, SQLNWTPacketFetch}));
    EXPECT_EQ(driver.Packets(second)[1].body, binds(41));
    outer.Break();
}

TEST_F(NetFetchExec, AFetchDestroyedBeforePrepareSendsNothing) {
    // Building the fetch and pushing into it must not reach the driver, and neither must its
    // destructor.
    fetch().reset();
    EXPECT_TRUE(driver.sent.empty());
}

TEST_F(NetFetchExec, AClonePlansAndBindsTheSame) {
    auto f = fetch();
    std::unique_ptr<SQLRowSource> clone(f->Clone(nullptr));
    auto *copy = static_cast<SQLRSNetFetch *>(clone.get());
    EXPECT_EQ(BytesOf(copy->GetTokenString()), BytesOf(f->GetTokenString()));
    // The clone binds what its plan names.
    pconstSQLParameterList bound;
    copy->GetParameters(&bound);
    // Only the statement's parameter is listed here; the outer one is kept in OuterReferences, and
    // the two together give the 2 of the bind packet.
    EXPECT_EQ(bound.NrElements(), 1);
    ASSERT_EQ(copy->OuterReferences().Count(), 1);
    // The same parameter object, not an equal one: the ids in both plans have to match.
    EXPECT_EQ(copy->OuterReferences().Entry(0).parameter, f->OuterReferences().Entry(0).parameter);
}

}  // namespace
