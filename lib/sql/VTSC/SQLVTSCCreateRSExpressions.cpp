// Run-time forms of the leaves of value expressions: constants, references, parameters and
// the reinterpreting cast.
#include <memory>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"

// Turns the leaves of an expression into run-time nodes, mostly by passing their stored fields to
// the matching constructor. The base version throws, so an expression class without its own
// CreateRS fails when the run-time form is built, not while rows are read. The context matters to
// the company-number reference, whose result depends on the prepare mode, and to the
// reinterpreting cast, which passes it down to its operand.
SQLRSSCValueExpr *SQLVTSCValueExpr::CreateRS(SQLStatementExecContext *) {
    throw SQLException("QP999", 0, SQLString("This expression cannot be executed yet"));
}

SQLRSSCValueExpr *SQLVTSCStringConst::CreateRS(SQLStatementExecContext *) {
    // The length travels with the text, and the cast changes just the view of the bytes from char
    // to unsigned char.
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(text), length);
}

SQLRSSCValueExpr *SQLVTSCRawConst::CreateRS(SQLStatementExecContext *) { return new SQLRSSCRawConst(bytes, length); }

SQLRSSCValueExpr *SQLVTSCDateConst::CreateRS(SQLStatementExecContext *) { return new SQLRSSCDateConst(day); }

SQLRSSCValueExpr *SQLVTSCTimestampConst::CreateRS(SQLStatementExecContext *) {
    return new SQLRSSCTimestampConst(seconds);
}

SQLRSSCValueExpr *SQLVTSCIntegerConst::CreateRS(SQLStatementExecContext *) { return new SQLRSSCIntegerConst(value); }

SQLRSSCValueExpr *SQLVTSCRealConst::CreateRS(SQLStatementExecContext *) { return new SQLRSSCRealConst(value); }

SQLRSSCValueExpr *SQLVTSCColumnRef::CreateRS(SQLStatementExecContext *) {
    return new SQLRSSCColumnRef(level, column, &descriptor);
}

// Outside ANSI mode the column of a table read in one company is that company; otherwise
// the reference reads the company-number column the table leaf delivers for every row.
SQLRSSCValueExpr *SQLVTSCCompnrColumnRef::CreateRS(SQLStatementExecContext *context) {
    // First() does more than test for an element: it also positions the list so that GetCurrent()
    // below is valid.
    if (!(context->prepareMode & 0x10) && generators.NrElements() == 1 && generators.First()) {
        const int company = generators.GetCurrent()->GetSingleCompany();
        // Zero counts as a company number, so a result of 0 gives the constant 0, while a negative
        // result falls through to the column reference.
        if (company >= 0) return new SQLRSSCIntegerConst(company);
    }
    return new SQLRSSCCompnrColumnRef(GetLevel(), GetColumn(), GetColumnDescriptor());
}

SQLRSSCValueExpr *SQLVTSCParameterRef::CreateRS(SQLStatementExecContext *) {
    return new SQLRSSCParameterRef(parameter);
}

SQLRSSCValueExpr *SQLVTSCReinterpretCast::CreateRS(SQLStatementExecContext *context) {
    // The operand's run-time form is held until the cast over it exists, so it is freed if that
    // construction throws.
    std::unique_ptr<SQLRSSCValueExpr> inner(operand->CreateRS(context));
    auto *made = new SQLRSSCReinterpretCast(inner.get(), target);
    inner.release();
    return made;
}
