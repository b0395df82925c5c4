// Company-number set algebra, iteration and traces.
#include "sql/VTNode/SQLVTCompnrSet.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"

// Represents company sets as bit arrays with an optional bound parameter, and evaluates trees of
// set expressions into one such set. Evaluation runs bottom up: leaves yield a stored set, a
// table's current set or the company in a parameter, and the inner nodes combine them word by
// word. A parameter without a usable value stands for any company, but not for unrestricted. The
// counter here is shared by all set variables and gives each its trace number in order of
// creation.
int SQLVTCompnrSetVariable::_sSetNo = 0;

SQLVTCompnrSet SQLVTCompnrSet::Full() {
    SQLVTCompnrSet set;
    for (uint32_t &word : set.bits) word = ~0u;
    return set;
}

SQLVTCompnrSet SQLVTCompnrSet::AnyOf(SQLParameter *p) {
    SQLVTCompnrSet set = Full();
    // Bit 1000 is bit 8 of word 31, as 31 * 32 + 8 = 1000.
    set.bits[kUnrestrictedBit >> 5] &= ~(1u << (kUnrestrictedBit & 31));
    set.parameter = p;
    return set;
}

SQLVTCompnrSet SQLVTCompnrSet::Intersect(const SQLVTCompnrSet &a, const SQLVTCompnrSet &b) {
    SQLVTCompnrSet result;
    for (int i = 0; i < kWords; ++i) result.bits[i] = a.bits[i] & b.bits[i];
    // A set carries one parameter only: when both operands have one, the right operand's is
    // dropped.
    result.parameter = a.parameter ? a.parameter : b.parameter;
    return result;
}

SQLVTCompnrSet SQLVTCompnrSet::Union(const SQLVTCompnrSet &a, const SQLVTCompnrSet &b) {
    SQLVTCompnrSet result;
    for (int i = 0; i < kWords; ++i) result.bits[i] = a.bits[i] | b.bits[i];
    result.parameter = a.parameter ? a.parameter : b.parameter;
    return result;
}

Bool SQLVTCompnrSet::operator==(const SQLVTCompnrSet &other) const {
    for (int i = 0; i < kWords; ++i)
        if (bits[i] != other.bits[i]) return false;
    // Two sets without a parameter are equal, a bound and an unbound one are not. The test also
    // keeps GetId() from being called on null. The cursor plays no part in equality.
    if (!parameter || !other.parameter) return parameter == other.parameter;
    return parameter == other.parameter && parameter->GetId() == other.parameter->GetId();
}

Bool SQLVTCompnrSet::_next() {
    int n = cursor < 0 ? 0 : cursor + 1;
    while (n <= kMaxCompnr) {
        // The shift drops members below n. With members 3 and 40 and the cursor at 3, n is 4 and
        // the rest of word 0 is empty, so n jumps to 32; word 1 then has its lowest bit at 8,
        // which gives 40.
        const uint32_t word = bits[n >> 5] >> (n & 31);
        if (word == 0) {
            n = (n | 31) + 1;  // nothing more in this word
            continue;
        }
        // __builtin_ctz is undefined for 0, which the test above rules out.
        n += __builtin_ctz(word);
        break;
    }
    // The last word also holds bits 1000 to 1023, so the scan can land beyond the companies. The
    // cursor is then parked at 1000, and further calls keep returning false until ResetCursor().
    if (n > kMaxCompnr) {
        cursor = kMaxCompnr + 1;
        return false;
    }
    cursor = n;
    return true;
}

SQLVTCompnrSet SQLVTCompnrSet::Evaluate() const {
    SQLVTCompnrSet copy = *this;
    // The copy iterates from the start, whatever position this set's own cursor has.
    copy.cursor = -1;
    return copy;
}

void SQLVTCompnrSet::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "{";
    Bool firstRun = true;
    for (int n = 0; n <= kMaxCompnr; ++n) {
        if (!Contains(n)) continue;
        int last = n;
        while (last < kMaxCompnr && Contains(last + 1)) ++last;
        if (!firstRun) log << ",";
        firstRun = false;
        log << n;
        if (last > n) log << "-" << last;
        // Number last + 1 is known not to be a member, so the loop may step over it. For {1,2,3,7}
        // this writes "1-3", then "7".
        n = last;
    }
    log << "}";
    if (IsUnrestricted()) log << "*";
    if (parameter) log << "?" << parameter->GetId();
}

// Reads the table's set through the pointer at each call, so later changes to it are seen; the set
// must outlive this object.
SQLVTCompnrSet SQLVTCompnrSetVariable::Evaluate() const { return set->Evaluate(); }

void SQLVTCompnrSetVariable::Log() const {
    *SQLLogger::Instance() << setNo << ":";
    set->Log();
}

SQLVTCompnrSet SQLVTCompnrSetParameter::Evaluate() const {
    // An unset or null parameter gives any company, with no parameter bound to the result, unlike
    // the column reference below.
    if (!parameter->HasValue() || parameter->IsNull()) return SQLVTCompnrSet::AnyOf(nullptr);
    SQLVTCompnrSet set;
    const int value = parameter->GetInteger();
    // A number outside 0 to 999 leaves the set empty, and the test keeps Add() within the bit
    // array.
    if (value >= 0 && value <= SQLVTCompnrSet::kMaxCompnr) set.Add(value);
    return set;
}

void SQLVTCompnrSetParameter::Log() const { parameter->Log(); }

Bool SQLVTCompnrSetIntersection::ContainsCompnrSetColumnRef() const {
    return left->ContainsCompnrSetColumnRef() || right->ContainsCompnrSetColumnRef();
}

const SQLVTCompnrSetExpr *SQLVTCompnrSetIntersection::soleColumnRefOperand() const {
    const Bool l = left->ContainsCompnrSetColumnRef(), r = right->ContainsCompnrSetColumnRef();
    // With a reference on both sides there is no single answer, so the callers return null just as
    // for none.
    if (l == r) return nullptr;
    return l ? left.Get() : right.Get();
}

SQLParameter *SQLVTCompnrSetIntersection::GetParameterOfCompnrSetColumnRef() const {
    const SQLVTCompnrSetExpr *operand = soleColumnRefOperand();
    return operand ? operand->GetParameterOfCompnrSetColumnRef() : nullptr;
}

const SQLVTSCColumnRef *SQLVTCompnrSetIntersection::GetColumnRefOfCompnrSetColumnRef() const {
    const SQLVTCompnrSetExpr *operand = soleColumnRefOperand();
    return operand ? operand->GetColumnRefOfCompnrSetColumnRef() : nullptr;
}

SQLVTCompnrSet SQLVTCompnrSetColumnRef::Evaluate() const {
    if (parameter && parameter->HasValue() && !parameter->IsNull()) {
        SQLVTCompnrSet set;
        const int value = parameter->GetInteger();
        if (value >= 0 && value <= SQLVTCompnrSet::kMaxCompnr) set.Add(value);
        return set;
    }
    // The set stays bound to the parameter, if there is one, so that an enclosing intersection or
    // union can carry it upwards.
    return SQLVTCompnrSet::AnyOf(parameter);
}

void SQLVTCompnrSetColumnRef::Log() const {
    *SQLLogger::Instance() << "Join";
    if (parameter)
        parameter->Log();
    else
        columnRef->Log();
}

SQLVTCompnrSet SQLVTCompnrSetIntersection::Evaluate() const {
    return SQLVTCompnrSet::Intersect(left->Evaluate(), right->Evaluate());
}

void SQLVTCompnrSetIntersection::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "(";
    left->Log();
    log << " AND ";
    right->Log();
    log << ")";
}

// Only the presence of a reference is reported; the parameter and column getters are not
// overridden for a union and return null.
Bool SQLVTCompnrSetUnion::ContainsCompnrSetColumnRef() const {
    return left->ContainsCompnrSetColumnRef() || right->ContainsCompnrSetColumnRef();
}

// One unrestricted operand makes the union unrestricted, whereas an intersection needs both.
SQLVTCompnrSet SQLVTCompnrSetUnion::Evaluate() const {
    return SQLVTCompnrSet::Union(left->Evaluate(), right->Evaluate());
}

void SQLVTCompnrSetUnion::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "(";
    left->Log();
    log << " OR ";
    right->Log();
    log << ")";
}
