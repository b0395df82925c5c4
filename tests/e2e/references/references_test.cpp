// Referential integrity against msqlite on a fixture dictionary: a parent with counters, a
// child referencing it once per check kind and action, a cascading child with a grandchild and
// a child restricted by lookup; parent and children on one driver (the driver counts and
// cascades) and on two (the client does it). The parent's counters are read back after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "attach/sample_session.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_sql.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_chkres.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/Schema/SQLSchemaMgr.h"

namespace {

DbcSql g_engine;
std::vector<std::string> g_texts;

QPCStatement *noting_parse(char *text, int transaction, int flags) {
    g_texts.push_back(text);
    return g_engine.parse(text, transaction, flags);
}

// Deletes the client runs, per table: each db_delete(51) passes through the reference work.
DbcLayers g_layers;
std::map<std::string, int> g_deletes;

int counting_before(kfx_internal_cursor *cursor, const unsigned char *old_row, const unsigned char *new_row, int action,
                    uint32_t flags) {
    if (action == KFX_ROW_DELETE_BFRD) ++g_deletes[cursor->entry->info->table->name];
    return g_layers.reference_before(cursor, old_row, new_row, action, flags);
}

// The parent: key, a plain column and both counters. Referencing columns are named in 17
// characters before their mode.
const char *kParent =
    ":R  U par-in-use\n:R  D par-has-child\n"
    "F\n:N    pxrfp010.pkey\n:DO   pxcnt\nF\n:N    pxrfp010.note\n:DO   pxcnt\n"
    "F\n:N    pxrfp010.Refcntu\n:DO   pxcnt\nF\n:N    pxrfp010.Refcntd\n:DO   pxcnt\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfp010.pkey\n"
    "R\n:REFC pxrfc020.cman    0rr\n:REFC pxrfc020.copt    1rr\n:REFC pxrfc020.cnul    1nr\n"
    ":REFC pxrfc020.cofd    1rr0\n:REFC pxrfd030.dref    1rc\n:REFC pxrfl050.lref    1tt\n"
    ":REFC pxrfh090.hphy    1rr11\n:REFC pxrfh090.hlog    1rr\n";
// The child: mandatory counted, optional counted, nullified on a key change (counted on
// delete), and counted but off by default.
const char *kChild =
    "F\n:N    pxrfc020.ckey\n:DO   pxcnt\n"
    "F\n:N    pxrfc020.cman\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 0rr\n"
    "F\n:N    pxrfc020.copt\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 1rr\n"
    "F\n:N    pxrfc020.cnul\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 1nr\n"
    "F\n:N    pxrfc020.cofd\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 1rr0\n"
    "F\n:N    pxrfc020.info\n:DO   pxcnt\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfc020.ckey\n";
// Cascaded on delete, counted on key change; its own children cascade.
const char *kCascade =
    "F\n:N    pxrfd030.dkey\n:DO   pxcnt\nF\n:N    pxrfd030.dref\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 1rc\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfd030.dkey\n"
    "R\n:REFC pxrfg040.gref    1cc\n";
const char *kGrandchild =
    "F\n:N    pxrfg040.gkey\n:DO   pxcnt\nF\n:N    pxrfg040.gref\n:DO   pxcnt\n:REFR pxrfd030.dkey\n:REMM 1cc\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfg040.gkey\n";
const char *kLookup =
    "F\n:N    pxrfl050.lkey\n:DO   pxcnt\nF\n:N    pxrfl050.lref\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 1tt\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfl050.lkey\n";
// A parent keyed by two columns and its child, whose key changes are restricted by lookup and
// whose deletes by counter.
const char *kPairParent =
    "F\n:N    pxrfk060.k1\n:DO   pxcnt\nF\n:N    pxrfk060.k2\n:DO   pxcnt\n"
    "F\n:N    pxrfk060.kk\n:C    pxrfk060.k1      pxrfk060.k2\n"
    "F\n:N    pxrfk060.Refcntu\n:DO   pxcnt\nF\n:N    pxrfk060.Refcntd\n:DO   pxcnt\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfk060.k1      pxrfk060.k2\n"
    "R\n:REFC pxrfm070.mm      1tr\n";
const char *kPairChild =
    "F\n:N    pxrfm070.mkey\n:DO   pxcnt\nF\n:N    pxrfm070.m1\n:DO   pxcnt\nF\n:N    pxrfm070.m2\n:DO   pxcnt\n"
    "F\n:N    pxrfm070.mm\n:C    pxrfm070.m1      pxrfm070.m2\n:REFR pxrfk060.kk\n:REMM 1tr\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfm070.mkey\n";
// A child referencing the parent twice, counted both times: once physically (the parent in the
// child's physical company) and once logically (the parent in the child's logical company).
const char *kPhysical =
    "F\n:N    pxrfh090.hkey\n:DO   pxcnt\n"
    "F\n:N    pxrfh090.hphy\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 1rr11\n"
    "F\n:N    pxrfh090.hlog\n:DO   pxcnt\n:REFR pxrfp010.pkey\n:REMM 1rr\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfh090.hkey\n";
// A parent whose only child restricted by lookup is off by default.
const char *kOffParent =
    "F\n:N    pxrfq110.qkey\n:DO   pxcnt\nI\n:I    1\n:A    1\n:DU   0\n:K  F pxrfq110.qkey\n"
    "R\n:REFC pxrfo120.oref    1tt0\n";
const char *kOffChild =
    "F\n:N    pxrfo120.okey\n:DO   pxcnt\nF\n:N    pxrfo120.oref\n:DO   pxcnt\n:REFR pxrfq110.qkey\n:REMM 1tt0\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxrfo120.okey\n";
// Tables without references: further entries for the cache of the restricted-reference check.
std::string plainTable(const std::string &name) {
    return "F\n:N    " + name + ".xkey\n:DO   pxcnt\nI\n:I    1\n:A    1\n:DU   0\n:K  F " + name + ".xkey\n";
}

struct Counters {
    long down, up;
    bool operator==(const Counters &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counters &c) {
    return out << "{Refcntd " << c.down << ", Refcntu " << c.up << "}";
}

class References : public zamo_test::SampleSession, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        namespace fs = std::filesystem;
        for (auto [dir, file, text] : {std::tuple{"dpxrfp", "dpxrfp010", kParent},
                                       {"dpxrfc", "dpxrfc020", kChild},
                                       {"dpxrfd", "dpxrfd030", kCascade},
                                       {"dpxrfg", "dpxrfg040", kGrandchild},
                                       {"dpxrfl", "dpxrfl050", kLookup},
                                       {"dpxrfk", "dpxrfk060", kPairParent},
                                       {"dpxrfm", "dpxrfm070", kPairChild},
                                       {"dpxrfh", "dpxrfh090", kPhysical},
                                       {"dpxrfq", "dpxrfq110", kOffParent},
                                       {"dpxrfo", "dpxrfo120", kOffChild}}) {
            fs::create_directories(root_ + "/dd/" + dir);
            std::ofstream(root_ + "/dd/" + dir + "/" + file) << text;
        }
        fs::create_directories(root_ + "/dd/dpxrfx");
        for (const char *name : kPlainTables) std::ofstream(root_ + "/dd/dpxrfx/d" + name) << plainTable(name);
        SQLNetAgentClientInstall();
        SQLRSNetFetch::InstallCreator();
        sql_interface_install();
        g_engine = dbc_sql;
        dbc_sql.parse = noting_parse;
        g_texts.clear();
        g_deletes.clear();
        // The case's table definitions replace the sample's, whose driver knows no company map.
        std::ofstream tables(root_ + "/lib/tabledef6.2");
        // Two drivers: the parent on a file of its own.
        if (twoDrivers())
            tables << "pxrfp010:*:" << db("parent", kMapped) << "\npxrfk060:*:" << db("parent", kMapped)
                   << "\npxrfq110:*:" << db("parent", kMapped) << "\n";
        // The grandchild apart: the cascades of its parent run on the client, nested in the outer one.
        if (grandchildApart_) tables << "pxrfg040:*:" << db("grand", kMapped) << "\n";
        tables << "*:*:" << db("sample", kMapped) << "\n";
        tables.close();
        // Company 2 of the physically referencing child is stored as company 1; the other tables
        // keep their companies apart.
        std::ofstream(root_ + "/lib/compnrokq63b") << "pxrfh:1:2\n";
        if (referencesOff_) kfx_disable_references(1);  // before the drivers start: they are told so
        ASSERT_EQ(kfx_init_api("dbc_table_tests", 1, 0, nullptr), 0);
        ASSERT_EQ(kfx_logon("zamo"), 0) << log();
        t_ = kfx_start_session("t1");
        for (Table *t : {&parent_, &child_, &cascade_, &grand_, &lookup_, &pairParent_, &pairChild_}) create(*t);
        commit();
        g_layers = dbc_layers;
        dbc_layers.reference_before = counting_before;
    }
    void TearDown() override {
        if (g_layers.reference_before) dbc_layers.reference_before = g_layers.reference_before;
        kfx_disable_references(0);
        SampleSession::TearDown();
        dbc_sql = g_engine;
        SQLSchemaMgr::Exit();
    }
    bool twoDrivers() const { return GetParam(); }

    struct Table {
        explicit Table(const char *table, int in = 1) : name(table), company(in) {}
        const char *name;
        int company;
        kfx_cursor *handle = nullptr;
        _dd_table *dd = nullptr;
        std::vector<unsigned char> row;
    };
    void create(Table &t) {
        t.dd = ddtable(t.name);
        ASSERT_NE(t.dd, nullptr) << t.name << log();
        t.row.assign(t.dd->row_size, 0);
        ASSERT_EQ(kfx_open(&t.handle, t.name, t.company, reinterpret_cast<kfx_bind *>(t.row.data()), 0, t_), 0)
            << kfx_errno << log();
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, t.handle, t.company), 0);
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
    }
    static void put(Table &t, const char *column, long v) { zamo_test::put_column(t.dd, t.row, column, v); }
    static long get(const Table &t, const char *column) { return zamo_test::get_column(t.dd, t.row, column); }
    // A row of the table from column values; the action's result.
    int write(Table &t, int code, std::initializer_list<std::pair<const char *, long>> values, bool fresh = true) {
        if (fresh) std::fill(t.row.begin(), t.row.end(), 0);
        for (auto [column, v] : values) put(t, column, v);
        return kfx_exec_row(t.handle, code, 0, -1);
    }
    int read(Table &t, std::initializer_list<std::pair<const char *, long>> key) {
        std::fill(t.row.begin(), t.row.end(), 0);
        for (auto [column, v] : key) put(t, column, v);
        return kfx_exec_row(t.handle, KFX_DB_EQ_DELAYED, 0, -1);
    }
    int read(Table &t, const char *key, long value) { return read(t, {{key, value}}); }
    // The restricted-reference check of the current row, as kfx_get_refcount runs it but with
    // the origin given; the text is the answer's stamp.
    int check(Table &t, int kind, int origin, std::string *text = nullptr) {
        kfxchkres *c = kfxchkres_Construct();
        int r = kfxchkres_Initialize(c, t.handle, kind, -1, origin);
        const char *stamp = "";
        if (r == 0) r = kfxchkres_Execute(c, &stamp);
        kfxchkres_Destruct(c);
        if (text) *text = stamp;
        return r;
    }
    int count(const std::string &text) const {
        return static_cast<int>(std::count(g_texts.begin(), g_texts.end(), text));
    }
    Counters counters(long pkey) {
        if (read(parent_, "pkey", pkey) != 0) return {-1, -1};
        return {get(parent_, "Refcntd"), get(parent_, "Refcntu")};
    }
    void insertParents(std::initializer_list<long> keys) {
        for (long k : keys) ASSERT_EQ(write(parent_, KFX_DB_INSERT, {{"pkey", k}}), 0) << kfx_errno << log();
    }
    void commit() {
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0)
            << kfx_errno << " detail " << kfx_get_trans_by_id(t_)->detail_error << log();
    }
    static std::string refText(const Table &t) {
        const char *text = kfx_get_ref_error(t.handle->internals);
        return text ? text : "";
    }
    // The error of a write refused at once or, buffered for the driver, at the commit.
    int refusal(int result) {
        if (result == 0) result = kfx_exec_db(KFX_COMMIT_TRANS, t_);
        if (result == 0) return 0;
        return kfx_errno == 520 ? kfx_get_trans_by_id(t_)->detail_error : kfx_errno;
    }
    int lookups() const {
        int n = 0;
        for (const auto &text : g_texts) n += text.find("pxrf") != std::string::npos;
        return n;
    }

    // Every driver knows the company map.
    static constexpr const char *kMapped = ",compmap=yes";
    static constexpr const char *kPlainTables[] = {"pxrfx081", "pxrfx082", "pxrfx083", "pxrfx084"};

    bool referencesOff_ = false;
    bool grandchildApart_ = false;
    int t_ = 0;
    Table parent_{"pxrfp010"}, child_{"pxrfc020"}, cascade_{"pxrfd030"}, grand_{"pxrfg040"}, lookup_{"pxrfl050"};
    Table pairParent_{"pxrfk060"}, pairChild_{"pxrfm070"};
};

INSTANTIATE_TEST_SUITE_P(Placements, References, testing::Bool(),
                         [](const auto &info) { return info.param ? "TwoDrivers" : "OneDriver"; });

// Insert, other update, referencing-column update and delete of a child, counters after each.
TEST_P(References, CountersFollowTheChildsWrites) {
    insertParents({1, 2});
    commit();
    ASSERT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", 10}, {"cman", 1}, {"cnul", 1}, {"cofd", 1}}), 0)
        << kfx_errno << log();
    commit();
    EXPECT_EQ(counters(1), (Counters{2, 1})) << "a blank optional key and an off-by-default reference count nothing";
    ASSERT_EQ(read(child_, "ckey", 10), 0);
    ASSERT_EQ(write(child_, KFX_DB_UPDATE_DELAYED, {{"info", 5}}, false), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(counters(1), (Counters{2, 1})) << "other columns leave the counters";
    ASSERT_EQ(read(child_, "ckey", 10), 0);
    ASSERT_EQ(write(child_, KFX_DB_UPDATE_DELAYED, {{"cman", 2}, {"copt", 2}}, false), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(counters(1), (Counters{1, 0}));
    EXPECT_EQ(counters(2), (Counters{2, 2}));
    ASSERT_EQ(read(child_, "ckey", 10), 0);
    ASSERT_EQ(kfx_exec_row(child_.handle, KFX_DB_DELETE_DELAYED, 0, -1), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(counters(1), (Counters{0, 0}));
    EXPECT_EQ(counters(2), (Counters{0, 0}));
}

TEST_P(References, AMissingMandatoryParentIsRefused) {
    insertParents({1});
    commit();
    EXPECT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", 10}, {"cman", 9}}), -1);
    EXPECT_EQ(kfx_errno, 606);
    if (twoDrivers()) {
        std::string message = kfx_get_ref_error(child_.handle->internals);
        EXPECT_EQ(message.rfind("Reference does not exist: ", 0), 0u) << message;
        EXPECT_NE(message.find("pxrfc020.cman->pxrfp010.pkey"), std::string::npos) << message;
        EXPECT_NE(message.find("9"), std::string::npos) << message;
    }
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, t_), 0);
    EXPECT_EQ(counters(1), (Counters{0, 0}));
}

// A parent check sent at once fails with the failing record's own error: the missing parent
// (111) is 606, not the buffered-update error 520.
TEST_P(References, AParentCheckSentAtOnceGivesTheRecordsOwnError) {
    insertParents({1});
    commit();
    std::fill(child_.row.begin(), child_.row.end(), 0);
    put(child_, "ckey", 10);
    put(child_, "cman", 9);
    EXPECT_EQ(kfx_exec_row(child_.handle, KFX_DB_INSERT, KFX_A_AT_ONCE, -1), -1);
    EXPECT_EQ(kfx_errno == 520 ? kfx_get_trans_by_id(t_)->detail_error : kfx_errno, 606) << log();
    if (twoDrivers()) {
        EXPECT_EQ(kfx_errno, 606);
        EXPECT_EQ(refText(child_).rfind("Reference does not exist: pxrfc020.cman->pxrfp010.pkey [9", 0), 0u)
            << refText(child_);
    }
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, t_), 0);
    EXPECT_EQ(counters(1), (Counters{0, 0}));
}

// Every driver got the company map: a row written in company 2 of pxrfh090 is read in company 1.
TEST_P(References, TheDriverStoresAMappedCompanyInItsPhysicalOne) {
    Table stored{"pxrfh090"}, mapped{"pxrfh090", 2};
    create(stored);
    commit();
    mapped.dd = stored.dd;
    mapped.row.assign(stored.dd->row_size, 0);
    ASSERT_EQ(kfx_open(&mapped.handle, mapped.name, 2, reinterpret_cast<kfx_bind *>(mapped.row.data()), 0, t_), 0);
    ASSERT_EQ(write(mapped, KFX_DB_INSERT, {{"hkey", 5}}), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(read(stored, "hkey", 5), 0) << kfx_errno << log();
}

// A child written in company 2, which the px tables store as company 1: its physical reference
// finds and counts the parent of company 1, its logical one looks in the parent's company 2.
TEST_P(References, APhysicalReferenceFindsTheParentOfThePhysicalCompany) {
    Table parent2{"pxrfp010", 2}, stored{"pxrfh090"}, physical{"pxrfh090", 2};
    create(parent2);
    create(stored);
    commit();
    physical.dd = stored.dd;
    physical.row.assign(stored.dd->row_size, 0);
    ASSERT_EQ(kfx_open(&physical.handle, physical.name, 2, reinterpret_cast<kfx_bind *>(physical.row.data()), 0, t_),
              0);
    insertParents({1});
    ASSERT_EQ(write(parent2, KFX_DB_INSERT, {{"pkey", 2}}), 0) << kfx_errno << log();
    commit();
    ASSERT_EQ(write(physical, KFX_DB_INSERT, {{"hkey", 1}, {"hphy", 1}}), 0) << kfx_errno << refText(physical);
    commit();
    EXPECT_EQ(counters(1), (Counters{1, 1}));
    EXPECT_EQ(refusal(write(physical, KFX_DB_INSERT, {{"hkey", 2}, {"hlog", 1}})), 606) << refText(physical);
    kfx_exec_db(KFX_ABORT_TRANS, t_);
    EXPECT_EQ(refusal(write(physical, KFX_DB_INSERT, {{"hkey", 3}, {"hphy", 2}})), 606) << refText(physical);
    kfx_exec_db(KFX_ABORT_TRANS, t_);
    ASSERT_EQ(write(physical, KFX_DB_INSERT, {{"hkey", 4}, {"hlog", 2}}), 0) << kfx_errno << refText(physical);
    commit();
    ASSERT_EQ(read(parent2, "pkey", 2), 0);
    EXPECT_EQ(get(parent2, "Refcntd"), 1);
    EXPECT_EQ(counters(1), (Counters{1, 1})) << "the logical reference counts in company 2";
}

TEST_P(References, ADeleteIsRefusedWhileRestrictedChildrenExist) {
    insertParents({1, 2});
    ASSERT_EQ(write(lookup_, KFX_DB_INSERT, {{"lkey", 1}, {"lref", 1}}), 0) << kfx_errno << log();
    ASSERT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", 1}, {"cman", 2}}), 0) << kfx_errno << log();
    commit();
    for (long key : {1L, 2L}) {
        ASSERT_EQ(read(parent_, "pkey", key), 0);
        EXPECT_EQ(refusal(kfx_exec_row(parent_.handle, KFX_DB_DELETE_DELAYED, 0, -1)), 605) << key << log();
        kfx_exec_db(KFX_ABORT_TRANS, t_);
    }
    if (twoDrivers()) {
        std::string message = kfx_get_ref_error(parent_.handle->internals);
        EXPECT_EQ(message.rfind("There are still references for this table (", 0), 0u) << message;
    }
    const char *text = nullptr;
    ASSERT_EQ(read(parent_, "pkey", 1), 0);
    EXPECT_EQ(kfx_get_refcount(parent_.handle, 1, &text, -1), 1) << kfx_errno << log();
    EXPECT_STREQ(text, "par-has-child");
    ASSERT_EQ(read(lookup_, "lkey", 1), 0);
    ASSERT_EQ(kfx_exec_row(lookup_.handle, KFX_DB_DELETE_DELAYED, 0, -1), 0);
    commit();
    ASSERT_EQ(read(parent_, "pkey", 1), 0);
    EXPECT_EQ(kfx_get_refcount(parent_.handle, 1, &text, -1), 0) << kfx_errno << log();
    EXPECT_STREQ(text, "");
    EXPECT_EQ(kfx_get_refcount(parent_.handle, 1, &text, 1000), -1);
    EXPECT_EQ(kfx_errno, 519);
    ASSERT_EQ(read(parent_, "pkey", 1), 0);
    EXPECT_EQ(kfx_exec_row(parent_.handle, KFX_DB_DELETE_DELAYED, 0, -1), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(read(parent_, "pkey", 1), -1);
}

// Deleting a parent deletes its cascading children and their children; the children do not
// count the parent down on their way.
TEST_P(References, ADeleteCascadesTwoLevels) {
    insertParents({3});
    for (long d : {31L, 32L, 33L}) ASSERT_EQ(write(cascade_, KFX_DB_INSERT, {{"dkey", d}, {"dref", 3}}), 0) << log();
    for (long g : {41L, 42L}) ASSERT_EQ(write(grand_, KFX_DB_INSERT, {{"gkey", g}, {"gref", 31}}), 0) << log();
    commit();
    EXPECT_EQ(counters(3), (Counters{0, 3}));
    g_texts.clear();
    ASSERT_EQ(read(parent_, "pkey", 3), 0);
    ASSERT_EQ(kfx_exec_row(parent_.handle, KFX_DB_DELETE_DELAYED, 0, -1), 0) << kfx_errno << refText(parent_);
    EXPECT_EQ(kfx_errno, 0) << "the end of the child rows is no error";
    // The client deletes each child row when the parent lives elsewhere; else the driver does.
    EXPECT_EQ(g_deletes["pxrfd030"], twoDrivers() ? 3 : 0);
    EXPECT_EQ(g_deletes["pxrfg040"], 0) << "the children's driver deletes the grandchildren";
    commit();
    for (long d : {31L, 32L, 33L}) EXPECT_EQ(read(cascade_, "dkey", d), -1) << d;
    for (long g : {41L, 42L}) EXPECT_EQ(read(grand_, "gkey", g), -1) << g;
    EXPECT_EQ(counters(3), (Counters{-1, -1}));
    if (twoDrivers()) {
        const std::string cascade = "SELECT FOR UPDATE pxrfd030.* FROM pxrfd030  WHERE { pxrfd030.dref } = { :1 }";
        const std::string lookup =
            "SELECT pxrfl050.lkey FROM pxrfl050  WHERE { pxrfl050.lref } = { :1 } AS SET WITH 1 ROWS ";
        EXPECT_EQ(count(cascade), 1);
        EXPECT_EQ(count(lookup), 1);
    }
}

// The lookups of a two-column key bind both values, the second after the first's bytes: only
// (1, 2) is referenced, not (1, 3) or (2, 1).
TEST_P(References, ATwoColumnKeyIsLookedUpByBothValues) {
    for (auto [k1, k2] : {std::pair{1L, 2L}, {1L, 3L}, {2L, 1L}})
        ASSERT_EQ(write(pairParent_, KFX_DB_INSERT, {{"k1", k1}, {"k2", k2}}), 0) << kfx_errno << log();
    ASSERT_EQ(write(pairChild_, KFX_DB_INSERT, {{"mkey", 1}, {"m1", 1}, {"m2", 2}}), 0) << kfx_errno << log();
    commit();
    g_texts.clear();
    for (auto [k1, k2, referenced] : {std::tuple{1L, 2L, 1}, {1L, 3L, 0}, {2L, 1L, 0}}) {
        SCOPED_TRACE(testing::Message() << "(" << k1 << ", " << k2 << ")");
        ASSERT_EQ(read(pairParent_, {{"k1", k1}, {"k2", k2}}), 0);
        EXPECT_EQ(get(pairParent_, "Refcntd"), referenced) << "counted for deletes";
        const char *text = nullptr;
        EXPECT_EQ(kfx_get_refcount(pairParent_.handle, 2, &text, -1), referenced) << kfx_errno << log();
        ASSERT_EQ(read(pairParent_, {{"k1", k1}, {"k2", k2}}), 0);
        EXPECT_EQ(refusal(write(pairParent_, KFX_DB_UPDATE_DELAYED, {{"k2", 9}}, false)), referenced ? 605 : 0)
            << log();
        kfx_exec_db(KFX_ABORT_TRANS, t_);
    }
    if (twoDrivers()) {
        const std::string lookup =
            "SELECT pxrfm070.mkey FROM pxrfm070  WHERE { pxrfm070.m1 ,pxrfm070.m2 } = { :1 ,:2 } AS SET WITH 1 ROWS ";
        EXPECT_EQ(count(lookup), 6) << "a check and a key change per parent";
    }
}

// A table restricts its deletes by counter and its key changes by lookup: the answer for one
// kind is not the answer for the other.
TEST_P(References, TheCheckAnswersEachKindOnItsOwn) {
    ASSERT_EQ(write(pairParent_, KFX_DB_INSERT, {{"k1", 1}, {"k2", 2}}), 0) << kfx_errno << log();
    ASSERT_EQ(write(pairChild_, KFX_DB_INSERT, {{"mkey", 1}, {"m1", 1}, {"m2", 2}}), 0) << kfx_errno << log();
    commit();
    ASSERT_EQ(read(pairParent_, {{"k1", 1}, {"k2", 2}}), 0);
    for (int kind : {2, 1, 2}) EXPECT_EQ(check(pairParent_, kind, 2), 1) << "kind " << kind << kfx_errno << log();
}

// Ten tables' characteristics are kept, most recently used first; the 11th replaces the least
// recently used. The mode word of the pair reference is changed in memory after the first
// check, so an answer from the cache and a recomputed one differ.
TEST_P(References, TheCheckKeepsTenTablesMostRecentlyUsedFirst) {
    std::vector<Table> plain(std::begin(kPlainTables), std::end(kPlainTables));
    for (Table &t : plain) create(t);
    std::vector<Table *> others = {&parent_, &child_, &cascade_, &grand_, &lookup_, &pairChild_};
    for (Table &t : plain) others.push_back(&t);
    ASSERT_EQ(others.size(), 10u);
    auto counted = [](Table &t) {
        kfxchkres *c = kfxchkres_Construct();
        EXPECT_EQ(kfxchkres_Initialize(c, t.handle, 1, -1, 2), 0) << t.name << kfx_errno;
        int has = c->has_counter;
        kfxchkres_Destruct(c);
        return has;
    };
    ASSERT_EQ(counted(pairParent_), 1);
    int count = 0;
    dd_ref_node *node = ddto_ref_list("pxrfk060.", &count)[0];
    ASSERT_NE(node, nullptr);
    const uint16_t mode = node->flag;
    node->flag = static_cast<uint16_t>((mode & ~0xE0) | 5 << 5);  // deletes no longer counted
    EXPECT_EQ(counted(pairParent_), 1) << "a hit is not recomputed";
    for (int i = 0; i < 9; ++i) counted(*others[i]);
    EXPECT_EQ(counted(pairParent_), 1) << "the tenth entry is still kept, and moves to the front";
    counted(*others[9]);  // the 11th table replaces others[0]
    EXPECT_EQ(counted(pairParent_), 1) << "used more recently than the one replaced";
    for (int i = 1; i < 10; ++i) counted(*others[i]);
    counted(*others[0]);  // now the least recently used is pxrfk060
    EXPECT_EQ(counted(pairParent_), 0) << "replaced, so recomputed";
    node->flag = mode;
}

// With origin 1 the check counts every reference (read modes 7 and 8 on one driver, lookups of
// every child on two): a cascading or nullified child does not restrict, but is found.
TEST_P(References, CheckingEveryReferenceFindsTheChildrenThatDoNotRestrict) {
    insertParents({1, 2, 3});
    ASSERT_EQ(write(cascade_, KFX_DB_INSERT, {{"dkey", 31}, {"dref", 3}}), 0) << kfx_errno << log();
    ASSERT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", 1}, {"cman", 1}, {"cnul", 2}}), 0) << kfx_errno << log();
    commit();
    struct Case {
        long key;
        int kind, restricting, every;
        const char *stamp;
    };
    for (const Case &c : {Case{3, 1, 0, 1, "par-has-child"}, Case{2, 2, 0, 1, "par-in-use"},
                          Case{1, 1, 1, 1, "par-has-child"}, Case{1, 2, 1, 1, "par-in-use"}}) {
        SCOPED_TRACE(testing::Message() << "parent " << c.key << " kind " << c.kind);
        ASSERT_EQ(read(parent_, "pkey", c.key), 0);
        std::string text;
        EXPECT_EQ(check(parent_, c.kind, 2, &text), c.restricting) << kfx_errno << log();
        EXPECT_EQ(text, c.restricting ? c.stamp : "");
        EXPECT_EQ(check(parent_, c.kind, 1, &text), c.every) << kfx_errno << log();
        EXPECT_EQ(text, c.every ? c.stamp : "");
    }
    ASSERT_EQ(read(parent_, "pkey", 1), 0);
    EXPECT_EQ(check(parent_, 3, 1), 102);
    EXPECT_EQ(check(parent_, 1, 3), 102);
}

// A key update nullifies the children under a counted reference: their count leaves Refcntd.
TEST_P(References, AKeyUpdateWithANullifyCascadeCorrectsTheCounter) {
    insertParents({1, 4});
    for (long c : {1L, 2L}) ASSERT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", c}, {"cman", 1}, {"cnul", 4}}), 0);
    commit();
    EXPECT_EQ(counters(4), (Counters{2, 0}));
    ASSERT_EQ(read(parent_, "pkey", 4), 0);
    ASSERT_EQ(write(parent_, KFX_DB_UPDATE_DELAYED, {{"pkey", 44}}, false), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(counters(44), (Counters{0, 0}));
    for (long c : {1L, 2L}) {
        ASSERT_EQ(read(child_, "ckey", c), 0);
        EXPECT_EQ(get(child_, "cnul"), 0);
    }
    EXPECT_EQ(counters(1), (Counters{2, 2}));
    ASSERT_EQ(read(parent_, "pkey", 1), 0);
    EXPECT_EQ(refusal(write(parent_, KFX_DB_UPDATE_DELAYED, {{"pkey", 11}}, false)), 605)
        << "counted children restrict it";
}

TEST_P(References, AnUnchangedPrimaryKeyRunsNoLookups) {
    insertParents({1});
    ASSERT_EQ(write(lookup_, KFX_DB_INSERT, {{"lkey", 1}, {"lref", 1}}), 0);
    commit();
    g_texts.clear();
    ASSERT_EQ(read(parent_, "pkey", 1), 0);
    ASSERT_EQ(write(parent_, KFX_DB_UPDATE_DELAYED, {{"note", 7}}, false), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(lookups(), 0);
}

// Clearing the child table with argument 1 deletes row by row when the client counts (with a
// commit every 51 rows), or hands the driver the whole clear; the counters come back to 0.
TEST_P(References, ClearingAChildTableCountsItsParentsDown) {
    insertParents({1, 2});
    for (long c = 1; c <= 120; ++c)
        ASSERT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", c}, {"cman", 1 + c % 2}}), 0) << c << log();
    commit();
    EXPECT_EQ(counters(1), (Counters{60, 60}));
    uint32_t argument = 1;
    kfx_internal_cursor *cursor = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&cursor, child_.handle, 1), 0);
    char server[64];
    std::snprintf(server, sizeof server, "srv %p ", static_cast<void *>(cursor->entry->session->server));
    KFX_DEBUG |= 0x2;
    testing::internal::CaptureStderr();
    int cleared = kfx_exec_table(child_.handle, KFX_CLEAR_TABLE, &argument, -1);
    std::string trace = testing::internal::GetCapturedStderr();
    KFX_DEBUG &= ~0x2;
    ASSERT_EQ(cleared, 0) << kfx_errno << log();
    int commits = 0;
    for (size_t at = trace.find(server); at != std::string::npos; at = trace.find(server, at + 1))
        commits += trace.compare(trace.find(')', at) + 1, 12, "commit_trans") == 0;
    bool clearSent = trace.find("action clear_table") != std::string::npos;
    if (twoDrivers()) {
        EXPECT_EQ(commits, 3) << "after 51 and 102 rows and at the end";
        EXPECT_FALSE(clearSent) << trace;
        EXPECT_EQ(g_deletes["pxrfc020"], 120);
    } else {
        EXPECT_EQ(commits, 1) << "the driver clears and counts alone; the clear ends the transaction";
        EXPECT_EQ(g_deletes["pxrfc020"], 0);
    }
    commit();
    EXPECT_EQ(counters(1), (Counters{0, 0}));
    EXPECT_EQ(counters(2), (Counters{0, 0}));
    EXPECT_EQ(read(child_, "ckey", 7), -1);
    EXPECT_EQ(kfx_errno, 111);
}

// An empty table cleared with bit 0 commits the caller's transaction like a full one.
TEST_P(References, ClearingAnEmptyTableCommitsLikeAFullOne) {
    if (!twoDrivers()) GTEST_SKIP() << "the driver clears alone on one driver";
    insertParents({5});
    uint32_t argument = 1 | 0x10;
    ASSERT_EQ(kfx_exec_table(child_.handle, KFX_CLEAR_TABLE, &argument, -1), 0) << kfx_errno << log();
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, t_), 0);
    EXPECT_EQ(counters(5), (Counters{0, 0})) << "the insert before the clear was committed";
}

// The process-wide no-references flag: nothing is checked, counted or cascaded, by the client
// or (told so at the attach) by the drivers.
class ReferencesOff : public References {
protected:
    ReferencesOff() { referencesOff_ = true; }
};

INSTANTIATE_TEST_SUITE_P(Placements, ReferencesOff, testing::Bool(),
                         [](const auto &info) { return info.param ? "TwoDrivers" : "OneDriver"; });

TEST_P(ReferencesOff, NothingIsCheckedCountedOrRefused) {
    insertParents({1});
    ASSERT_EQ(write(lookup_, KFX_DB_INSERT, {{"lkey", 1}, {"lref", 1}}), 0) << kfx_errno << log();
    EXPECT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", 10}, {"cman", 9}}), 0) << kfx_errno << log();
    EXPECT_EQ(write(child_, KFX_DB_INSERT, {{"ckey", 11}, {"cman", 1}}), 0) << kfx_errno << log();
    commit();
    EXPECT_EQ(counters(1), (Counters{0, 0}));
    ASSERT_EQ(read(parent_, "pkey", 1), 0);
    EXPECT_EQ(refusal(kfx_exec_row(parent_.handle, KFX_DB_DELETE_DELAYED, 0, -1)), 0) << log();
}

// The grandchild on a driver of its own: the children's deletes run its cascade on the client,
// a lookup inside a lookup.
class NestedLookups : public References {
protected:
    NestedLookups() { grandchildApart_ = true; }
};

INSTANTIATE_TEST_SUITE_P(Placements, NestedLookups, testing::Values(true), [](const auto &) { return "TwoDrivers"; });

void *own_crt(const char *, unsigned char *, void **, int, int) { return nullptr; }
void own_put(void *, const void *, unsigned char, unsigned, int *) {}
int own_err(int, const char *) { return 0; }

TEST_P(NestedLookups, TheCallersCallbacksAreBackAfterNestedCascades) {
    insertParents({3});
    for (long d : {31L, 32L}) ASSERT_EQ(write(cascade_, KFX_DB_INSERT, {{"dkey", d}, {"dref", 3}}), 0) << log();
    for (auto [g, d] : {std::pair{41L, 31L}, {42L, 31L}, {43L, 32L}})
        ASSERT_EQ(write(grand_, KFX_DB_INSERT, {{"gkey", g}, {"gref", d}}), 0) << kfx_errno << refText(grand_);
    commit();
    const std::pair<int, SqlCallback> own[] = {{SQL_CALLBACK_CRT_EXTVAR, reinterpret_cast<SqlCallback>(own_crt)},
                                               {SQL_CALLBACK_PUT_EXTVAR, reinterpret_cast<SqlCallback>(own_put)},
                                               {SQL_CALLBACK_ERROR, reinterpret_cast<SqlCallback>(own_err)}};
    std::vector<SqlCallback> before;
    for (auto [kind, function] : own) before.push_back(dbc_sql.init_func(kind, function));
    g_texts.clear();
    ASSERT_EQ(read(parent_, "pkey", 3), 0);
    ASSERT_EQ(kfx_exec_row(parent_.handle, KFX_DB_DELETE_DELAYED, 0, -1), 0) << kfx_errno << refText(parent_);
    for (size_t i = 0; i < std::size(own); ++i)
        EXPECT_EQ(dbc_sql.init_func(own[i].first, before[i]), own[i].second) << own[i].first;
    commit();
    EXPECT_EQ(g_deletes["pxrfd030"], 2);
    EXPECT_EQ(g_deletes["pxrfg040"], 3);
    EXPECT_EQ(count("SELECT FOR UPDATE pxrfg040.* FROM pxrfg040  WHERE { pxrfg040.gref } = { :1 }"), 2);
    for (long g : {41L, 42L, 43L}) EXPECT_EQ(read(grand_, "gkey", g), -1) << g;
    for (long d : {31L, 32L}) EXPECT_EQ(read(cascade_, "dkey", d), -1) << d;
}

// The row is locked before its children are checked, also when no child is looked up (the only
// one restricting by lookup is off by default): other transactions see the lock at once, while
// the buffered delete still waits for the commit.
TEST_P(References, ADeleteLocksTheRowBeforeTheChildrenAreChecked) {
    if (!twoDrivers()) GTEST_SKIP() << "on one driver the driver checks the children itself";
    Table parent{"pxrfq110"};
    create(parent);
    ASSERT_EQ(write(parent, KFX_DB_INSERT, {{"qkey", 1}}), 0) << kfx_errno << log();
    commit();
    ASSERT_EQ(read(parent, "qkey", 1), 0);
    // Buffered: the delete itself reaches the driver only at the commit.
    ASSERT_EQ(kfx_exec_row(parent.handle, KFX_DB_DELETE_51, 0, -1), 0) << kfx_errno << log();
    int other = kfx_start_session("t2");
    ASSERT_GT(other, 0);
    std::vector<unsigned char> row(parent.dd->row_size, 0);
    kfx_cursor *seen = nullptr;
    ASSERT_EQ(kfx_open(&seen, parent.name, 1, reinterpret_cast<kfx_bind *>(row.data()), 0, other), 0) << kfx_errno;
    zamo_test::put_column(parent.dd, row, "qkey", 1);
    EXPECT_EQ(kfx_exec_row(seen, KFX_DB_EQ_LOCKED, 0, -1), -1);
    EXPECT_EQ(kfx_errno, 107);
    commit();
    EXPECT_EQ(kfx_exec_row(seen, KFX_DB_EQ_LOCKED, 0, -1), -1);
    EXPECT_EQ(kfx_errno, 111);  // deleted once the lock went
    kfx_close(seen);
    kfx_stop_session(other);
}

TEST_P(References, ALockedReferenceSurfacesAs601) {
    kfx_internal_cursor *cursor = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&cursor, child_.handle, 1), 0);
    EXPECT_EQ(set_ref_error(cursor, 107, "%s", "pxrfc020.cman"), -1);
    EXPECT_EQ(kfx_errno, 601);
    EXPECT_STREQ(kfx_get_ref_error(cursor), "pxrfc020.cman");
}

}  // namespace
