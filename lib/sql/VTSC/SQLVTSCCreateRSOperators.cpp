// Run-time forms of the operators and functions over values: arithmetic and concatenation,
// the named scalar functions, CAST, substring, indexing, TRIM and the multi-language
// functions.
#include <memory>

#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SC/SQLRSSCTrim.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCDataLanguage.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

namespace {

using Owned = std::unique_ptr<SQLRSSCValueExpr>;

// The run-time form of operand, shared as the counted operands of substring and trim take it;
// empty for an absent operand.
RefPtr<SQLRSSCValueExpr> shared(SQLVTSCValueExpr *operand, SQLStatementExecContext *context) {
    if (!operand) return RefPtr<SQLRSSCValueExpr>();
    Owned made(operand->CreateRS(context));
    RefPtr<SQLRSSCValueExpr> ref(made.get());
    made.release();
    return ref;
}

// A new Made over the run-time forms of left and right.
template <class Made>
SQLRSSCValueExpr *dyadic(SQLVTSCValueExpr *left, SQLVTSCValueExpr *right, SQLStatementExecContext *context) {
    Owned l(left->CreateRS(context));
    Owned r(right->CreateRS(context));
    auto *made = new Made(l.get(), r.get());
    l.release();
    r.release();
    return made;
}

// Appends the run-time form of each argument to function (taken), which it returns.
SQLRSSCValueExpr *withArguments(SQLRSSCFunction *function, const DynamicArray<SQLVTSCValueExpr *> &arguments,
                                SQLStatementExecContext *context) {
    std::unique_ptr<SQLRSSCFunction> owned(function);
    for (int i = 0; i < arguments.NrElements(); ++i) {
        Owned argument(arguments[i]->CreateRS(context));
        owned->AppendArgument(argument.get());
        argument.release();
    }
    return owned.release();
}

}  // namespace

SQLRSSCValueExpr *SQLVTSCBinaryOperator::CreateRS(SQLStatementExecContext *context) {
    Owned l(left->CreateRS(context));
    Owned r(right->CreateRS(context));
    SQLRSSCValueExpr *made = createRS(l.get(), r.get());
    l.release();
    r.release();
    return made;
}

#define SQLVTSC_RUN_TIME_OPERATOR(Kind)                                                         \
    SQLRSSCValueExpr *SQLVTSC##Kind::createRS(SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) const { \
        return new SQLRSSC##Kind(l, r);                                                         \
    }
SQLVTSC_RUN_TIME_OPERATOR(Add)
SQLVTSC_RUN_TIME_OPERATOR(Subtract)
SQLVTSC_RUN_TIME_OPERATOR(Multiply)
SQLVTSC_RUN_TIME_OPERATOR(Divide)
SQLVTSC_RUN_TIME_OPERATOR(Modulo)
SQLVTSC_RUN_TIME_OPERATOR(Concatenate)
#undef SQLVTSC_RUN_TIME_OPERATOR

SQLRSSCValueExpr *SQLVTSCFunction::CreateRS(SQLStatementExecContext *context) {
    return withArguments(CreateRSFunction(), arguments, context);
}

SQLRSSCFunction *SQLVTSCExtract::CreateRSFunction() const { return new SQLRSSCExtract(field); }

SQLRSSCFunction *SQLVTSCConvertTZ::CreateRSFunction() const { return new SQLRSSCConvertTZ; }

SQLRSSCFunction *SQLVTSCFold::CreateRSFunction() const { return new SQLRSSCFold(upper); }

SQLRSSCValueExpr *SQLVTSCCast::CreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRSSCFunction> cast(new SQLRSSCCast(target));
    Owned argument(operand->CreateRS(context));
    cast->AppendArgument(argument.get());
    argument.release();
    return cast.release();
}

SQLRSSCValueExpr *SQLVTSCSubstr::CreateRS(SQLStatementExecContext *context) {
    RefPtr<SQLRSSCValueExpr> s = shared(string, context), from = shared(start, context), n = shared(length, context);
    return new SQLRSSCSubstr(s, from, n);
}

SQLRSSCValueExpr *SQLVTSCIndexing::CreateRS(SQLStatementExecContext *context) {
    return dyadic<SQLRSSCIndexing>(array, index, context);
}

SQLRSSCValueExpr *SQLVTSCSubstrOrIndexing::CreateRS(SQLStatementExecContext *context) {
    if (isElement()) return dyadic<SQLRSSCIndexing>(subject, second, context);
    // A substring without a length: the rest of the value from the start position.
    RefPtr<SQLRSSCValueExpr> s = shared(subject, context), from = shared(second, context);
    return new SQLRSSCSubstr(s, from, RefPtr<SQLRSSCValueExpr>());
}

SQLRSSCValueExpr *SQLVTSCTrim::CreateRS(SQLStatementExecContext *context) {
    RefPtr<SQLRSSCValueExpr> c = shared(character, context), s = shared(source, context);
    return new SQLRSSCTrim(trimSide, c, s);
}

SQLRSSCValueExpr *SQLVTSCMLFunction::CreateRS(SQLStatementExecContext *context) {
    // The language is fixed when the tree is built: a constant's position or the bound one.
    const int id = GetDataLangId(language);
    std::unique_ptr<SQLRSSCFunction> function;
    switch (kind) {
        case OneLang:
            function = std::make_unique<SQLRSSCMLOneLang>(id);
            break;
        case LangOf:
            function = std::make_unique<SQLRSSCMLLangOf>(id);
            break;
        case CheckInLang:
            function = std::make_unique<SQLRSSCMLCheckInLang>(id);
            break;
    }
    Owned argument(column->CreateRS(context));
    function->AppendArgument(argument.get());
    argument.release();
    return function.release();
}
