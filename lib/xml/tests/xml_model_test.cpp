// The object model: handles, the string pool, data getters, attributes, list moves and copies.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "xml/tests/xml_fixture.h"
#include "xml/xml_internal.h"

namespace {

// Builds small trees by hand and checks links, counts, pool references and written text after each
// change. The tests lean on the fixture's context, which also takes away nodes they do not delete.
// Trace lines from the library's callback gather in this one vector, which outlives a single test,
// so a test that looks at it has to empty it first.
std::vector<std::string> gTrace;
// Has the shape of XmlLogTracer so that it can be installed directly. The level is ignored, and a
// line is cut to 255 characters plus the NUL.
void recordTrace(int, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gTrace.push_back(line);
}

TEST_F(XmlTest, EqualNamesShareOnePoolEntryAndRenamingSplitsThem) {
    XmlNode *a = xmlNewElement("item", nullptr, ctx_);
    XmlNode *b = xmlNewElement("item", nullptr, ctx_);
    // Compares the two addresses, not the texts: equal names must lead to the same pool entry,
    // which then counts 2 references.
    EXPECT_EQ(xmlGetNameValue(a), xmlGetNameValue(b));
    EXPECT_EQ(xml_pool_references(xmlGetNameValue(a)), 2);
    // The new name must not be written into the shared entry, or a would be renamed as well. b
    // moves to another entry and the count for "item" drops from 2 to 1.
    ASSERT_EQ(xmlSetName(b, "other", ctx_), 0);
    EXPECT_STREQ(xmlGetNameValue(a), "item");
    EXPECT_STREQ(xmlGetNameValue(b), "other");
    EXPECT_EQ(xml_pool_references(xmlGetNameValue(a)), 1);
}

// With their NUL the texts take 48 and 49 bytes. No tracer is installed, so what one round
// releases may be handed out again in the next, and the later rounds would show texts spoilt by
// that reuse.
TEST_F(XmlTest, ShortAndLongTextsBothSurviveReleaseAndReuse) {
    std::string shortText(47, 's'), longText(48, 'l');
    for (int round = 0; round < 3; ++round) {
        XmlNode *s = xmlNewData(shortText.c_str(), nullptr, ctx_);
        XmlNode *l = xmlNewData(longText.c_str(), nullptr, ctx_);
        EXPECT_EQ(Data(s), shortText);
        EXPECT_EQ(Data(l), longText);
        EXPECT_EQ(xmlDeleteList(s, s, ctx_), 0);
        EXPECT_EQ(xmlDeleteList(l, l, ctx_), 0);
    }
}

TEST_F(XmlTest, DeletedNodeIsInvalidAndTracedAsFreedAccess) {
    // Installed before the delete, because freed nodes are kept from reuse only while a tracer is
    // present; the stale handle can then be recognised and named in the trace.
    xmlSetLogTracer(recordTrace);
    gTrace.clear();
    XmlNode *node = xmlNewElement("gone", nullptr, ctx_);
    ASSERT_EQ(xmlGetType(node), XML_TYPE_ELEMENT);
    ASSERT_EQ(xmlDeleteList(node, node, ctx_), 0);
    EXPECT_EQ(xmlGetType(node), -1);
    ASSERT_FALSE(gTrace.empty());
    EXPECT_NE(gTrace.back().find("FreedNodeAccess(xmlGetType)"), std::string::npos) << gTrace.back();
}

TEST_F(XmlTest, ForeignAndStaleContextHandlesFailWithoutTouchingMemory) {
    // A zeroed record on the stack that no context has made: it must be refused although its
    // memory is readable.
    XmlNode fake{};
    EXPECT_EQ(xmlValidNode(&fake), 0);
    EXPECT_EQ(xmlGetType(&fake), -1);
    MalId other = mal_reserve_id(0, 1024, nullptr, "other");
    XmlContext *second = xmlCreateContext(other);
    XmlNode *node = xmlNewElement("x", nullptr, second);
    EXPECT_EQ(xmlValidNode(node), 1);
    // Deletes the context while node still points into it. From here on the handle must be turned
    // down by the checks, giving 0 and null, and not be followed.
    xmlDeleteContext(second);
    mal_free_id(other);
    EXPECT_EQ(xmlValidNode(node), 0);
    EXPECT_EQ(xmlGetNameValue(node), nullptr);
}

TEST_F(XmlTest, DataJoinsPiecesWithSingleBlanksAndIsCutToTheBuffer) {
    XmlNode *e = xmlNewElement("e", nullptr, ctx_);
    xmlNewData("x", e, ctx_);
    XmlNode *inner = xmlNewElement("i", e, ctx_);
    xmlNewData("y", inner, ctx_);
    xmlNewData("z", e, ctx_);
    // The text of the nested element counts too, in document order: "x", "y" and "z" with two
    // blanks between them make 5 characters.
    EXPECT_EQ(Data(e), "x y z");
    EXPECT_EQ(xmlGetDataLength(e), 5);
    // Room for three characters and the NUL, so "x y z" becomes "x y" and the call still returns
    // 0.
    char small[4];
    ASSERT_EQ(xmlGetData(e, small, sizeof small), 0);
    EXPECT_STREQ(small, "x y");
}

TEST_F(XmlTest, AttributesKeepOrderAndReplaceByName) {
    XmlNode *e = xmlNewElement("e", nullptr, ctx_);
    xmlSetAttribute(e, "b", "1", ctx_);
    xmlSetAttribute(e, "a", "2", ctx_);
    // Replaces the value in place: "b" stays ahead of "a" and the number of attributes stays 2.
    xmlSetAttribute(e, "b", "3", ctx_);
    EXPECT_EQ(xmlGetNumAttributes(e), 2);
    // Positions 0 and 1 both name the first attribute, so 2 is already the last one here and 3 is
    // past the end.
    EXPECT_STREQ(xmlGetAttributeNameValue(e, 0), "b");
    EXPECT_STREQ(xmlGetAttributeNameValue(e, 1), "b");
    EXPECT_STREQ(xmlGetAttributeNameValue(e, 2), "a");
    EXPECT_EQ(xmlGetAttributeNameValue(e, 3), nullptr);
    EXPECT_STREQ(xmlGetAttributeValue(e, "b"), "3");
    xmlDeleteAttribute(e, "b", ctx_);
    EXPECT_EQ(xmlGetAttributeValue(e, "b"), nullptr);
    XmlNode *data = xmlNewData("t", e, ctx_);
    // A data node carries no attributes, so this is the wrong kind of node and gives -1.
    EXPECT_EQ(xmlSetAttribute(data, "a", "1", ctx_), -1);
    char buffer[2];
    EXPECT_EQ(xmlGetAttribute(e, "a", buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '2');
}

TEST_F(XmlTest, MoveIntoOwnChildListFailsAndLeavesTreeUnchanged) {
    XmlNode *root = xmlNewElement("r", nullptr, ctx_);
    XmlNode *a = xmlNewElement("a", root, ctx_);
    XmlNode *b = xmlNewElement("b", a, ctx_);
    // b lies below a, so the move would cut a off from root and close a ring of parents. The next
    // call tries the same with a as its own parent. Both must fail before a link is changed, which
    // the checks after them confirm.
    EXPECT_EQ(xmlMoveListAndAppendToChildList(a, a, b), nullptr);
    EXPECT_EQ(xmlMoveListAndAppendToChildList(a, a, a), nullptr);
    EXPECT_EQ(xmlGetParent(b), a);
    EXPECT_EQ(xmlGetFChild(root), a);
    EXPECT_EQ(Write(root), "<?xml version=\"1.0\"?><r><a><b/></a></r>");
}

TEST_F(XmlTest, MovesAndCopiesPlaceListsAndMendNeighbours) {
    XmlNode *root = xmlNewElement("r", nullptr, ctx_);
    XmlNode *a = xmlNewElement("a", root, ctx_);
    XmlNode *b = xmlNewElement("b", root, ctx_);
    XmlNode *c = xmlNewElement("c", root, ctx_);
    // The list is the single node c; a, b, c becomes c, a, b.
    ASSERT_EQ(xmlMoveListAndInsert(c, c, a), c);
    EXPECT_EQ(Write(root), "<?xml version=\"1.0\"?><r><c/><a/><b/></r>");
    // Moves two siblings in one call, a to b, and leaves c as the only child of root.
    ASSERT_EQ(xmlMoveListAndAppendToChildList(a, b, c), a);
    EXPECT_EQ(Write(root), "<?xml version=\"1.0\"?><r><c><a/><b/></c></r>");
    // Source and target are the same node: the copy of c, children included, lands directly behind
    // c.
    XmlNode *copy = xmlDupListAndAdd(c, c, c, ctx_);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Write(root), "<?xml version=\"1.0\"?><r><c><a/><b/></c><c><a/><b/></c></r>");
    EXPECT_EQ(xmlListCmp(c, c, copy, copy, 0, 0), 0);
    // A null last runs to the end of the siblings. The copy is the last child, so it alone moves
    // and becomes a top-level node, and c is the last child of root again.
    ASSERT_EQ(xmlMoveList(copy, nullptr), copy);
    EXPECT_EQ(xmlGetParent(copy), nullptr);
    EXPECT_EQ(xmlGetLChild(root), c);
    XmlNode *text = xmlNewData("t", b, ctx_);
    EXPECT_EQ(xmlDupListAndInsertInChildList(a, a, text, ctx_), nullptr) << "a data node has no child list";
    // b already holds the text node, so the copy of a goes behind it and is the last child.
    XmlNode *placed = xmlDupListAndAppendToChildList(a, a, b, ctx_);
    EXPECT_EQ(placed, xmlGetLChild(b));
}

TEST_F(XmlTest, RewriteDataElementReplacesAppendsOrCreates) {
    XmlNode *e = xmlNewElement("e", nullptr, ctx_);
    XmlNode *v = xmlNewDataElement("v", "old", e, ctx_);
    // Gives v a second child besides "old", to show that rewriting clears everything below v and
    // not just its text.
    xmlNewElement("extra", v, ctx_);
    ASSERT_EQ(xmlRewriteDataElement(e, "v", "new", ctx_), 0);
    EXPECT_EQ(Write(e), "<?xml version=\"1.0\"?><e><v>new</v></e>");
    ASSERT_EQ(xmlRewriteDataElement(e, "w", "made", ctx_), 0);
    EXPECT_EQ(Write(e), "<?xml version=\"1.0\"?><e><v>new</v><w>made</w></e>");
    char buffer[32];
    ASSERT_EQ(xmlGetDataElement(e, "w", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "made");
    EXPECT_EQ(xmlGetDataElement(e, "none", buffer, sizeof buffer), -1);
}

TEST_F(XmlTest, ManyNodesSpanBatchesAndStayValid) {
    XmlNode *root = xmlNewElement("r", nullptr, ctx_);
    std::vector<XmlNode *> nodes;
    for (int i = 0; i < 250; ++i) nodes.push_back(xmlNewElement("n", root, ctx_));
    for (XmlNode *n : nodes) EXPECT_EQ(xmlValidNode(n), 1);
    EXPECT_EQ(xmlGetNumChilds(root), 250);
    // The node itself is not counted: at index 10 there are 10 on the left and 239 on the right,
    // 249 together.
    EXPECT_EQ(xmlGetNumSib(nodes[10]), 249);
    EXPECT_EQ(xmlGetNumRSib(nodes[10]), 239);
    EXPECT_EQ(xmlGetNumLSib(nodes[10]), 10);
}

}  // namespace
