// Reading in each white-space mode, damaged documents, one document per read, and writing.
#include <string>

#include "xml/tests/xml_fixture.h"

namespace {

// Reads short documents and checks the tree or the error text, and compares written output with
// exact strings. Several reads in a test go into the same context, and their trees stay there
// until the fixture deletes it. The tests of the writer also build nodes directly, so that they
// can hold text a reader would refuse. This text has outer blanks, a blank before the line break
// and blanks after it, so each mode gives a different result.
const std::string kTwoLines = "<e>  a \n  b  </e>";

TEST_F(XmlTest, WhitespaceModesShapeDataNodes) {
    // Mode 2 drops the outer white space and turns each inner run, line break included, into one
    // blank.
    XmlNode *e = Read(kTwoLines, 2);
    ASSERT_NE(e, nullptr) << error_;
    EXPECT_EQ(xmlGetNumChilds(e), 1);
    EXPECT_EQ(Data(xmlGetFChild(e)), "a b");

    // Mode 1 keeps the text exactly as it stands, in one node.
    e = Read(kTwoLines, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(xmlGetNumChilds(e), 1);
    EXPECT_EQ(Data(xmlGetFChild(e)), "  a \n  b  ");

    // Mode 0 splits at the line break: each line becomes a node with its blanks, and the break
    // itself is in neither.
    e = Read(kTwoLines, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(xmlGetNumChilds(e), 2);
    EXPECT_EQ(Data(xmlGetFChild(e)), "  a ");
    EXPECT_EQ(Data(xmlGetLChild(e)), "  b  ");
}

TEST_F(XmlTest, SpaceBetweenElementsAndXmlSpacePreserve) {
    const std::string text = "<r> <a xml:space=\"preserve\">  x  </a> <b>  y  z </b></r>";
    // Mode 2 drops the blanks between the elements, leaving two children. The attribute
    // xml:space="preserve" shields "  x  ", while "  y  z " shrinks to "y z".
    XmlNode *r = Read(text, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(xmlGetNumChilds(r), 2);
    EXPECT_EQ(Data(xmlGetFChild(r)), "  x  ");
    EXPECT_EQ(Data(xmlGetLChild(r)), "y z");
    r = Read(text, 1);
    ASSERT_NE(r, nullptr);
    // Blank, a, blank, b: in mode 1 the white space between elements makes nodes of its own.
    EXPECT_EQ(xmlGetNumChilds(r), 4);
}

TEST_F(XmlTest, EntitiesAreDecodedAndEscapedAgainOnWrite) {
    XmlNode *e = Read("<a x=\"a&lt;b\">1&amp;2 &#65;&quot;</a>", 1);
    ASSERT_NE(e, nullptr) << error_;
    EXPECT_STREQ(xmlGetAttributeValue(e, "x"), "a<b");
    EXPECT_EQ(Data(e), "1&2 A\"");
    // The tree holds plain characters, so the writer cannot know how they were spelled: the
    // numeric reference comes back as a bare A, and the quote is escaped in data too.
    EXPECT_EQ(Write(e), "<?xml version=\"1.0\"?><a x=\"a&lt;b\">1&amp;2 A&quot;</a>");
}

TEST_F(XmlTest, RoundTripThroughWriterGivesEqualTree) {
    const std::string text =
        "<?xml version=\"1.0\"?><r k=\"v\"><?pi data?><a b=\"c&apos;\">t&gt;</a><e/><f><g>deep</g></f></r>";
    XmlNode *first = Read(text, 2);
    ASSERT_NE(first, nullptr) << error_;
    // With indent 1 the writer adds line breaks and tabs. Reading back in mode 2 removes them;
    // another mode would turn them into data nodes and the trees would differ.
    for (int indent = 0; indent < 2; ++indent) {
        std::string written = Write(first, indent);
        XmlNode *again = Read(written, 2);
        ASSERT_NE(again, nullptr) << written << ": " << error_;
        EXPECT_EQ(xmlListCmp(first, first, again, again, 0, 0), 0) << written;
    }
}

TEST_F(XmlTest, DamagedDocumentsFailWithLineAndColumn) {
    const char *cases[] = {
        "",          "<a>",          "<a></b>",      "<a x='1' x='2'/>", "text only", "<a>&undefined;</a>",
        "\xff\xfe<", "<a><!-- open", "<a b=\"1></a>"};
    for (const char *text : cases) {
        EXPECT_EQ(Read(text), nullptr) << text;
        // With start position 0, rfind can match only at the very beginning, so 0 means the
        // message starts with "Line: ".
        EXPECT_EQ(std::string(error_).rfind("Line: ", 0), 0u) << text << " -> " << error_;
    }
}

TEST_F(XmlTest, NestingLimitIs254Elements) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<a>";
        for (int i = 0; i < depth; ++i) s += "</a>";
        return s;
    };
    // The deepest accepted document and the first refused one. The refusal has a message of its
    // own, without a line and column.
    EXPECT_NE(Read(nested(254)), nullptr) << error_;
    EXPECT_EQ(Read(nested(255)), nullptr);
    EXPECT_STREQ(error_, "No more stack entries available");
}

TEST_F(XmlTest, ReadStopsAfterTheRootElementAndStreamContinuesBehindIt) {
    std::string two = "<first>1</first><second>2</second>";
    XmlBufferStream stream;
    xmlInitBufferStream(&stream, two.data(), static_cast<long>(two.size()), 0);
    // The cast works because both records begin with the function table pointer. The read position
    // lives in the stream record, so the second read must use the same one and starts right behind
    // "</first>".
    XmlNode *a = xmlReadFromStreamExt(reinterpret_cast<XmlStream *>(&stream), error_, 2, ctx_, nullptr);
    ASSERT_NE(a, nullptr) << error_;
    EXPECT_STREQ(xmlGetNameValue(a), "first");
    EXPECT_EQ(xmlGetRSib(a), nullptr);
    XmlNode *b = xmlReadFromStreamExt(reinterpret_cast<XmlStream *>(&stream), error_, 2, ctx_, nullptr);
    ASSERT_NE(b, nullptr) << error_;
    EXPECT_STREQ(xmlGetNameValue(b), "second");
    EXPECT_NE(Read(two), nullptr) << "trailing content after the root is left unread";
}

TEST_F(XmlTest, CommentsAndDoctypeLeaveNoNodes) {
    XmlNode *r = Read("<!DOCTYPE r><!-- c --><r><!-- inner -->x</r>", 2);
    ASSERT_NE(r, nullptr) << error_;
    // Neither the doctype nor the comments may appear as siblings of the root or as children; the
    // text x is the one child.
    EXPECT_EQ(xmlGetRSib(r), nullptr);
    EXPECT_EQ(xmlGetNumChilds(r), 1);
}

TEST_F(XmlTest, WriterEscapesIndentsAndReportsLimits) {
    XmlNode *a = xmlNewElement("a", nullptr, ctx_);
    xmlSetAttribute(a, "x", "a<b", ctx_);
    xmlNewData("1&2", a, ctx_);
    EXPECT_EQ(Write(a), "<?xml version=\"1.0\"?><a x=\"a&lt;b\">1&amp;2</a>");
    XmlNode *r = xmlNewElement("r", nullptr, ctx_);
    xmlNewElement("c", r, ctx_);
    EXPECT_EQ(Write(r, 1), "<?xml version=\"1.0\"?>\n<r>\n\t<c/>\n</r>\n");

    char small[10];
    std::string whole = Write(a);
    // The result is the full length although ten bytes are kept. The buffer is filled to its last
    // byte without a NUL, hence the comparison by size below.
    EXPECT_EQ(xmlWriteToBufferExt(small, sizeof small, a, nullptr, 0, nullptr), static_cast<int>(whole.size()));
    EXPECT_EQ(std::string(small, sizeof small), whole.substr(0, 10));
    // The declaration alone takes 21 bytes, more than 10, so this fails as -2. With 30 bytes it
    // fits, but the 25 bytes of the element do not go into the 9 left, which gives -3.
    EXPECT_EQ(xmlWriteToBuffer(small, sizeof small, a, nullptr, 0, nullptr), -2);
    char medium[30];
    EXPECT_EQ(xmlWriteToBuffer(medium, sizeof medium, a, nullptr, 0, nullptr), -3);

    // Built directly because a control character such as this is not allowed in XML. The code -4
    // must come out and not a length.
    XmlNode *bad = xmlNewElement("b", nullptr, ctx_);
    xmlNewData("\x01", bad, ctx_);
    EXPECT_EQ(xmlWriteToBufferExt(medium, sizeof medium, bad, nullptr, 0, nullptr), -4);
    EXPECT_EQ(xmlWriteToBuffer(medium, sizeof medium, nullptr, nullptr, 0, nullptr), -1);
}

// The accepted texts cover tab, line feed, carriage return and sequences of one to four bytes.
// Among the refused ones are a lead byte with nothing behind it, a continuation byte on its own
// and a five-byte form.
TEST_F(XmlTest, AllowedCharacterCheck) {
    struct {
        const char *text;
        int allowed;
    } cases[] = {{"plain\t\n\r", 1},
                 {"caf\xc3\xa9", 1},
                 {"\xe2\x82\xac", 1},
                 {"\xf0\x9f\x98\x80", 1},
                 {"\x01", 0},
                 {"\xc3", 0},
                 {"\x80", 0},
                 {"\xed\xa0\x80", 0},
                 {"\xef\xbf\xbe", 0},
                 {"\xef\xbf\xbf", 0},
                 {"\xf8\x80\x80\x80\x80", 0}};
    for (const auto &c : cases) EXPECT_EQ(xmlContainsValidLocalCharactersOnly(c.text, nullptr), c.allowed) << c.text;
}

// Stops at the NUL or when dest is full, and then tells the two apart by the next source byte:
// "abc" with capacity 3 gives 3, with capacity 2 gives -1. No NUL is written, as XmlConverter
// asks. Bytes outside a to z pass unchanged.
int upperCase(char *dest, const char *src, int capacity) {
    int n = 0;
    for (; src[n] != '\0' && n < capacity; ++n)
        dest[n] = static_cast<char>(src[n] >= 'a' && src[n] <= 'z' ? src[n] - 32 : src[n]);
    return src[n] == '\0' ? n : -1;
}
int refuse(char *, const char *, int) { return -1; }

TEST_F(XmlTest, ConvertersApplyToEveryTextAndFailuresAreReported) {
    std::string text = "<a b=\"c\">d</a>";
    XmlNode *a = xmlReadFromBufferExt(text.data(), static_cast<long>(text.size()), error_, 2, ctx_, upperCase);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(xmlGetNameValue(a), "A");
    // Attribute names are converted as well, so the lookup has to use "B".
    EXPECT_STREQ(xmlGetAttributeValue(a, "B"), "C");
    EXPECT_EQ(Data(a), "D");
    EXPECT_EQ(xmlReadFromBufferExt(text.data(), static_cast<long>(text.size()), error_, 2, ctx_, refuse), nullptr);
    EXPECT_STREQ(error_, "Conversion to LOCAL failed");
    char out[256];
    // 256 bytes are ample for this tree, so the -3 comes from the converter and not from lack of
    // room.
    EXPECT_EQ(xmlWriteToBuffer(out, sizeof out, a, nullptr, 0, refuse), -3);
}

}  // namespace
