// Loading: table names, the DD modes with and without new dumps, references linked in
// either loading order and across packages, the object-load hook and the environment string.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/host_names.h"
#include "dd_fixture.h"
#include "dd_sample_dumps.h"

using namespace dd_test;

namespace {

// Loads tables from dumps and checks which records, links and reports result. ddtable reads a dump
// on first use and returns the kept record afterwards, so the tests write their dumps before the
// first load and switch between current and new dumps with init_dd_mode. Reference links are
// filled in as the second of two related tables arrives. The load hook copies its arguments into
// the shared list behind reports(), which SetUp empties for every test.
struct Report {
    int kind;
    std::string name;
    int from_shm;
    long bytes;
};
std::vector<Report> &reports() {
    static std::vector<Report> all;
    return all;
}
void hook(int kind, const char *name, int from_shm, long bytes) { reports().push_back({kind, name, from_shm, bytes}); }

// A customer table of another package that pxord400 does not know of.
std::string pycus020() {
    return column("pycus020.id", "pxnum") +
           column("pycus020.cusno", "pxnum", a("REFR", "pxcus010.cusno") + a("REMM", "0")) + "I\n" + a("I", "1") +
           a("K  F", slots({"pycus020.id"}));
}

}  // namespace

class DdLoading : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        write_sample_dumps();
        reports().clear();
    }
};

TEST_F(DdLoading, NamesThatAreNoTableNames) {
    // The cases cover a wrong length, a leading blank and characters outside letters and digits;
    // the brace directly follows z in ASCII. Such names are turned down before any file is sought,
    // so kfx_errno keeps its 7, while the well-formed but absent pxnone01 sets 513.
    for (const char *name : {"", "pxcus01", " pxcus010", "pxcus010x", "pxc.s010", "px/../01", "pxcus0{0"}) {
        kfx_errno = 7;
        EXPECT_EQ(ddtable(name), nullptr) << name;
        EXPECT_EQ(kfx_errno, 7) << name;
    }
    EXPECT_EQ(ddtable(nullptr), nullptr);
    EXPECT_EQ(ddtable("pxnone01"), nullptr);
    EXPECT_EQ(kfx_errno, 513);
}

TEST_F(DdLoading, TablesAreReadOnce) {
    _dd_table *t = ddtable("pxcus010");
    ASSERT_NE(t, nullptr);
    // Overwriting the dump with rubbish proves that the next call does not read the file again.
    dump("dpxcus010", "damaged now");
    EXPECT_EQ(ddtable("pxcus010"), t);
    EXPECT_EQ(ddtable_local("pxcus010"), t);
    // local_ddtable returns the node that holds the table, and ddtable_local the table itself.
    EXPECT_EQ(local_ddtable("pxcus010")->table, t);
    EXPECT_EQ(ddtable_local("pxnone01"), nullptr);
}

TEST_F(DdLoading, UninitialisedDictionary) {
    // The dumps are in place, so the null result comes from the cleared DD_info alone.
    DD_info = dd_info{};
    EXPECT_EQ(ddtable("pxcus010"), nullptr);
}

TEST_F(DdLoading, ModeThreeWantsSomethingNew) {
    EXPECT_EQ(get_dd_mode(), 1);
    EXPECT_EQ(init_dd_mode(3), 3);
    EXPECT_EQ(get_dd_mode(), 3);
    // The current dump exists, but mode 3 does not fall back to it when neither the table nor its
    // domains have a new dump.
    EXPECT_EQ(ddtable("pxcus010"), nullptr) << "no new dump and no new domains";
    init_dd_mode(1);
    _dd_table *current = ddtable("pxcus010");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->flags & DDI_MODE_BITS, DDI_MODE1);

    // The column extra exists in the new dump alone, which lets the checks below tell the two
    // records apart.
    dump("dpxcus010.new", column("pxcus010.cusno", "pxnum") + column("pxcus010.extra", "pxname"));
    init_dd_mode(3);
    _dd_table *fresh = ddtable("pxcus010");
    ASSERT_NE(fresh, nullptr) << all_messages();
    EXPECT_NE(fresh, current);
    EXPECT_EQ(fresh->flags & DDI_MODE_BITS, DDI_MODE3);
    EXPECT_NE(ddcolumn_by_ddtable(fresh, "extra"), nullptr) << "domains of the current list serve the new table";
    init_dd_mode(1);
    // Records are kept per mode, so switching back finds the earlier one, and pointers to it
    // remain usable.
    EXPECT_EQ(ddtable("pxcus010"), current) << "both records stay side by side";
    EXPECT_EQ(ddcolumn_by_ddtable(current, "extra"), nullptr);
}

TEST_F(DdLoading, ModeThreeTakesANewDomainListAlone) {
    dump("dpx.pd.new", px_domains() + "D\n" + a("N", "pxnewdom") + a("T", "l"));
    init_dd_mode(3);
    _dd_table *t = ddtable("pxord400");  // only its current dump exists, but its domains are new
    ASSERT_NE(t, nullptr) << all_messages();
    EXPECT_EQ(dddomain_list("px")->mode, DDI_MODE3);
    EXPECT_NE(dddomain("pxnewdom"), nullptr);
    init_dd_mode(1);
    // The list read in mode 3 is invisible here. Reading the current list afterwards does not
    // bring pxnewdom either, because that domain is in the .new dump alone.
    EXPECT_EQ(dddomain("pxnewdom"), nullptr) << "mode 1 has not read its list yet";
    read_domain_list("px");
    EXPECT_EQ(dddomain("pxnewdom"), nullptr);
    EXPECT_NE(dddomain("pxnum"), nullptr);
}

TEST_F(DdLoading, IllegalModeChangesNothing) {
    // The illegal value is returned unchanged, so the result alone does not reveal the refusal;
    // the log line and the unchanged mode do.
    EXPECT_EQ(init_dd_mode(7), 7);
    EXPECT_EQ(logged("Illegal dd_mode 7 set."), 1) << all_messages();
    EXPECT_EQ(get_dd_mode(), 1);
    int before = DD_info.flags;
    EXPECT_EQ(init_dd_mode(4), before);
}

TEST_F(DdLoading, ReferencesLinkInEitherOrder) {
    init_local_dd();  // without the loading of referencing tables
    init_dd_mode(1);
    _dd_table *customer = ddtable("pxcus010");
    ASSERT_NE(customer, nullptr);
    int count = -1;
    // The link array already exists, with an empty slot, before the referencing table is loaded.
    // Loading pxord400 then fills that slot in place, so the array must not be moved while callers
    // hold it.
    dd_ref_node **links = ddto_ref_list("pxcus010.cusno", &count);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(links[0], nullptr) << "the referencing table is not loaded yet";
    _dd_table *order = ddtable("pxord400");
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(links[0], &order->ref_nodes[0]) << "filled when the referencing table is loaded";
    EXPECT_EQ(ddfrom_ref(&customer->refc_entries[0]), &order->ref_nodes[0]);
    // A table name without a column has no reference list.
    EXPECT_EQ(ddto_ref_list("pxcus010", &count), nullptr);
}

TEST_F(DdLoading, ReferencingTablesComeAlongAcrossPackages) {
    // The three entries are a table of the same package, one of another package and one without a
    // dump. The slots in links keep this order, so the missing third table leaves links[2] null
    // and the others in position.
    std::string entries =
        "R\n" + a("REFC", "pxord400.cusno   1cr") + a("REFC", "pycus020.cusno   0") + a("REFC", "pznone01.cusno   0");
    dump("dpxcus010",
         column("pxcus010.cusno", "pxnum") + "I\n" + a("I", "1") + a("K  F", slots({"pxcus010.cusno"})) + entries);
    dump("dpycus020", pycus020());
    _dd_table *customer = ddtable("pxcus010");
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(logged("DD for pznone01 not found"), 1) << all_messages();
    // A missing referencing table is logged but does not fail the load, so the 513 of a direct
    // request must not show here.
    EXPECT_EQ(kfx_errno, 0);
    dd_table_node *node = local_ddtable("pxcus010");
    ASSERT_EQ(customer->nrefc_entries, 3);
    ASSERT_NE(ddtable_local("pxord400"), nullptr);
    ASSERT_NE(ddtable_local("pycus020"), nullptr);
    EXPECT_EQ(node->links[0], &ddtable_local("pxord400")->ref_nodes[0]);
    EXPECT_EQ(node->links[1], &ddtable_local("pycus020")->ref_nodes[0]);
    EXPECT_EQ(node->links[2], nullptr);
}

TEST_F(DdLoading, ObjectLoadHookReportsEveryLoad) {
    set_OC_object_load(hook);
    ASSERT_NE(ddtable("pxord400"), nullptr);
    // The domain list is reported before the table that needs it. There is no third report,
    // because loading pxord400 does not bring in pxcus010, to which it refers.
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].kind, 'd');
    EXPECT_EQ(reports()[0].name, "dpx.pd");
    EXPECT_GT(reports()[0].bytes, 0);
    EXPECT_EQ(reports()[0].bytes % 8, 0);
    EXPECT_EQ(reports()[1].kind, 't');
    EXPECT_EQ(reports()[1].name, "dpxord400");
    EXPECT_EQ(reports()[1].from_shm, 0);
    // Without a hook, loading goes on unreported and the count stays at 2; the direct update_OC
    // call below must cope with that too.
    set_OC_object_load(nullptr);
    ASSERT_NE(ddtable("pxcus010"), nullptr);
    EXPECT_EQ(reports().size(), 2u);
    update_OC('x', "abcdefghij", 0);
}

TEST_F(DdLoading, AllocatorBooksInEights) {
    // Starting the count afresh leaves out whatever was booked earlier.
    dd_MallocReset();
    EXPECT_NE(dd_Malloc(3), nullptr);
    EXPECT_NE(dd_Malloc(9), nullptr);
    // Requests are rounded up to multiples of eight: 3 counts as 8 and 9 as 16, together 24.
    EXPECT_EQ(dd_MallocBytes(), 24);
    EXPECT_EQ(dd_Malloc(0), nullptr);
}

TEST_F(DdLoading, EnvironmentString) {
    setenv("QVE_HOSTNAME", "Build-HOST", 1);
    // The string joins the installation root, the host name in lower case and the package
    // combination std.
    std::string expected = qve_.path() + "@build-host std";
    EXPECT_EQ(qpdDDGetEnv(), expected);
    setenv("QVE_REM", "remote", 1);
    EXPECT_EQ(qpdDDGetEnv(), expected) << "built once";
}

// The string is built once per process, so it is asked in a fresh process of its own.
TEST_F(DdLoading, RemoteEnvironmentString) {
    // The threadsafe style starts the test program anew for the child, which therefore does not
    // inherit a string already built in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QVE_REM", "otherhost", 1);
            _exit(std::strcmp(qpdDDGetEnv(), "otherhost std") == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(DdLoading, DumpsAreReadOnlyFromRegularFiles) {
    std::string fifo = qve_.file("dd/dpxfif/dpxfif01");
    qve_.write("dd/dpxfif/.keep", "");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ddtable("pxfif01x"), nullptr);
    // Cleared so that the 513 below can come only from the second load.
    kfx_errno = 0;
    std::string directory = qve_.file("dd/dpxdir/dpxdir001");
    // Writing a file beneath it turns the dump's own name into a directory, which is then treated
    // like a missing dump.
    qve_.write("dd/dpxdir/dpxdir001/.keep", "");
    EXPECT_EQ(ddtable("pxdir001"), nullptr);
    EXPECT_EQ(kfx_errno, 513);
}
