// text_content: operands, NULL short cuts, company numbers and the driver question.
#include "sql/RowSource/SC/SQLRSSCTextContent.h"

#include <memory>

#include "sql/Common/SQLMapCompnr.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/TextReader/SQLTextReader.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Fetches a text by number, language and company through the process-wide text reader, as one node
// of an expression tree. The company is either a fixed number or an expression evaluated per row,
// and a null compnrExpr marks the fixed case. Prepare must run before Evaluate, which reads the
// operands' stores and passes the result store to the reader. Separately, a replaceable driver
// lookup serves the question whether the text table and a given instance share a database.
SQLDatabaseInstance *readDriver(const char *table, int compnr) {
    return new SQLDatabaseInstance(table, MapCompnr(table, compnr));
}
}  // namespace

SQLRSSCTextContent::InstanceLookup SQLRSSCTextContent::sInstanceOf = readDriver;

// The operands are owned through plain pointers, so a node passed in must not be shared; the table
// name is not freed.
SQLRSSCTextContent::~SQLRSSCTextContent() {
    delete number;
    delete language;
    delete compnrExpr;
}

void SQLRSSCTextContent::Cost(double &subqueryCost, double &operationCost) const {
    // The subquery figure is compared first, so a node at (100, 1) ranks as dearer than one at (0,
    // 10).
    subqueryCost = 100;
    operationCost = 1;
    for (const SQLRSSCValueExpr *e : {number, language, compnrExpr}) AddCost(e, subqueryCost, operationCost);
}

void SQLRSSCTextContent::AcceptVisit(SQLVisitor &visitor) {
    number->AcceptVisit(visitor);
    language->AcceptVisit(visitor);
    if (compnrExpr) compnrExpr->AcceptVisit(visitor);
    visitor.VisitSQLRSSCTextContent(this);
}

void SQLRSSCTextContent::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    number->GetColumnRefs(level, type, list);
    language->GetColumnRefs(level, type, list);
    if (compnrExpr) compnrExpr->GetColumnRefs(level, type, list);
}

SQLColumnDescriptor SQLRSSCTextContent::GetColumnDescriptor() const {
    return SQLColumnDescriptor("", JSQL_STRING, 0xFFFFFFFFu, true, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
}

SQLTruthValue SQLRSSCTextContent::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    const SQLTruthValue n = number->NullValueOnNullifiedCols(level, columns);
    if (n == TV_TRUE) return n;
    return TVOr(n, language->NullValueOnNullifiedCols(level, columns));
}

void SQLRSSCTextContent::Optimize() {
    number->Optimize();
    language->Optimize();
    if (compnrExpr) compnrExpr->Optimize();
}

const SQLValueStore *SQLRSSCTextContent::Prepare(SQLRSPrepareContext *context) {
    numberStore = number->Prepare(context);
    languageStore = language->Prepare(context);
    compnrStore = compnrExpr ? compnrExpr->Prepare(context) : nullptr;
    return &result;
}

void SQLRSSCTextContent::Evaluate() {
    number->Evaluate();
    // Any NULL operand returns before the reader is called, and lastCompnr then keeps the value it
    // had before.
    if (numberStore->IsNull()) return result.SetNull();
    language->Evaluate();
    if (languageStore->IsNull()) return result.SetNull();
    // The reader's fetch maps the company itself: it gets the logical number.
    int logical = compnr;
    if (compnrExpr) {
        compnrExpr->Evaluate();
        if (compnrStore->IsNull()) return result.SetNull();
        logical = compnrStore->value.i;
        // Only the remembered number is mapped here; mapping logical too would apply the mapping
        // twice.
        lastCompnr = MapCompnr(table, logical);
    } else {
        lastCompnr = compnr;
    }
    // The reader gets a single language byte: the first one of the value, or a blank for an empty
    // string.
    SQLTextReader::Instance()->ReadText(
        numberStore->value.i, languageStore->Length() > 0 ? languageStore->Bytes()[0] : ' ', logical, session, &result);
}

void SQLRSSCTextContent::Reset() {
    number->Reset();
    language->Reset();
}

SQLRSSCValueExpr *SQLRSSCTextContent::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    // An operand may hand back a different node and delete itself, so the old pointer has to be
    // overwritten.
    number = number->CRefs2ParameterRefs(level, columns, parameters);
    language = language->CRefs2ParameterRefs(level, columns, parameters);
    if (compnrExpr) compnrExpr = compnrExpr->CRefs2ParameterRefs(level, columns, parameters);
    return this;
}

Bool SQLRSSCTextContent::OperatesOnThisDBInstance(SQLDatabaseInstance *instance) {
    // A company taken from a column can change from row to row, so there is no single driver to
    // compare.
    if (compnrExpr) return false;
    const std::unique_ptr<SQLDatabaseInstance> texts(sInstanceOf("kqtxt010", compnr));
    return texts->IsSameDatabase(instance);
}

void SQLRSSCTextContent::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "TextContent(" << incind;
    number->Log();
    log << ", ";
    language->Log();
    log << ", " << compnr << decind << ")";
}

SQLRSSCValueExpr *SQLRSSCTextContent::Clone(const List<SQLParameter *> *parameters) const {
    // Both nodes point to the same table name, so the caller's string must outlive the clone too.
    if (compnrExpr)
        return new SQLRSSCTextContent(number->Clone(parameters), language->Clone(parameters),
                                      compnrExpr->Clone(parameters), table);
    return new SQLRSSCTextContent(number->Clone(parameters), language->Clone(parameters), compnr);
}
