// The text reader's tree over kqtxt010 (filter on text number and language, projection of
// line number and text, sort by line number) and the read that joins the lines.
#include "sql/RowSource/TextReader/SQLTextReader.h"

#include "sql/Exception/SQLExKFXError.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSOptimizeOwned.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Statement/SQLProcessor.h"
#include "sql/VTNode/SQLSortSpec.h"

namespace {
// Reads a text by running one kept operator tree again and again with new parameter values.
// ReadText builds the tree if there is none for the company, attaches it if the session differs,
// binds number and language, executes, and appends the fetched lines to the result. The tree's
// condition refers to the two parameter members by address, so a new number or language needs no
// rebuild. A session of 0 stands for not attached, and text points into the current tree, so both
// are reset whenever the tree goes.
constexpr const char *kTextTable = "kqtxt010";

// The text table's schema and the ids of the columns read, kept for the process.
struct TextTable {
    SQLSchemaPtr schema;
    int ctxt = -1, clan = -1, seqe = -1, text = -1;
};

TextTable &textTable() {
    static TextTable table;
    // A ctxt of -1 means not loaded yet; a failed schema lookup leaves it so, and the next call
    // tries again.
    if (table.ctxt == -1) {
        try {
            table.schema = SQLSchemaMgr::GetSchema(kTextTable);
        } catch (const SQLSchemaExNotExists &) {
            // Only a missing table becomes error 513; other exceptions pass through unchanged.
            throw SQLExKFXError(513);
        }
        table.ctxt = table.schema->GetColumnId("ctxt");
        table.clan = table.schema->GetColumnId("clan");
        table.seqe = table.schema->GetColumnId("seqe");
        table.text = table.schema->GetColumnId("text");
    }
    return table;
}

pSQLRSSCValueExprList *one(SQLRSSCValueExpr *e) {
    auto *list = new pSQLRSSCValueExprList;
    list->Append(e);
    return list;
}

void deleteInstance() { SQLTextReader::DeleteInstance(); }
}  // namespace

SQLTextReader *SQLTextReader::_instance = nullptr;

SQLTextReader *SQLTextReader::Instance() {
    if (!_instance) {
        _instance = new SQLTextReader;
        SQLProcessor::releaseTextReader = deleteInstance;
    }
    return _instance;
}

void SQLTextReader::DeleteInstance() {
    delete _instance;
    _instance = nullptr;
}

// Defined here because the header only declares SQLRowSource, and the unique_ptr needs the
// complete type to delete it.
SQLTextReader::~SQLTextReader() = default;

void SQLTextReader::DetachFromSession(unsigned) {
    if (!tree || session == 0) return;
    // Cleared before Close, so that the next read attaches again even if Close raises.
    session = 0;
    tree->Close();
}

// The members tree and company are set at the very end, so a build that raises leaves no tree and
// the next ReadText builds again. The old tree is gone by then, and builds has counted the failed
// attempt too.
void SQLTextReader::BuildFetcher(int forCompany) {
    // A new tree is attached to no session.
    tree.reset();
    session = 0;
    text = nullptr;
    ++builds;
    TextTable &t = textTable();
    textNumber.SetType(JSQL_INTEGER, 0, 1);
    language.SetType(JSQL_STRING, 0, 1);
    SQLRowSource *fetch = SQLRSFetch::CreateRSFetch(kTextTable, forCompany, nullptr);
    // Owns the top of the unfinished tree; each new operator takes over the previous top through
    // release.
    std::unique_ptr<SQLRowSource> built(fetch);
    auto column = [&](int id) { return new SQLRSSCColumnRef(0, id, fetch->GetColumnDescriptor(id)); };
    auto *condition = new SQLRSSCAnd(
        new SQLRSSCComparison(one(column(t.ctxt)), SQL_COMP_EQ, one(new SQLRSSCParameterRef(&textNumber))),
        new SQLRSSCComparison(one(column(t.clan)), SQL_COMP_EQ, one(new SQLRSSCParameterRef(&language))));
    built.reset(new SQLRSFilter(built.release(), condition));
    auto *projected = new SQLRSSCValueExprRefPtrList;
    // This order fixes the positions used below: line number 0 for the sort, text 1 for
    // GetValueStoreAddr.
    projected->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, t.seqe, t.schema->GetColumnDescriptor(t.seqe))));
    projected->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, t.text, t.schema->GetColumnDescriptor(t.text))));
    built.reset(new SQLRSProject(built.release(), projected, false));
    auto *byLine = new SQLSortSpecList;
    byLine->Append(SQLSortSpec(0, -1, 0));
    built.reset(new SQLRSSort(built.release(), byLine, true));
    // Filter, projection and sort may all go to the driver.
    SQLRSOptimizeOwned(built);
    SQLRSPrepareContext context(16);
    built->Prepare(&context);
    // Taken from the final root, after optimisation and Prepare; moving the unique_ptr afterwards
    // does not move the tree.
    text = built->GetValueStoreAddr(1);
    tree = std::move(built);
    company = forCompany;
}

void SQLTextReader::ReadText(int number, unsigned char lang, int forCompany, unsigned forSession,
                             SQLValueStore *result) {
    if (!tree || company != forCompany) BuildFetcher(forCompany);
    if (session != forSession) {
        if (session != 0) tree->Close();
        // If Attach raises, the tree counts as not attached and the next read tries again.
        session = 0;
        tree->Attach(forSession);
        session = forSession;
    }
    textNumber.BindInteger(number);
    language.BindString(&lang, 1);
    try {
        tree->Exec();
        // The first fetch tells a missing text (NULL) from one whose lines are all blank (an empty
        // string).
        if (!tree->Fetch()) {
            result->SetNull();
        } else {
            // A NULL line adds nothing.
            result->SetString(nullptr, 0);
            do {
                if (!text->IsNull()) result->AppendString(text->Bytes(), text->Length());
            } while (tree->Fetch());
            // Stripping once after the join keeps the blanks between lines: "Hello ", "big  " and
            // "world   " give "Hello big  world".
            result->StripTrailingSpaces();
        }
    } catch (...) {
        // Break ends the execution on the failing path as well, since the same tree is executed
        // again by the next read.
        tree->Break();
        throw;
    }
    tree->Break();
}
