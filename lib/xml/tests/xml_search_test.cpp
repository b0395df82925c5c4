// Search by name, match expressions, list comparison and typed data.
#include <string>
#include <vector>

#include "xml/tests/xml_fixture.h"

namespace {

// The names (or data) of the nodes a result list refers to.
std::vector<std::string> Names(XmlNode *list) {
    std::vector<std::string> out;
    // The children of the list are entries that refer to the matches, so each one has to be
    // resolved before its name can be read.
    for (XmlNode *e = xmlGetFChild(list); e != nullptr; e = xmlGetRSib(e)) {
        XmlNode *n = xmlResultNode(e);
        const char *name = xmlGetNameValue(n);
        // Data nodes have no name, and neither has an entry whose node is no longer valid; both
        // show as "?".
        out.push_back(name != nullptr ? name : "?");
    }
    return out;
}

TEST_F(XmlTest, FindNodesHonoursMaximumAndDocumentOrder) {
    XmlNode *r = Read("<r><x n='0'/><y><x n='1'/></y><x n='2'/><x n='3'/><x n='4'/></r>");
    ASSERT_NE(r, nullptr);
    // Starts at a value no search would give, so the checks show that the call has set it.
    int count = -1;
    XmlNode *list = xmlFindNodes(r, "x", 2, &count, ctx_);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(xmlGetNumChilds(list), 2);
    EXPECT_STREQ(xmlGetNameValue(xmlGetFChild(list)), "e0");
    EXPECT_STREQ(xmlGetNameValue(xmlGetLChild(list)), "e1");
    // The second hit is the x inside y, since document order goes down into y before it reaches
    // the sibling with n='2'. The maximum of 2 then ends the search.
    EXPECT_STREQ(xmlGetAttributeValue(xmlResultNode(xmlGetLChild(list)), "n"), "1");
    EXPECT_STREQ(xmlGetAttributeValue(list, "TYPE"), "InMemory XmlNodes");
    // Without a hit there is no list to delete: the result is null, and count is set to 0.
    EXPECT_EQ(xmlFindNodes(r, "none", 0, &count, ctx_), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(xmlGetAttributeValue(xmlFindFirst(r, "x"), "n"), "0");
}

TEST_F(XmlTest, SiblingRunsAreGroupedByDepth) {
    XmlNode *r = Read("<r><x/><x><x/></x></r>");
    int count = 0;
    // A maximum of 0 sets no limit. The two outer x form one run and the inner x another, so count
    // is 3 while the list has 2 entries.
    XmlNode *list = xmlFindSetOfSiblingNodes(xmlGetFChild(r), "x", 0, &count, ctx_);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(xmlGetNumChilds(list), 2);
    EXPECT_STREQ(xmlGetNameValue(xmlGetFChild(list)), "e0");
    EXPECT_STREQ(xmlGetNameValue(xmlGetLChild(list)), "e1");
    // One level deeper than in a plain result list: the entry holds a group element, and the group
    // holds one child for each node of the run.
    XmlNode *group = xmlGetFChild(xmlGetFChild(list));
    EXPECT_STREQ(xmlGetAttributeValue(group, "TYPE"), "InMemory XmlNodeId");
    EXPECT_EQ(xmlGetNumChilds(group), 2);
}

TEST_F(XmlTest, MatchExpressions) {
    XmlNode *r = Read("<r><a/><b/><c/><item name='x y'/><item name='x'/><p><q id='1'><q id='2'/></q></p></r>");
    ASSERT_NE(r, nullptr);
    // The search starts from the children of r, so a bare "<q>" finds nothing, as q is one level
    // further down. "<p><q>" steps to the children and finds the outer q, while "<p>?<q>" looks at
    // all depths and finds both. Attribute values must match whole: ="x" does not take the item
    // named "x y".
    XmlNode *a = xmlGetFChild(r);
    struct {
        const char *expression;
        std::vector<std::string> names;
    } cases[] = {
        {"<a>.right", {"b", "c", "item", "item", "p"}},
        {"<item name=\"x y\">", {"item"}},
        {"<item =\"x\">", {"item"}},
        {"<q>", {}},
        {"<p><q>", {"q"}},
        {"<p>?<q>", {"q", "q"}},
        {"?<q id>", {"q", "q"}},
        {"?<q id=\"2\">.parent", {"q"}},
        {"?<q id=\"2\">.parent.^<p>", {"p"}},
        {"?<q id=\"2\">.parent^<p>", {}},  // "parent" must end at ".", "<" or the end
        {"?<q id=\"2\">^<p>", {}},         // a child step comes between two tests
        {"-<q>", {"q", "q"}},
        {"<b>.left", {"a", "b", "c", "item", "item"}},
        {"<p>.lChild", {"q"}},
    };
    for (const auto &c : cases) {
        XmlNode *list = xmlFindMatchInList(a, nullptr, c.expression, ctx_);
        ASSERT_NE(list, nullptr) << c.expression;
        EXPECT_EQ(Names(list), c.names) << c.expression;
        // Each result list is a tree in the test's context and belongs to the caller; deleting it
        // leaves the nodes it refers to in place for the next expression.
        xmlDeleteList(list, list, ctx_);
    }
    XmlNode *item = xmlFindFirstMatchInList(a, nullptr, "<item name=\"x\">");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(xmlGetAttributeValue(item, "name"), "x");
    // An expression that cannot be parsed gives null, the same answer as no match, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(xmlFindFirstMatchInList(a, nullptr, "<item name=\"x\"=>"), nullptr);
    EXPECT_EQ(xmlFindFirstMatchInList(a, nullptr, ""), nullptr);
}

TEST_F(XmlTest, ExpressionTooLongGivesEmptyEnumeration) {
    XmlNode *r = Read("<r/>");
    std::string expression;
    // Repeats one step 65 times. The list search still returns an enumeration, just without
    // entries, whereas the search for a first match returns null; callers have to test the two
    // results differently.
    for (int i = 0; i < 65; ++i) expression += "right.";
    XmlNode *list = xmlFindMatch(r, expression.c_str(), ctx_);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(xmlGetNameValue(list), "Enumeration");
    EXPECT_EQ(xmlGetNumChilds(list), 0);
    EXPECT_EQ(xmlFindFirstMatch(r, std::string(2000, '<').c_str()), nullptr);
}

TEST_F(XmlTest, ListComparisonFlagsAndDepth) {
    XmlNode *x = Read("<e a='1' b='2'><c>t</c></e>");
    XmlNode *y = Read("<e b='2' a='1'><c>t</c></e>");
    XmlNode *z = Read("<e a='1' b='2'><c>u</c></e>");
    XmlNode *w = Read("<e a='1' b='2'><c>u</c><d/></e>");
    // Attributes are compared in order, so the same pairs the other way round count as different
    // unless attributes are left out.
    EXPECT_EQ(xmlListCmp(x, x, y, y, 0, 0), 1);
    EXPECT_EQ(xmlListCmp(x, x, y, y, 0, XML_CMP_NO_ATTRIBUTES), 0);
    EXPECT_EQ(xmlListCmp(x, x, z, z, 0, 0), 1);
    EXPECT_EQ(xmlListCmp(x, x, z, z, 0, XML_CMP_NO_TEXT), 0);
    // Depth 2 covers e and c but not the text below c, where t and u differ; depth 0 compares all
    // levels.
    EXPECT_EQ(xmlListCmp(x, x, z, z, 2, 0), 0);
    EXPECT_EQ(xmlListCmp(z, z, w, w, 0, XML_CMP_RUN_FIRST), 1);
    // Null handles give -1, so a result other than 0 does not by itself mean that two valid lists
    // differ.
    EXPECT_EQ(xmlListCmp(nullptr, nullptr, w, w, 0, 0), -1);
}

TEST_F(XmlTest, TypedDataCodes) {
    XmlNode *r = Read("<r><a dt='i4' ct='array'/><b dt='uint'/><c/></r>");
    char buffer[64];
    XmlNode *a = xmlGetFChild(r);
    // The type code is the result, and buffer receives the attribute's own text.
    EXPECT_EQ(xmlGetDt(a, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "i4");
    EXPECT_EQ(xmlGetCt(a), 1);
    // The code 0 comes back both for 'uint' here and for the null node below, so it does not
    // identify a type by itself.
    EXPECT_EQ(xmlGetDt(xmlGetRSib(a), buffer, sizeof buffer), 0);
    // c has no dt attribute: the code is 1 and buffer holds a reason in place of a value, so the
    // code must be looked at before the text is used.
    EXPECT_EQ(xmlGetDt(xmlGetLChild(r), buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "XML attribute 'dt=' not specified");
    EXPECT_EQ(xmlGetCt(xmlGetLChild(r)), 0);
    EXPECT_EQ(xmlGetDt(nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Invalid XML node");
}

}  // namespace
