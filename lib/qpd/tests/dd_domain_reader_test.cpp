// The domain-dump reader: type letters, attributes, enumeration and set constants with
// their languages, escapes and shared texts, and the sorted list.
#include <cstring>
#include <string>

#include "al_1/stream.h"
#include "dd_fixture.h"
#include "dd_sample_dumps.h"
#include "yy_1/yy_expr.h"

using namespace dd_test;

// Reads domain dumps written as text and checks the records and answers that come out of them.
// SetUp writes the px dump; a test then calls read_domain_list, which parses the dump and keeps
// the list, and after that dddomain and the enumeration functions answer from the lists already
// read. Tests that need special domains write a second dump for package py first, because a list
// that has been read is not read again.
class DdDomainReader : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        dump("dpx.pd", px_domains());
    }
};

TEST_F(DdDomainReader, ListIsSortedAndLookedUpByName) {
    dd_domain_list *list = read_domain_list("px");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 13);
    EXPECT_STREQ(list->package, "px");
    EXPECT_EQ(list->mode, DDI_MODE1);
    // Comparing neighbours with a strict less-than proves the order and also that no name occurs
    // twice.
    for (int i = 1; i < list->count; ++i) EXPECT_LT(strcmp(list->domains[i - 1].name, list->domains[i].name), 0);
    // A second read hands back the same pointer, so the dump is not parsed again.
    EXPECT_EQ(read_domain_list("px"), list);
    EXPECT_EQ(dddomain_list("px"), list);
    EXPECT_EQ(dddomain_list_from_domain(dddomain("pxnum")), list);
    EXPECT_STREQ(dddomainname_from_domain(dddomain("pxnum"), nullptr), "pxnum");
    EXPECT_EQ(dddomain("pxnone"), nullptr);
    // No list of package qx has been read, so the lookup ends in null.
    EXPECT_EQ(dddomain("qxnum"), nullptr);
}

TEST_F(DdDomainReader, TypeLettersAttributesAndNumbers) {
    struct Expect {
        const char *name;
        int type, clen, adjust;
    } cases[] = {
        {"pxname", DD_STRING, 10, 0},  {"pxnum", DD_INT32, 4, 0},  {"pxsmall", DD_INT16, 2, 0},
        {"pxamount", DD_DOUBLE, 8, 0}, {"pxbyte", DD_BYTE, 1, 1},  {"pxutc", DD_UTC, 4, 0},
        {"pxraw", DD_RAW, 4, 0},       {"pxblob", DD_BLOB, 49, 0}, {"pxmb", DD_MBSTRING, 4, 0},
        {"pxstatus", DD_ENUM, 1, 0},   {"pxflags", DD_SET, 4, 0},
    };
    read_domain_list("px");
    for (const Expect &e : cases) {
        dd_domain *d = dddomain(e.name);
        ASSERT_NE(d, nullptr) << e.name;
        EXPECT_EQ(d->type, e.type) << e.name;
        EXPECT_EQ(d->clen, e.clen) << e.name;
        EXPECT_EQ(d->adjust, e.adjust) << e.name;
    }
    // The length in bytes and the number of positions are separate values: pxblob has 49 for both,
    // but pxmb has clen 4 and 3 positions.
    EXPECT_EQ(dddomain("pxblob")->positions, 49);
    EXPECT_EQ(dddomain("pxmb")->positions, 3);
    EXPECT_EQ(dddomain("pxnum")->div, 7);
    EXPECT_EQ(dddomain("pxnum")->digv, 9);
    EXPECT_EQ(dddomain("pxamount")->diga, 2);
    EXPECT_EQ(dddomain("pxamount")->rn, 1);
    char *lechar, *ilchar, *oformat, *iformat, *dom_err;
    extract_dom_attributes(dddomain("pxname"), &lechar, &ilchar, &oformat, &iformat, &dom_err);
    EXPECT_STREQ(lechar, "<");
    // A text the domain does not define comes back as an empty string, not as null.
    EXPECT_STREQ(ilchar, "");
    EXPECT_STREQ(dom_err, "bad name");
    // The pointers are compared, not the contents. Since the block is shared, a change made
    // through one domain would show in the other.
    EXPECT_EQ(dddomain("pxnum")->attrs, dddomain("pxcode")->attrs) << "one block for every domain without texts";
    EXPECT_STREQ(dddomain("pxrange")->range_text, "$$ >= 1 and $$ <= 99");
}

TEST_F(DdDomainReader, ConstantsPerLanguageWithSharedTexts) {
    read_domain_list("px");
    dd_domain *status = dddomain("pxstatus");
    // Languages are passed as digit characters, '2' and '3', not as the numbers 2 and 3.
    dd_enum_lang *en = get_enum_def(status, '2');
    dd_enum_lang *de = get_enum_def(status, '3');
    ASSERT_NE(en, nullptr);
    ASSERT_NE(de, nullptr);
    // The domain points straight at its first language block, here that of language 2.
    EXPECT_EQ(status->enums, en);
    ASSERT_EQ(en->count, 3);
    EXPECT_STREQ(en->entries[0].keyword, "open");
    EXPECT_EQ(en->entries[0].value, 1);
    EXPECT_STREQ(en->entries[0].text, "Open");
    EXPECT_STREQ(de->entries[0].text, "Offen");
    EXPECT_STREQ(en->entries[1].keyword, "closed");
    EXPECT_STREQ(de->entries[1].text, "Zu");
    EXPECT_STREQ(en->entries[2].keyword, "a~b");
    EXPECT_EQ(en->entries[2].text, en->entries[0].text) << "equal texts are stored once";
    // The longest text of the language decides: Closed has 6 characters. In German neither Offen
    // nor Zu reaches 11, so the third text does.
    EXPECT_EQ(en->maxlen, 6);
    EXPECT_EQ(de->maxlen, 11);
    // A language the domain lacks gives null and one log line, which the next check counts.
    EXPECT_EQ(get_enum_def(status, '9'), nullptr);
    EXPECT_EQ(logged("Language 9 error in domain 'pxstatus'"), 1) << all_messages();
    dd_enum_lang *flags = get_enum_def(dddomain("pxflags"), '2');
    ASSERT_NE(flags, nullptr);
    // The constants of a set are single bits, 1 and 4 here, so that they can be added up to a
    // combined value.
    EXPECT_EQ(flags->entries[0].value, 1);
    EXPECT_EQ(flags->entries[1].value, 4);
}

TEST_F(DdDomainReader, EnumerationQuestions) {
    read_domain_list("px");
    dd_domain *status = dddomain("pxstatus");
    EXPECT_EQ(enum_keyw_const(status, "closed"), 2);
    // Zero stands for an unknown keyword. It cannot be mistaken for a constant of this domain,
    // whose values start at 1.
    EXPECT_EQ(enum_keyw_const(status, "nothing"), 0);
    int32_t value = 0;
    EXPECT_EQ(dddomain_from_enum_keyw("pxstatus.closed", &value), status);
    EXPECT_EQ(value, 2);
    // With a place for the value the keyword has to exist. With null, as in the next check, naming
    // an enumeration domain before the dot is enough; pxnum is refused even so, being a number.
    EXPECT_EQ(dddomain_from_enum_keyw("pxstatus.nothing", &value), nullptr);
    EXPECT_EQ(dddomain_from_enum_keyw("pxstatus.nothing", nullptr), status);
    EXPECT_EQ(dddomain_from_enum_keyw("pxnum.x", nullptr), nullptr);
    char text[4096];
    EXPECT_EQ(get_enum_descr(status, 2, '3', text), 1);
    EXPECT_STREQ(text, "Zu");
    EXPECT_EQ(get_enum_descr(status, 9, '3', text), 0);
    // Language -1 names no language. The text comes out in language 2, which is both the domain's
    // first and the one the fixture sets for the user.
    EXPECT_EQ(get_enum_descr(status, 1, -1, text), 1);
    EXPECT_STREQ(text, "Open");
    dd_domain *flags = dddomain("pxflags");
    // 5 is 1 + 4, so the texts of both bits are joined with a slash. The value 2 further down
    // matches no constant and yields 0.
    EXPECT_EQ(get_enum_descr(flags, 5, '2', text), 1);
    EXPECT_STREQ(text, "Red/Blue");
    EXPECT_EQ(get_enum_descr(flags, 2, '2', text), 0);
    // The constant is found by its text, by its keyword or by the beginning of either, as Clo
    // shows.
    EXPECT_EQ(get_enum_const(status, "Closed", nullptr), 2);
    EXPECT_EQ(get_enum_const(status, "closed", nullptr), 2);
    EXPECT_EQ(get_enum_const(status, "Clo", nullptr), 2);
    // Open is the text of both 1 and 3. The last argument is a string whose one byte has the value
    // 3, and it settles the choice on 3.
    EXPECT_EQ(get_enum_const(status, "Open", "\x03"), 3);
    // Members of a set may be shortened and given in any order: Bl is 4 and Red is 1, together 5.
    EXPECT_EQ(get_enum_const(flags, "Bl/Red", nullptr), 5);
    int32_t low, high;
    get_enum_minmax(status, &low, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    // A set ranges from 0, no member chosen, to the sum of its bits, 1 + 4 = 5. An enumeration
    // ranges from its smallest to its largest constant.
    get_enum_minmax(flags, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 5);
}

TEST_F(DdDomainReader, DottedDomainNamesResolveTheLongestThatExists) {
    // The name pya.b.c can be split as pya.b with c or as pya with b.c, and both exist. Both
    // constants have the value 1, so it is the returned domain that shows which split won.
    dump("dpy.pd", "D\n" + a("N", "pya.b") + a("T", "e2") + a("B", "1") + "x001c~C\n" + "D\n" + a("N", "pya") +
                       a("T", "e2") + a("B", "1") + "x001b.c~BC\n");
    read_domain_list("py");
    int32_t value = 0;
    EXPECT_EQ(dddomain_from_enum_keyw("pya.b.c", &value), dddomain("pya.b"));
    EXPECT_EQ(value, 1);
}

TEST_F(DdDomainReader, PackageWithoutDumpIsRememberedEmpty) {
    EXPECT_EQ(read_domain_list("pz"), nullptr);
    // The first read fails with null, but it leaves an empty list behind that the second read
    // returns. Later lookups then find nothing and log nothing, until unlink_domain_list removes
    // the list.
    dd_domain_list *empty = read_domain_list("pz");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(dddomain("pzany"), nullptr);
    EXPECT_EQ(dddomain_with_read("pzany"), nullptr);
    EXPECT_TRUE(dd_test::messages().empty()) << all_messages();
    EXPECT_EQ(read_domain_list("p/"), nullptr) << "not a package code";
    unlink_domain_list("pz");
    EXPECT_EQ(dddomain_list("pz"), nullptr);
}

TEST_F(DdDomainReader, RefModeWords) {
    struct Case {
        const char *mode;
        // The digit plus one fills the two lowest bits; the letters follow from bit 2 and bit 5,
        // with r as 1, c as 2 and n as 3. So 1cn is 2 + 8 + 96 = 106. A missing second letter
        // counts as 5 once the first is given: 0c is 1 + 8 + 160 = 169. For 2rr01 the sum 3 + 4 +
        // 32 gains 256 + 4096, which makes 4391.
        int word;
    } cases[] = {{"0", 1}, {"1cn", 106}, {"2rr01", 4391}, {"0c", 169}, {"1", 2}, {"", 3 + (5 << 2) + (5 << 5)}};
    for (const Case &c : cases) EXPECT_EQ(dd_ref_mode_word(c.mode), c.word) << c.mode;
}

TEST_F(DdDomainReader, RangeExpressionsAreCompiledWithTheirExtremes) {
    dump("dpy.pd", "D\n" + a("N", "pyqty") + a("T", "l") + a("DIGV", "5") + a("RA", "$$ in [1, 99]") + "D\n" +
                       a("N", "pyrate") + a("T", "d") + a("DIGV", "3") + a("DIGA", "2") +
                       a("RA", "$$ >= 0.5 and $$ <= 9.5") + "D\n" + a("N", "pyone") + a("T", "l") + a("RA", "1") +
                       "D\n" + a("N", "pynone") + a("T", "l") + "D\n" + a("N", "pybad") + a("T", "s") + a("CL", "4") +
                       a("RA", "$$ in \"[a\""));
    // A value other than zero shows that the read leaves the error number alone, even though the
    // range of pybad does not compile.
    kfx_errno = 3;
    ASSERT_NE(read_domain_list("py"), nullptr);
    EXPECT_EQ(kfx_errno, 3);
    dd_domain *qty = dddomain("pyqty");
    ASSERT_NE(qty->range, nullptr);
    EXPECT_EQ(yy_b_express(qty->range, YY_INTEGER, 1), 1);
    EXPECT_EQ(yy_b_express(qty->range, YY_INTEGER, 99), 1);
    EXPECT_EQ(yy_b_express(qty->range, YY_INTEGER, 0), 0);
    EXPECT_EQ(yy_b_express(qty->range, YY_INTEGER, 100), 0);
    // The second argument selects the end: 1 asks for the lowest permitted value, 0 for the
    // highest. The limits -99999 and 99999 are what five digits can hold.
    EXPECT_EQ(yy_get_l_extreme(qty->range, 1, -99999, 99999, 5), 1);
    EXPECT_EQ(yy_get_l_extreme(qty->range, 0, -99999, 99999, 5), 99);
    dd_domain *rate = dddomain("pyrate");
    EXPECT_EQ(yy_b_express(rate->range, YY_REAL, 0.5), 1);
    EXPECT_EQ(yy_b_express(rate->range, YY_REAL, 9.51), 0);
    // The constant range 1 is represented by the marker YY_EXPR_ONE, whereas null means that the
    // domain has no range. Code using range has to tell these two from a compiled expression.
    EXPECT_EQ(dddomain("pyone")->range, YY_EXPR_ONE);
    EXPECT_EQ(dddomain("pynone")->range, nullptr);
    EXPECT_EQ(logged("domain: pybad, range expression: $$ in \"[a\", error"), 1) << all_messages();
    // The source text is kept although compiling it failed, and the domain itself stays in the
    // list.
    EXPECT_STREQ(dddomain("pybad")->range_text, "$$ in \"[a\"");
}

TEST_F(DdDomainReader, LanguagesNamedAfterTheConstantsGetEmptyTexts) {
    // The second type line adds language 3 after constant 1 has been read with its single text.
    // The entry for the new language must still exist, with an empty text instead of null.
    dump("dpy.pd", "D\n" + a("N", "pylate") + a("T", "e2") + a("B", "1") + "x001k~Two\n" + a("T", "e23"));
    read_domain_list("py");
    dd_domain *late = dddomain("pylate");
    ASSERT_NE(late, nullptr);
    EXPECT_STREQ(get_enum_def(late, '2')->entries[0].text, "Two");
    EXPECT_STREQ(get_enum_def(late, '3')->entries[0].text, "");
}

TEST_F(DdDomainReader, TextsAndConvertOfStringDomains) {
    // In pynum the convert letter comes before the type, so the reader meets it before it can know
    // that the domain is a number.
    dump("dpy.pd", "D\n" + a("N", "pytext") + a("T", "s") + a("CL", "8") + a("CO", "U") + a("IL", "_") + a("IF", "in") +
                       a("O", "out") + a("A", "R") + "D\n" + a("N", "pynum") + a("CO", "U") + a("T", "l") + "D\n" +
                       a("N", "pybyte") + a("T", "b") + "D\n" + a("N", "pyodd") + a("T", "?") + a("CL", "3"));
    read_domain_list("py");
    dd_domain *text = dddomain("pytext");
    EXPECT_EQ(text->convert, 'U');
    EXPECT_EQ(text->adjust, 'R');
    char *lechar, *ilchar, *oformat, *iformat, *dom_err;
    extract_dom_attributes(text, &lechar, &ilchar, &oformat, &iformat, &dom_err);
    EXPECT_STREQ(ilchar, "_");
    EXPECT_STREQ(iformat, "in");
    EXPECT_STREQ(oformat, "out");
    EXPECT_EQ(dddomain("pynum")->div, 0) << "convert belongs to string domains only";
    EXPECT_EQ(dddomain("pybyte")->adjust, 0);
    // The domain is kept with type 0, and the attributes after the unknown letter are still read.
    EXPECT_EQ(dddomain("pyodd")->type, 0) << "an unknown letter";
    EXPECT_EQ(dddomain("pyodd")->clen, 3);
}
