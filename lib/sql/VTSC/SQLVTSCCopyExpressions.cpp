// Deep copies of the operators, scalar and language functions, substring, indexing, TRIM and
// the casts. Operators and functions make their copies on line 0; the others keep the line.
#include <memory>

#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCCopy.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

using Part = std::unique_ptr<SQLVTSCValueExpr>;

// Duplicates an expression tree from the bottom up: each Copy first copies its operands into Part
// holders, then builds a new node over the raw pointers, and finally hands it to SQLVTSCPlaceCopy
// with the original and a line mode. The holders let go after the constructor has succeeded, so an
// exception from a later operand copy or from the constructor still frees the operands already
// made. Moving a release() ahead of the construction would lose that protection. Settings such as
// field, upper and trimSide are passed on as they are.
SQLVTSCValueExpr *SQLVTSCBinaryOperator::Copy() {
    Part l = SQLVTSCCopyOf(left), r = SQLVTSCCopyOf(right);
    // create() decides which operator node is built, so this body names no concrete class and can
    // serve the operators that share it.
    SQLVTSCBinaryOperator *copy = create(l.get(), r.get());
    l.release(), r.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_LINE_0);
}

SQLVTSCValueExpr *SQLVTSCExtract::Copy() {
    Part value = SQLVTSCCopyOf(argument(0));
    auto *copy = new SQLVTSCExtract(field, value.get());
    value.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_LINE_0);
}

SQLVTSCValueExpr *SQLVTSCConvertTZ::Copy() {
    Part value = SQLVTSCCopyOf(argument(0)), from = SQLVTSCCopyOf(argument(1)), to = SQLVTSCCopyOf(argument(2));
    auto *copy = new SQLVTSCConvertTZ(value.get(), from.get(), to.get());
    value.release(), from.release(), to.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_LINE_0);
}

SQLVTSCValueExpr *SQLVTSCFold::Copy() {
    Part value = SQLVTSCCopyOf(argument(0));
    auto *copy = new SQLVTSCFold(upper, value.get());
    value.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_LINE_0);
}

SQLVTSCValueExpr *SQLVTSCSubstr::Copy() {
    Part s = SQLVTSCCopyOf(string), b = SQLVTSCCopyOf(start), n = SQLVTSCCopyOf(length);
    auto *copy = new SQLVTSCSubstr(s.get(), b.get(), n.get());
    s.release(), b.release(), n.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_LINE_0);
}

SQLVTSCValueExpr *SQLVTSCMLFunction::Copy() {
    Part lang = SQLVTSCCopyOf(language), value = SQLVTSCCopyOf(column);
    SQLVTSCMLFunction *copy;
    // The default branch takes whatever kind is not named above it, so a newly added kind would be
    // copied as a SQLVTSCMLCheckInLang until it gets its own case.
    switch (kind) {
        case OneLang:
            copy = new SQLVTSCMLOneLang(lang.get(), value.get());
            break;
        case LangOf:
            copy = new SQLVTSCMLLangOf(lang.get(), value.get());
            break;
        default:
            copy = new SQLVTSCMLCheckInLang(lang.get(), value.get());
            break;
    }
    lang.release(), value.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_LINE_0);
}

SQLVTSCValueExpr *SQLVTSCCast::Copy() {
    Part op = SQLVTSCCopyOf(operand);
    auto *copy = new SQLVTSCCast(op.get(), target.type, target.length, target.fixed);
    op.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCIndexing::Copy() {
    Part a = SQLVTSCCopyOf(array), i = SQLVTSCCopyOf(index);
    auto *copy = new SQLVTSCIndexing(a.get(), i.get());
    a.release(), i.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCSubstrOrIndexing::Copy() {
    Part s = SQLVTSCCopyOf(subject), n = SQLVTSCCopyOf(second);
    // The copy stays undecided between substring and element access; isElement() settles that when
    // CreateRS builds the run-time form.
    auto *copy = new SQLVTSCSubstrOrIndexing(s.get(), n.get());
    s.release(), n.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCTrim::Copy() {
    Part c = SQLVTSCCopyOf(character), v = SQLVTSCCopyOf(source);
    auto *copy = new SQLVTSCTrim(trimSide, c.get(), v.get());
    c.release(), v.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}

SQLVTSCValueExpr *SQLVTSCReinterpretCast::Copy() {
    Part op = SQLVTSCCopyOf(operand);
    auto *copy = new SQLVTSCReinterpretCast(op.get(), target);
    op.release();
    return SQLVTSCPlaceCopy(copy, *this, SQLVTSC_COPY_KEEP_LINE);
}
