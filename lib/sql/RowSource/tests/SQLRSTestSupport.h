// Builders and a trace capture shared by the execution-tree tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SQLRSPrepareContext.h"

namespace rstest {

// Factories that wrap plain values in the expression, condition and column objects the test trees
// are made of, a helper that evaluates one condition, and a scope object that captures the SQL
// trace. The factories nest: Cmp puts each operand into a one-element list made by Exprs. They
// hand out raw pointers from new, and Eval deletes the condition it is given, so a condition can
// be evaluated there only once.
inline SQLRSSCValueExpr *Int(int v) { return new SQLRSSCIntegerConst(v); }
inline SQLRSSCValueExpr *Str(const char *s) {
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(s), static_cast<unsigned>(std::strlen(s)));
}

// An INTEGER parameter bound to NULL, shared by every NULL operand of a test.
inline const SQLParameter *NullParameter() {
    // Built on the first call and never deleted, so its address stays valid for the whole run.
    static SQLParameter *p = [] {
        auto *q = new SQLParameter;
        q->SetType(JSQL_INTEGER, 0, 1);
        q->SetNull();
        return q;
    }();
    return p;
}
inline SQLRSSCValueExpr *Null() { return new SQLRSSCParameterRef(NullParameter()); }

// n INTEGER parameters, and a list that names each of them twice in that order.
inline std::vector<std::unique_ptr<SQLParameter>> IntegerParameters(int n) {
    std::vector<std::unique_ptr<SQLParameter>> parameters;
    for (int i = 0; i < n; ++i) {
        parameters.push_back(std::make_unique<SQLParameter>());
        parameters.back()->SetType(JSQL_INTEGER, 0, 1);
    }
    return parameters;
}
inline pSQLRSSCValueExprList *EachTwice(const std::vector<std::unique_ptr<SQLParameter>> &parameters) {
    auto *list = new pSQLRSSCValueExprList;
    // For two parameters the list reads p0, p1, p0, p1, not p0, p0, p1, p1. The vector keeps
    // ownership of the parameters.
    for (int round = 0; round < 2; ++round)
        for (const auto &p : parameters) list->Append(new SQLRSSCParameterRef(p.get()));
    return list;
}

inline pSQLRSSCValueExprList *Exprs(std::initializer_list<SQLRSSCValueExpr *> items) {
    auto *l = new pSQLRSSCValueExprList;
    for (auto *e : items) l->Append(e);
    return l;
}

inline SQLRSSCSearchCond *Cmp(SQLRSSCValueExpr *a, SQLCompOperator op, SQLRSSCValueExpr *b) {
    return new SQLRSSCComparison(Exprs({a}), op, Exprs({b}));
}

inline SQLColumnDescriptor IntColumn(const char *name = "") {
    return SQLColumnDescriptor(name, JSQL_INTEGER, TV_TRUE, 1);
}
inline SQLColumnDescriptor StrColumn(const char *name = "") {
    return SQLColumnDescriptor(name, JSQL_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
}
inline SQLRSSCColumnRef *Col(int column, SQLColumnDescriptor d = IntColumn()) {
    return new SQLRSSCColumnRef(0, column, &d);
}

// Prepares and evaluates a condition that reads no row.
inline SQLTruthValue Eval(SQLRSSCSearchCond *c) {
    SQLRSPrepareContext context;
    c->Prepare(&context);
    const SQLTruthValue v = c->Evaluate();
    delete c;
    return v;
}

// Installs a logger of its own with the given trace mask and captures standard error.
class TraceCapture {
public:
    explicit TraceCapture(int mask) {
        // Has to be read before SetInstance replaces it, so that the destructor can put it back.
        previous = SQLLogger::_instance;
        SQLLogger::SetInstance(&logger);
        SQLRuntime::ClientResources().kelo_sql_trace = mask;
        logger.InitLogFlags();
        // The mask is in the client resources only while InitLogFlags runs; this line then resets
        // all of them. A test that needs a client setting of its own must make it after
        // constructing the capture.
        SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
        testing::internal::CaptureStderr();
    }
    ~TraceCapture() {
        // An open capture has to be ended here, since gtest allows only one on standard error at a
        // time.
        if (!taken) testing::internal::GetCapturedStderr();
        SQLLogger::SetInstance(previous);
    }
    std::string Text() {
        // Reading the text also ends the capture, so Text may be called once per object.
        taken = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    SQLLogger logger;
    SQLLogger *previous = nullptr;
    bool taken = false;
};

}  // namespace rstest
