// How the run-time value expressions write themselves into a driver's plan: their token,
// their own items, then their operands in a fixed order; an absent optional operand is
// SQLNWTNull. A column of a query outside the plan travels as a parameter.
#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLString.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCPTFunc.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/RowSource/SC/SQLRSSCTrim.h"
#include "sql/RowSource/SQLRSNetFetchParams.h"
#include "sql/RowSource/SQLRowSource.h"

namespace {
// Serialises expression trees by recursion, each node appending itself to one shared token string
// and then calling its operands. Lists are preceded by their number of entries, so the nesting can
// be read back without end marks, and a reader must take the items in exactly the order written
// here. The level passed down counts how many scalar subqueries have been entered; column
// references use it to tell columns inside the plan from those outside. The fetch parameters
// travel along unchanged and collect the outside columns.
void writeOptional(SQLTokenString *target, SQLRSSCValueExpr *e, int level, SQLRSNetFetchParams *outer) {
    if (e)
        e->createTokenString(target, level, outer);
    else
        target->AppendToken(SQLNWTNull);
}

// Used for real parameters and for columns from outside the plan alike, so both arrive in the same
// layout: id, type, length, depth.
void writeParameter(SQLTokenString *target, unsigned id, SQLType type, unsigned length, int depth) {
    target->AppendToken(SQLNWTVEParameterRef);
    target->AppendBs4(static_cast<int>(id));
    SQLAppendPlanType(target, type);
    target->AppendBs4(static_cast<int>(length));
    target->AppendBs4(depth);
}

// The switch has no default, so a value outside the three specifications falls through to the
// abort instead of producing a wrong token.
SQLNWToken trimToken(SQLTrimSpec spec) {
    switch (spec) {
        case SQL_TRIM_LEADING:
            return SQLNWTTrimLeading;
        case SQL_TRIM_TRAILING:
            return SQLNWTTrimTrailing;
        case SQL_TRIM_BOTH:
            return SQLNWTTrimBoth;
    }
    SQL_ABORT("Unexpected trim specification %d", static_cast<int>(spec));
}
}  // namespace

// Text is written by its bytes and length whatever its content; the choice between literal and
// bound value is made only in the native form.
void SQLRSSCStringConst::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    target->AppendToken(SQLNWTVEStringConst);
    SQLAppendPlanMemory(target, result.Bytes(), result.Length(), "string constant");
}

void SQLRSSCRawConst::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    target->AppendToken(SQLNWTVERawConst);
    SQLAppendPlanMemory(target, result.Bytes(), result.Length(), "raw constant");
}

void SQLRSSCIntegerConst::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    target->AppendToken(SQLNWTVEIntegerConst);
    target->AppendBs4(result.value.i);
}

void SQLRSSCRealConst::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    target->AppendToken(SQLNWTVERealConst);
    // An integer held in the constant is converted first, so the item is a double in both cases: 5
    // goes out as 5.0.
    target->AppendDouble(result.type == JSQL_INTEGER ? static_cast<double>(result.value.i) : result.value.r);
}

void SQLRSSCDateConst::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    target->AppendToken(SQLNWTVEDateConst);
    target->AppendBs4(result.value.i);
}

void SQLRSSCTimestampConst::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    target->AppendToken(SQLNWTVETimeStampConst);
    // A timestamp is stored in the 64-bit member, unlike a date, which uses the integer one.
    target->AppendBs8(result.value.l);
}

void SQLRSSCColumnRef::createTokenString(SQLTokenString *target, int planLevel, SQLRSNetFetchParams *outer) {
    // The sum tells where the column lives. Inside one subquery, plan level 1 and level -1 give 0,
    // which is still in the plan; at plan level 0 the same reference gives -1 and lies outside.
    // The level is written in its relative form, not as the sum.
    if (planLevel + level >= 0) {
        target->AppendToken(SQLNWTVEColRef);
        SQLAppendPlanBs2(target, level, "column reference level");
        SQLAppendPlanBs2(target, columnId, "column number");
        return;
    }
    // Checked before the parameter is made, so that a refused type leaves none behind.
    SQLRequirePlanType(descriptor.type);
    // The sum is negative here and names the enclosing query, -1 being the nearest. The fetch
    // parameters are dereferenced, so they must be present whenever a plan can refer to outside
    // columns.
    const SQLParameter *p = outer->AddOuterCref(planLevel + level, columnId);
    writeParameter(target, p->GetId(), descriptor.type, descriptor.length, descriptor.depth);
}

void SQLRSSCParameterRef::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    writeParameter(target, parameter->GetId(), parameter->GetType(), parameter->GetLength(), parameter->GetDimension());
}

// Common body of the two-operand string operators here. Left goes before right, and swapping them
// would change the meaning of both concatenation and indexing.
void SQLRSSCDyadic::writeOperands(SQLTokenString *target, SQLNWToken token, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(token);
    left->createTokenString(target, level, outer);
    right->createTokenString(target, level, outer);
}

void SQLRSSCConcatenate::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    writeOperands(target, SQLNWTVEConcatenate, level, outer);
}

void SQLRSSCIndexing::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    writeOperands(target, SQLNWTVEIndexing, level, outer);
}

void SQLRSSCSubstr::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTVESubstr);
    source->createTokenString(target, level, outer);
    start->createTokenString(target, level, outer);
    // Only the length may be absent; source and start are called without a test and must exist.
    writeOptional(target, length.Get(), level, outer);
}

void SQLRSSCTrim::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTVETrim);
    target->AppendToken(trimToken(spec));
    // The trim character comes before the source, and its place is filled even when no character
    // was given, so the source is always the second operand.
    writeOptional(target, character.Get(), level, outer);
    source->createTokenString(target, level, outer);
}

// The token string is called plan here because target is this class's own member, the type to cast
// to.
void SQLRSSCReinterpretCast::createTokenString(SQLTokenString *plan, int level, SQLRSNetFetchParams *outer) {
    plan->AppendToken(SQLNWTVEReinterpretCast);
    SQLAppendPlanType(plan, target);
    operand->createTokenString(plan, level, outer);
}

void SQLRSSCScalarSubquery::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTVEScalarSubquery);
    // Columns of the subquery have level 0 there, and level -1 means the query around it. Raising
    // the level by one keeps such a reference inside the plan: 0 + 1 - 1 gives 0.
    subquery->createTokenString(target, level + 1, outer);
}

void SQLRSSCSimpleCase::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTVESimpleCase);
    operand->createTokenString(target, level, outer);
    // The count must precede the pairs, since nothing marks the end of the list and the else value
    // follows directly.
    target->AppendBs4(clauses->NrElements());
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        clauses->GetCurrent()->whenValue->createTokenString(target, level, outer);
        // A clause without a result value still writes its null token, so each clause gives
        // exactly two entries.
        writeOptional(target, clauses->GetCurrent()->then, level, outer);
    }
    writeOptional(target, elseExpr, level, outer);
}

// Same layout as the simple case, but without a compared operand, and with a condition in place of
// each compared value.
void SQLRSSCSearchedCase::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTVESearchedCase);
    target->AppendBs4(clauses->NrElements());
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        clauses->GetCurrent()->whenCondition->createTokenString(target, level, outer);
        writeOptional(target, clauses->GetCurrent()->then, level, outer);
    }
    writeOptional(target, elseExpr, level, outer);
}

// The values are required here and are called without a null test, unlike the then parts of the
// case expressions.
void SQLRSSCCoalesce::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTVECoalesce);
    target->AppendBs4(clauses->NrElements());
    for (Bool more = clauses->First(); more; more = clauses->Next())
        clauses->GetCurrent()->then->createTokenString(target, level, outer);
}

void SQLRSSCTextContent::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    // Only a fixed company number runs in a driver (OperatesOnThisDBInstance refuses the others).
    if (compnrExpr) throw SQLExUnsupported(SQLString("text_content of a column's company cannot be sent to a driver"));
    // Written only after the check above, so a refused expression leaves no token in the plan.
    target->AppendToken(SQLNWTVETextContent);
    number->createTokenString(target, level, outer);
    language->createTokenString(target, level, outer);
    target->AppendBs4(compnr);
}

void SQLRSSCPTFunc::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTVEPTFunc);
    // The length includes the terminating zero: a name of 4 characters is written as 5 bytes.
    SQLAppendPlanMemory(target, name.c_str(), name.size() + 1, "function name");
    target->AppendBs4(arguments->NrElements());
    for (Bool more = arguments->First(); more; more = arguments->Next())
        arguments->GetCurrent()->createTokenString(target, level, outer);
}

// The common layout of function calls: the token supplied by the class, its own items, then the
// argument count and the arguments. A class with extra data overrides writeOwnItems, and its items
// must stay in front of the count.
void SQLRSSCFunction::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(static_cast<SQLNWToken>(GetNetworkToken()));
    writeOwnItems(target);
    SQLAppendPlanCount(target, arguments.NrElements(), "function argument list");
    for (int i = 0; i < arguments.NrElements(); ++i) arguments[i]->createTokenString(target, level, outer);
}

// Writes the target type's parts between the token and the argument count. The parameter is called
// plan because target is the member being written.
void SQLRSSCCast::writeOwnItems(SQLTokenString *plan) {
    SQLAppendPlanType(plan, target.type);
    plan->AppendBs4(target.length);
    plan->AppendBool(target.fixed);
}

void SQLRSSCExtract::writeOwnItems(SQLTokenString *target) { target->AppendDateTimeField(field); }

void SQLRSSCMLFunction::writeOwnItems(SQLTokenString *target) { target->AppendBs4(language); }
