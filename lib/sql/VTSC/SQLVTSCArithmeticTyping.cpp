// Type inference of the two-operand operators through their derived and cast rules.
#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCOperatorTypeRules.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

namespace {

// Types the two-operand operators from rule tables looked up by class name. GetPossibleTypes
// offers the result of each derived rule that both operands can meet, while Cast starts from a
// wanted result type, finds the cast rule that yields it and pushes that rule's operand types down
// the tree. A class name without a table aborts instead of raising a syntax error.
const SQLVTSCOperatorRules &RulesOf(const SQLVTSCBinaryOperator &op) {
    const SQLVTSCOperatorRules *rules = SQLVTSCFindOperatorRules(op.GetClassName());
    if (rules == nullptr) SQL_ABORT("No type rules for operator %s", op.GetClassName());
    return *rules;
}

Bool IsDateTimeType(SQLType type) {
    return type == JSQL_DATE || type == JSQL_TIMESTAMP || type == JSQL_INTERVAL_DAYS || type == JSQL_INTERVAL_SECONDS;
}

}  // namespace

const char *SQLVTSCBinaryOperator::GetOperatorSymbol() const { return RulesOf(*this).symbol; }

void SQLVTSCBinaryOperator::ValidateTypes() const {
    left->ValidateTypes();
    right->ValidateTypes();
}

// Depth 1 is a single value. A CASE whose results are all NULL reports -1, so it is refused as an
// operand too.
void SQLVTSCBinaryOperator::ValidateArrayUsage() const {
    left->ValidateArrayUsage();
    right->ValidateArrayUsage();
    if (left->GetArrayDepth() != 1 || right->GetArrayDepth() != 1)
        SQLVTSCThrowSyntax("42I50", "Invalid use of array value in expression", GetLineNumber());
}

void SQLVTSCBinaryOperator::GetPossibleTypes(SQLTypeSet *types) const {
    const SQLVTSCOperatorRules &rules = RulesOf(*this);
    SQLTypeSet l = left->GetPossibleTypeSet();
    SQLTypeSet r = right->GetPossibleTypeSet();
    for (int i = 0; i < rules.nrDerived; i++) {
        const SQLVTSCTypeRule &rule = rules.derived[i];
        if (l.Contains(rule.left) && r.Contains(rule.right)) types->Insert(rule.result);
    }
    if (types->IsEmpty())
        throw SQLExSyntaxError(
            "42T08", SQLString("Incorrect operand types for operator '") + SQLString(rules.symbol) + SQLString("'"),
            GetLineNumber());
}

SQLVTSCValueExpr *SQLVTSCBinaryOperator::Cast(SQLType type, Bool) {
    const SQLVTSCOperatorRules &rules = RulesOf(*this);
    SQLTypeSet l = left->GetPossibleTypeSet();
    SQLTypeSet r = right->GetPossibleTypeSet();
    const SQLVTSCTypeRule *match = nullptr;
    int matches = 0;
    // Counting stops at the second match: one match settles the operand types, two already mean
    // the choice is ambiguous.
    for (int i = 0; i < rules.nrCast && matches < 2; i++) {
        const SQLVTSCTypeRule &rule = rules.cast[i];
        if (rule.result == type && l.ContainsSubType(rule.left) && r.ContainsSubType(rule.right)) {
            if (matches == 0) match = &rule;
            matches++;
        }
    }
    if (matches == 1) {
        // Cast may hand back a different node, so its return value must replace the operand.
        left = left->Cast(match->left, true);
        right = right->Cast(match->right, true);
        return this;
    }
    // The inner call asks for JSQL_REAL, which is not a date-time type, so it cannot recurse
    // again.
    if (matches == 2 && IsDateTimeType(type)) {
        // Ambiguous operands (plain numbers): compute the number, read it as the date-time type.
        SQLVTSCValueExpr *number = Cast(JSQL_REAL, true);
        return new SQLVTSCReinterpretCast(number, type);
    }
    // Reached with no matching rule, or with two for a type that is not date-time.
    SQLString prefix = SQLString("Type conflict on operator '") + SQLString(rules.symbol) + SQLString("'. Type ");
    SQLVTSCThrowTypeExpected("42T18", prefix.GetString(), type, GetLineNumber());
}
