// Structural equality of value expressions, kind by kind; the range predicates and the group
// node use it to recognise one expression written twice.
#include <cstring>

#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

// Compares two expression trees by double dispatch and recursion. SQLVTSCIsSameOperand settles
// identical and null pointers, then calls IsSameValueExpr2, which an expression class answers by
// calling back the method for its own kind on the other operand. That method therefore receives an
// argument of a known class and can read its fields directly. It compares its own attributes and
// hands its operands back to SQLVTSCIsSameOperand. Two null operands are equal; a null and a
// non-null one are not.
Bool SQLVTSCIsSameOperand(const SQLVTSCValueExpr *a, const SQLVTSCValueExpr *b) {
    if (a == b) return true;
    return a && b && a->IsSameValueExpr2(b);
}

namespace {
// Lengths are compared first, so memcmp never reads past the shorter buffer. Zero bytes inside the
// data count like others.
Bool sameBytes(const void *a, unsigned n, const void *b, unsigned m) { return n == m && std::memcmp(a, b, n) == 0; }
}  // namespace

Bool SQLVTSCBinaryOperator::sameOperands(const SQLVTSCBinaryOperator *other) const {
    // Operands are matched by position, so a + b and b + a differ. The operator itself is not
    // compared here.
    return SQLVTSCIsSameOperand(left, other->left) && SQLVTSCIsSameOperand(right, other->right);
}

Bool SQLVTSCFunction::IsSameFunction(const SQLVTSCFunction *other) const {
    // The equal argument count checked here is what lets the loop index both argument arrays with
    // one i.
    if (std::strcmp(GetName(), other->GetName()) != 0 || NrArguments() != other->NrArguments()) return false;
    for (int i = 0; i < NrArguments(); ++i)
        if (!SQLVTSCIsSameOperand(arguments[i], other->arguments[i])) return false;
    return true;
}

// Equal names make other an EXTRACT too.
Bool SQLVTSCExtract::IsSameFunction(const SQLVTSCFunction *other) const {
    // The base comparison must stay first, since the cast relies on the names having matched.
    return SQLVTSCFunction::IsSameFunction(other) && static_cast<const SQLVTSCExtract *>(other)->field == field;
}

Bool SQLVTSCSubstr::IsSameSubstr(const SQLVTSCSubstr *other) const {
    // An omitted length is null and equals only another omitted one: a substring from 2 differs
    // from a substring from 2 for 3.
    return SQLVTSCIsSameOperand(string, other->string) && SQLVTSCIsSameOperand(start, other->start) &&
           SQLVTSCIsSameOperand(length, other->length);
}

Bool SQLVTSCIndexing::IsSameIndexing(const SQLVTSCIndexing *other) const {
    return SQLVTSCIsSameOperand(array, other->array) && SQLVTSCIsSameOperand(index, other->index);
}

Bool SQLVTSCSubstrOrIndexing::IsSameSubstrOrIndexing(const SQLVTSCSubstrOrIndexing *other) const {
    return SQLVTSCIsSameOperand(subject, other->subject) && SQLVTSCIsSameOperand(second, other->second);
}

Bool SQLVTSCTrim::IsSameTrim(const SQLVTSCTrim *other) const {
    // A trim without a character differs from one that spells a character out, whatever that
    // character is.
    return trimSide == other->trimSide && SQLVTSCIsSameOperand(source, other->source) &&
           SQLVTSCIsSameOperand(character, other->character);
}

Bool SQLVTSCCast::IsSameCast(const SQLVTSCCast *other) const {
    // The whole target counts: casts of one operand to the same type with lengths 10 and 20 are
    // different.
    return target.type == other->target.type && target.length == other->target.length &&
           target.fixed == other->target.fixed && SQLVTSCIsSameOperand(operand, other->operand);
}

Bool SQLVTSCReinterpretCast::IsSameReinterpretCast(const SQLVTSCReinterpretCast *other) const {
    return target == other->target && SQLVTSCIsSameOperand(operand, other->operand);
}

Bool SQLVTSCMLFunction::IsSameMLFunction(const SQLVTSCMLFunction *other) const {
    // The three functions share this class, so only kind tells them apart.
    return kind == other->kind && SQLVTSCIsSameOperand(column, other->column) &&
           SQLVTSCIsSameOperand(language, other->language);
}

Bool SQLVTSCColumnRef::IsSameColumnRef(const SQLVTSCColumnRef *other) const {
    // The level is needed as well: column 2 of this query is not column 2 of an enclosing one.
    return level == other->level && column == other->column;
}

Bool SQLVTSCParameterRef::IsSameParameterRef(const SQLVTSCParameterRef *other) const {
    // Goes by the parameter's id; two parameters that happen to hold the same value stay
    // different.
    return parameter->GetId() == other->parameter->GetId();
}

Bool SQLVTSCIdentifier::IsSameIdentifier(const SQLVTSCIdentifier *other) const {
    return std::strcmp(text, other->text) == 0;
}

Bool SQLVTSCStringConst::IsSameStringConst(const SQLVTSCStringConst *other) const {
    // Trailing blanks count, because the lengths 2 and 3 of 'ab' and 'ab ' already differ.
    return sameBytes(text, length, other->text, other->length);
}

Bool SQLVTSCRawConst::IsSameRawConst(const SQLVTSCRawConst *other) const {
    return sameBytes(bytes, length, other->bytes, other->length);
}

Bool SQLVTSCDateConst::IsSameDateConst(const SQLVTSCDateConst *other) const { return day == other->day; }

Bool SQLVTSCTimestampConst::IsSameTimestampConst(const SQLVTSCTimestampConst *other) const {
    return seconds == other->seconds;
}

Bool SQLVTSCIntegerConst::IsSameIntegerConst(const SQLVTSCIntegerConst *other) const { return value == other->value; }

Bool SQLVTSCRealConst::IsSameRealConst(const SQLVTSCRealConst *other) const { return value == other->value; }
