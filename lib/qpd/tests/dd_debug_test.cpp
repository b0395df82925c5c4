// The debug dumps: the whole loaded dictionary through an output function, a list's
// constants and a table's relations on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dd_fixture.h"
#include "al_1/debug_level.h"
#include "dd_sample_dumps.h"

using namespace dd_test;

namespace {

// Collects what the dictionary's debug dumps print and searches it for expected fragments.
// dict_debug is handed keep, which appends to the string behind out(), while print_enums and
// print_rela write to standard error and are caught by the capture functions of gtest. The string
// is static and outlives a test, so SetUp empties it before the test body runs.
std::string &out() {
    static std::string text;
    return text;
}
void keep(const char *text) { out() += text; }

}  // namespace

class DdDebug : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        // The dumps have to follow the base SetUp, which empties the installation directory.
        write_sample_dumps();
        out().clear();
    }
};

TEST_F(DdDebug, WholeDictionary) {
    ASSERT_NE(ddtable("pxcus010"), nullptr);
    dict_debug(keep);
    const std::string &text = out();
    // The fragments are searched independently of one another, so neither their order nor a
    // repetition is checked.
    for (const char *line : {"DD description\n",
                             "TABLES local description\n",
                             "file (pxcus010) real_len 34 int_len 40\n",
                             "print key description:\n",
                             "\tnr (2) active (1) dupl (1)\n",
                             "\t\tpart [1] (pxcus010.name)\n",
                             "end of key description\n",
                             "print all from referencies of (pxord400)\n",
                             "ref from (pxord400.cusno) to (pxcus010.cusno) err (no-customer-x) flag 106\n",
                             "print all to referencies of (pxcus010)\n",
                             "end of to referencies\n",
                             "\tname (pxcus010.cusno) offset 0 type 3 size 4 dept 1 flags 204\n",
                             "\tdomain: (pxnum) type 3\n",
                             "\tdefault: (42)\n",
                             "\tname (pxcus010.code) offset 14 type 6 size 4 dept 1 flags 4\n",
                             "\tdefault: all space\n",
                             "\tCombined\n",
                             "\tchildren: \n",
                             "\t\t[1] (pxcus010.cusno)\n",
                             "DOMAIN local description\n",
                             "\tdomain list: (px)\n",
                             "\t\tname (pxstatus) type 13\n",
                             "\t\tenums language (3)\n",
                             "\t\tcount (3)\n",
                             "\t\t\tenum (closed) (Zu) (2)\n",
                             "\t\tlechar (<)\n",
                             "\t\tdom_err (bad name)\n",
                             "\t\tdigv 10\n",
                             "\t\tdiga 2\n",
                             "\t\tclen 10\n",
                             "\t\trange ($$ >= 1 and $$ <= 99)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // pxord400 was loaded along with its parent, so the to-reference is linked.
    EXPECT_EQ(text.find("ref to_prim f_name (pxord400.cusno)"), std::string::npos);
    // dict_debug has returned, yet d_out still reaches keep: the output function stays installed.
    // The reference text sees the addition because it names the shared string itself.
    d_out("%s", "after");
    EXPECT_EQ(text.substr(text.size() - 5), "after");
}

TEST_F(DdDebug, ConstantsAndRelationsOnStandardError) {
    ASSERT_NE(ddtable("pxcus010"), nullptr);
    // The capture starts after the table is loaded, so it holds just what the two print calls
    // write.
    testing::internal::CaptureStderr();
    print_enums(dddomain_list("px"));
    print_rela(ddtable("pxcus010"));
    std::string text = testing::internal::GetCapturedStderr();
    // Constants 1 and 3 have the same text, so Open is expected twice under different numbers.
    EXPECT_NE(text.find("ENUM pxstatus\n\tKeyword: open                , lang 2\n\t1: Open\n\t2: Closed\n\t3: Open\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("BSET pxflags\n"), std::string::npos);
    EXPECT_NE(text.find("\t4: Blue\n"), std::string::npos);
    EXPECT_NE(text.find("Nr rela 5\nRelation (3 elts): 'pxcus010.cusno' 'pxcus010.code' 'pxcus010.cusno' (end)\n"),
              std::string::npos)
        << text;
}

TEST_F(DdDebug, ConstantsAreListedWhileLoadingUnderTheDebugBit) {
    // The level must be set before the list is read, because the constants are printed during
    // loading.
    DEBUG_LEVEL = 0x1000;
    testing::internal::CaptureStderr();
    read_domain_list("px");
    std::string text = testing::internal::GetCapturedStderr();
    // Set back by hand, since the fixture merely unsets the environment variable of this name.
    DEBUG_LEVEL = 0;
    EXPECT_NE(text.find("ENUM pxstatus"), std::string::npos) << text;
}
