// Element-wise three-valued logic over sets of truth values.
#include "sql/Visitors/SQLTruthValueSet.h"

#include "sql/Type/SQLTruthValueLogic.h"

namespace {
// Sets are combined member by member: each pair of possible operand values goes through the scalar
// operation, and equal outcomes fall together. The operands are treated as independent, so the
// result may hold values that two linked conditions could not produce together.
constexpr SQLTruthValue kValues[] = {TV_FALSE, TV_TRUE, TV_UNKNOWN};

// {TRUE, UNKNOWN} And {FALSE, UNKNOWN} gives FALSE, UNKNOWN, FALSE, UNKNOWN, which is the set
// {FALSE, UNKNOWN}. If either operand is empty, so is the result.
template <class Op>
SQLTruthValueSet combine(const SQLTruthValueSet &a, const SQLTruthValueSet &b, Op op) {
    SQLTruthValueSet result;
    for (SQLTruthValue x : kValues)
        if (a.Contains(x))
            for (SQLTruthValue y : kValues)
                if (b.Contains(y)) result.Insert(op(x, y));
    return result;
}
}  // namespace

SQLTruthValueSet SQLTruthValueSet::And(SQLTruthValueSet other) const { return combine(*this, other, TVAnd); }

SQLTruthValueSet SQLTruthValueSet::Or(SQLTruthValueSet other) const { return combine(*this, other, TVOr); }

SQLTruthValueSet SQLTruthValueSet::Not() const {
    SQLTruthValueSet result;
    for (SQLTruthValue x : kValues)
        if (Contains(x)) result.Insert(TVNot(x));
    return result;
}
