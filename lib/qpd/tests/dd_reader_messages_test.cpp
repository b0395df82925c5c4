// Every refusal of the dump readers: the message, the error number, and that the table is
// discarded; damaged and hostile dumps are refused the same way.
#include <string>

#include "al_1/data_langs.h"
#include "dd_fixture.h"
#include "dd_sample_dumps.h"
#include "mb/uxs.h"

using namespace dd_test;

namespace {

// Feeds damaged dumps to the readers and checks the log line, the error number and that no table
// remains. refusals() supplies the cases, which the first test runs in turn under the one name
// pxmsg001; the other tests probe limits on columns, keys and languages at their edges. SetUp
// installs two data languages and a px dump with an extra large domain, and both have to be in
// place before a table is loaded, because depths and sizes are worked out while reading.
struct Refusal {
    const char *what;
    std::string dump;
    const char *message;
    int error;  // -1: kfx_errno stays as it was
};

std::string t(const std::string &part) { return "pxmsg001." + part; }

std::vector<Refusal> refusals() {
    std::string blob = column(t("b"), "pxblob");
    std::string utc = "pxutc";
    return {
        {"CDF after MULA", column(t("a"), "pxname", a("M", "1") + a("CDF:", "")),
         "column pxmsg001.pxmsg001.a has CDF set and MULA set. The combination is not supported.", 512},
        {"CDF after depth", column(t("a"), "pxname", a("DEP", "2") + a("CDF:", "")),
         "column pxmsg001.pxmsg001.a is an array column and has CDF set. The combination is not supported.", 512},
        {"depth of a CDF column", column(t("a"), "pxname", a("CDF:", "") + a("DEP", "2")),
         "column pxmsg001.pxmsg001.a is an ARRAY with CDF set. The combination is not supported.", 512},
        {"MULA of a CDF column", column(t("a"), "pxname", a("CDF:", "") + a("M", "1")),
         "column pxmsg001.pxmsg001.a has MULA set and CDF set. The combination is not supported.", 512},
        {"MULA of a number", column(t("a"), "pxnum", a("M", "1")),
         "column pxmsg001.a has MULA set but is not a STRING type.", 512},
        {"unknown domain", column(t("a"), "pxnothere"), "search domain 'pxnothere' failed", -1},
        {"BLOB with a default", column(t("a"), "pxblob", a("DEF", "x")),
         "column pxmsg001.a is of type BLOB and has a default value.", 512},
        {"BLOB array", column(t("a"), "pxblob", a("DEP", "2")),
         "column pxmsg001.a is of type BLOB and is an array column.", 512},
        {"missing child", column(t("a"), "pxnum") + "F\n" + a("N", t("c")) + a("C", slots({t("a"), t("zz")})),
         "Can't find child column - dictionary may contain conflicting versions or could be corrupted", 512},
        {"BLOB child", blob + "F\n" + a("N", t("c")) + a("C", slots({t("b")})),
         "BLOB Column (pxmsg001.b) cannot be a child column in a combined column", 512},
        {"CDF child", column(t("b"), "pxname", a("CDF:", "")) + "F\n" + a("N", t("c")) + a("C", slots({t("b")})),
         "Child column 'pxmsg001.b' is an CDF. This is not supported.", 512},
        {"missing key part", column(t("a"), "pxnum") + "I\n" + a("I", "1") + a("K  F", slots({t("zz")})),
         "column pxmsg001.zz not found in DD", 512},
        {"CDF key part", column(t("a"), "pxname", a("CDF:", "")) + "I\n" + a("I", "1") + a("K  F", slots({t("a")})),
         "keypart 'pxmsg001.a' is an CDF column. The combination is not allowed.", 512},
        {"BLOB key part", blob + "I\n" + a("I", "1") + a("K  F", slots({t("b")})),
         "BLOB Column (pxmsg001.b) cannot be a part of an index", 512},
        {"long key", column(t("a"), "pxname", a("DEP", "51")) + "I\n" + a("I", "4") + a("K  F", slots({t("a")})),
         "table pxmsg001 exceeds max indexlength (=500) for index 4 (length 510)", 512},
        {"rcd_utc of a number", column(t("rcd_utc"), "pxnum"), "rcd_utc column must be of type KFX_TIME", 512},
        {"rcd_utc array", column(t("rcd_utc"), utc, a("DEP", "2")), "rcd_utc column cannot be an array column", 512},
        {"rcd_utc not stored", column(t("rcd_utc"), utc, a("DB", "")), "rcd_utc column must be active in the database",
         512},
        {"depth beyond a byte", column(t("a"), "pxnum", a("DEP", "999999999999")),
         "column pxmsg001.pxmsg001.a has an invalid depth", 512},
        {"row beyond 16 bits", column(t("a"), "pxhuge") + column(t("b"), "pxhuge") + column(t("c"), "pxhuge"),
         "column pxmsg001.pxmsg001.c does not fit in a row", 512},
    };
}

std::string many_columns(int n) {
    // Names run from c0 to c(n-1), so they are distinct and n is the exact number of columns in
    // the dump.
    std::string text;
    for (int i = 0; i < n; ++i) text += column(t("c" + std::to_string(i)), "pxcode");
    return text;
}

}  // namespace

class DdReaderMessages : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        // With two languages a multi-language column gets two elements, which the sizes expected
        // below rely on.
        ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\n"), 0);
        ASSERT_EQ(get_no_data_langs(), 2);
        // Two pxhuge columns take 60000 bytes and still fit a row counted in 16 bits; a third
        // makes 90000, so the refusal names column c.
        dump("dpx.pd", px_domains() + "D\n" + a("N", "pxhuge") + a("T", "s") + a("CL", "30000"));
    }
};

TEST_F(DdReaderMessages, EveryRefusalIsLoggedAndDiscardsTheTable) {
    // Using one table name throughout works only because a refused table is not kept. Were a
    // record left behind, the next ddtable call would return it instead of reading the new dump.
    for (const Refusal &r : refusals()) {
        dump("dpxmsg001", r.dump);
        dd_test::messages().clear();
        // 77 is a value that no case expects from the reader, so it shows whether the error number
        // was touched. Cases marked -1 must leave it standing.
        kfx_errno = 77;
        EXPECT_EQ(ddtable("pxmsg001"), nullptr) << r.what;
        EXPECT_EQ(kfx_errno, r.error < 0 ? 77 : r.error) << r.what;
        EXPECT_EQ(logged(r.message), 1) << r.what << ": " << all_messages();
        EXPECT_EQ(ddtable_local("pxmsg001"), nullptr) << r.what;
    }
    // A failed load leaves nothing behind: a good dump of the same table loads next time.
    dump("dpxmsg001", column(t("a"), "pxnum"));
    EXPECT_NE(ddtable("pxmsg001"), nullptr) << all_messages();
}

TEST_F(DdReaderMessages, TooManyColumnsOrIndexes) {
    // The reader adds two columns of its own: 1022 + 2 is exactly the limit of 1024, and 1023 + 2
    // = 1025 is one too many.
    dump("dpxmsg001", many_columns(1022));
    EXPECT_NE(ddtable("pxmsg001"), nullptr) << "1022 columns and the 2 extra ones fit";
    EXPECT_EQ(logged("at most 1024 columns"), 0);
    dd_test::messages().clear();
    // A second name is needed, since pxmsg001 is loaded by now and would be returned without
    // reading the dump.
    dump("dpxmsg002", many_columns(1023));
    EXPECT_EQ(ddtable("pxmsg002"), nullptr);
    EXPECT_EQ(logged("table pxmsg002 has 1025 columns and 0 indexes; at most 1024 columns"), 1) << all_messages();
}

TEST_F(DdReaderMessages, MultiLanguageColumnsTakeOneElementPerLanguage) {
    dump("dpxmsg001", column(t("a"), "pxname", a("M", "1") + a("DEF", "ab")) + column(t("b"), "pxcode", a("M", "0")));
    _dd_table *table = ddtable("pxmsg001");
    ASSERT_NE(table, nullptr) << all_messages();
    _dd_column *c = ddcolumn_by_ddtable(table, "a");
    EXPECT_EQ(c->dept, 2);
    // Two elements of 10 characters, each with a status byte: 2 * (10 + 1) = 22.
    EXPECT_EQ(c->size, 22);
    EXPECT_EQ(c->flags & DDC_MULA, DDC_MULA);
    EXPECT_EQ(table->flags & DDT_MULA, DDT_MULA);
    // The default is padded with blanks to 10 characters and repeated for either language. The two
    // parts must stay separate literals, because the letters a and b are hex digits and would be
    // taken into the \x7f escape.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(table->default_row), 22),
              std::string("ab        \x7f") + "ab        \x7f");
    // An M attribute of 0 leaves the column an ordinary one.
    EXPECT_EQ(ddcolumn_by_ddtable(table, "b")->flags & DDC_MULA, 0);
}

TEST_F(DdReaderMessages, ARoleConditionReadsTheCurrentLanguagesPart) {
    dump("dpxmsg001", column(t("a"), "pxname", a("M", "1")));
    _dd_table *table = ddtable("pxmsg001");
    ASSERT_NE(table, nullptr) << all_messages();
    // Parts of (22 - 1) / 2 = 10 bytes, each followed by its status byte.
    std::string row = std::string("English   \x40") + "Nederlands\x41";
    const char *expected[] = {"English", "Nederlands"};
    // The same row is read twice, and the language index alone selects the part: index 0 starts at
    // byte 0, index 1 at byte 11.
    for (int language = 0; language < 2; ++language) {
        set_current_data_lang_ix(language);
        yy_value value{};
        ASSERT_EQ(dd_column_value("pxmsg001", "a", row.data(), 0, &value), 0);
        EXPECT_EQ(value.kind, YY_TEXT);
        // Padding blanks are dropped from English. Nederlands fills its 10 bytes completely, so
        // the text must end at the part's length and not run into the status byte.
        EXPECT_STREQ(value.text, expected[language]);
    }
}

TEST_F(DdReaderMessages, DomainWarningsKeepTheDomain) {
    dump("dpy.pd", "D\n" + a("N", "pybad") + a("T", "s") + a("CL", "0") + "D\n" + a("N", "pymb") + a("T", "m") +
                       a("CL", "8") + a("P", "5"));
    // The mode outlasts this test, but the fixture's SetUp sets UXS_MODE_CLASSIC again before the
    // next one.
    UxsSetMode(UXS_MODE_UTFT);
    kfx_errno = 5;
    dd_domain_list *list = read_domain_list("py");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 2);
    // These are warnings, so both domains stay in the list and the error number keeps the 5 set
    // before the read.
    EXPECT_EQ(kfx_errno, 5);
    EXPECT_EQ(logged("WARNING: invalid string len for pybad (CLEN): 0"), 1) << all_messages();
    EXPECT_EQ(logged("WARNING: invalid string len for mb (CLEN): 8"), 1) << all_messages();
    EXPECT_NE(dddomain("pybad"), nullptr);
}

TEST_F(DdReaderMessages, MultiLanguagePartsCountOneLanguageInTheKeyLength) {
    // The key consists of a multi-language part of fixed size and an array part whose length is 10
    // bytes times depth, so depth steers the key length.
    auto dump_with_depth = [&](int depth) {
        dump("dpxmsg001", column(t("m"), "pxname", a("M", "1")) +
                              column(t("d"), "pxname", a("DEP", std::to_string(depth))) + "I\n" + a("I", "1") +
                              a("K  F", slots({t("m"), t("d")})));
    };
    dump_with_depth(49);  // 10 + 490
    _dd_table *table = ddtable("pxmsg001");
    ASSERT_NE(table, nullptr) << all_messages();
    // The limit check counts 10 + 490 = 500, which is just allowed. The packed key holds both
    // languages with their status bytes, 22 + 490 = 512, so a buffer sized by the limit of 500
    // would be too small.
    EXPECT_EQ(_kfx_key_size(table->keys[0].parts), 22 + 490) << "packing takes every language";
    // Starting the dictionary again drops the loaded pxmsg001; otherwise the changed dump would
    // not be read.
    init_local_dd();
    // One element more gives 10 + 500 = 510, the length named in the message.
    dump_with_depth(50);
    EXPECT_EQ(ddtable("pxmsg001"), nullptr);
    EXPECT_EQ(logged("table pxmsg001 exceeds max indexlength (=500) for index 1 (length 510)"), 1) << all_messages();
}
