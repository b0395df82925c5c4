// Schemas, index hints, enumeration constants and whole statements over the installation's
// data dictionary, read from the sample dumps.
#include "sql/Schema/SQLQpdDictionary.h"

#include <memory>
#include <string>

#include "qpd/tests/dd_sample_dumps.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Statement/SQLParse.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"

using namespace dd_test;

namespace {
class QpdSchemaTest : public DdFixture {
protected:
    // The dumps must be in place before anything reads the dictionary. Clearing the installed
    // source and then the cache makes each test build its schemas from the default source instead
    // of getting those left by another test.
    void SetUp() override {
        DdFixture::SetUp();
        dump("dpx.pd", px_domains());
        dump("dpxcus010", pxcus010());
        dump("dpxord400", pxord400());
        SQLDictionarySource::SetInstance(nullptr);
        SQLSchemaMgr::Exit();
    }
    void TearDown() override { SQLSchemaMgr::Exit(); }
    // Gives an empty string when the statement parses, otherwise the SQLSTATE, a blank and the
    // message. Only syntax errors are caught; any other exception fails the test. The tree is
    // declared after data and so is destroyed before it.
    static std::string parsed(const char *text) {
        SQLVTreeData data;
        try {
            std::unique_ptr<SQLVTNode> root(SQLParse(text, 0, &data));
            return "";
        } catch (const SQLExSyntaxError &e) {
            return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
        }
    }
};
}  // namespace

TEST_F(QpdSchemaTest, SchemaOfASampleTable) {
    SQLSchemaPtr schema = SQLSchemaMgr::GetSchema("pxcus010");
    // The pseudo column lines show key order, not row order: _index2 lists 2 0 1, that is code,
    // cusno, name. The time stamp comes last, with id 4.
    EXPECT_EQ(SQLCapturedTrace(0x40, [&] { schema->Log(); }),
              "Schema(\n"
              "   0: ColumnDescriptor(\"cusno\",JSQL_INTEGER,length=4,depth=1)\n"
              "   1: ColumnDescriptor(\"name\",JSQL_STRING,length=10,depth=1)\n"
              "   2: ColumnDescriptor(\"code\",JSQL_STRING,length=4,depth=1)\n"
              "   3: ColumnDescriptor(\"amount\",JSQL_REAL,length=8,depth=1)\n"
              "   4: ColumnDescriptor(\"rcd_utc\",JSQL_TIMESTAMP,length=4,depth=1)\n"
              "   PseudoCol(\"_index1\", ColIds: 0 )\n"
              "   PseudoCol(\"_index2\", ColIds: 2 0 1 )\n"
              "   PseudoCol(\"ckey\", ColIds: 2 0 )\n"
              ")\n");
    // The reference counters, the company number, the combined and the not-stored columns are
    // no columns.
    for (const char *name : {"refcntu", "Refcntu", "_compnr", "ckey", "_index1", "memo"})
        EXPECT_EQ(schema->GetColumnId(name), -1);
    EXPECT_THROW(SQLSchemaMgr::GetSchema("pxnon001"), SQLSchemaExNotExists);
}

TEST_F(QpdSchemaTest, IndexesEnumerationsAndCompanyNumbers) {
    // Asks the source directly, without a schema in between.
    SQLDictionarySource *dictionary = SQLQpdDictionary();
    EXPECT_TRUE(dictionary->HasIndex("pxcus010", 2));
    EXPECT_FALSE(dictionary->HasIndex("pxcus010", 3));
    // An unknown table gives the same plain false as an unknown index number; neither throws.
    EXPECT_FALSE(dictionary->HasIndex("pxnon001", 1));
    int value = 0;
    // The constant is looked up by its full text, the domain and the name joined by a dot.
    EXPECT_TRUE(dictionary->EnumValue("pxstatus.closed", &value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(dictionary->EnumValue("pxstatus.nothing", &value));
    EXPECT_EQ(dictionary->MapCompnr("pxcus010", 5), 5);  // no company map in this installation
}

TEST_F(QpdSchemaTest, StatementsOverTheDictionary) {
    struct Case {
        const char *text;
        const char *expected;
    };
    // An empty expectation means that the statement must parse. The others pair with the lookups
    // tested above: index 2 is accepted and 3 refused, pxstatus.closed is known and
    // pxstatus.nothing is not.
    const Case cases[] = {
        {"SELECT cusno, name FROM pxcus010 WHERE cusno = 1 ORDER BY 2", ""},
        {"SELECT c.name, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno", ""},
        {"SELECT name FROM pxnon001", "42I04 Unknown table 'pxnon001'"},
        {"SELECT name FROM pxcus010 HINT USE INDEX 2 ON pxcus010", ""},
        {"SELECT name FROM pxcus010 HINT USE INDEX 3 ON pxcus010", "42I44 Invalid index number 3 for table 'pxcus010'"},
        {"UPDATE pxord400 SET status = pxstatus.closed WHERE ordno = 4", ""},
        {"UPDATE pxord400 SET status = pxstatus.nothing", "42I28 Unknown enum value 'pxstatus.nothing'"},
    };
    // The statement text is added to the failure message, since the line number is the same for
    // all cases.
    for (const Case &c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}
