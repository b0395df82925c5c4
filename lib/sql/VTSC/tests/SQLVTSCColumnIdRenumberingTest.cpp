// Column renumbering reaches every column reference of the level inside an expression; the
// first mapping step that covers a column applies.
#include <gtest/gtest.h>

#include <memory>

#include "sql/VTSC/SQLColumnIdMapping.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

namespace {
// Runs column references through a list of renumbering steps and reads the new numbers back. A
// step holds the first and last column it covers and the amount to add: column 3 falls under {2,
// 3, 20} and becomes 23, column 4 falls under {2, 9, 100} and becomes 104. One test varies level
// and column on a lone reference, the other hides references at different depths of a row.
void steps(SQLColumnIdMappingList *m) {
    m->Append({0, 1, 10});
    m->Append({2, 3, 20});
    m->Append({2, 9, 100});  // shadowed by the step before for 2 and 3
}

SQLColumnDescriptor kText("s", JSQL_STRING, TV_TRUE, 1);

SQLVTSCColumnRef *column(int level, int number) { return new SQLVTSCColumnRef(level, number, &kText); }

// Two cases stay unchanged: column 10 is covered by no step, and the reference at level -1 is not
// at level 0, which is being mapped.
TEST(SQLVTSCColumnIdRenumbering, FirstCoveringStepOfTheLevel) {
    const struct {
        int level;
        int column;
        int renumbered;
    } cases[] = {{0, 0, 10}, {0, 1, 11}, {0, 2, 22}, {0, 3, 23}, {0, 4, 104}, {0, 9, 109}, {0, 10, 10}, {-1, 2, 2}};
    for (const auto &c : cases) {
        SQLColumnIdMappingList mappings;
        steps(&mappings);
        std::unique_ptr<SQLVTSCColumnRef> ref(column(c.level, c.column));
        ref->MapColumnIds(0, &mappings);
        EXPECT_EQ(ref->GetColumn(), c.renumbered) << c.level << "." << c.column;
    }
}

TEST(SQLVTSCColumnIdRenumbering, ReachesTheReferencesInsideEveryKind) {
    SQLVTSCColumnRef *refs[12];
    // The row owns these nodes once built; the pointers are kept to read them after mapping, so
    // renumbering has to happen in place. A reference that was missed would keep 0 or 1 instead of
    // 10 or 11.
    for (int i = 0; i < 12; ++i) refs[i] = column(0, i % 2);
    SQLVTSCGenericRowValueConstr row;
    row.Append(new SQLVTSCAdd(refs[0], new SQLVTSCTrim(SQL_TRIM_BOTH, refs[1], refs[2])));
    row.Append(new SQLVTSCSubstr(refs[3], refs[4], refs[5]));
    row.Append(new SQLVTSCIndexing(refs[6], new SQLVTSCSubstrOrIndexing(refs[7], new SQLVTSCIntegerConst(1))));
    row.Append(new SQLVTSCCast(new SQLVTSCFold(true, refs[8]), JSQL_STRING, 0, false));
    row.Append(new SQLVTSCReinterpretCast(new SQLVTSCConvertTZ(refs[9], refs[10], refs[11]), JSQL_DATE));
    SQLColumnIdMappingList mappings;
    steps(&mappings);
    row.MapColumnIds(0, &mappings);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(refs[i]->GetColumn(), 10 + i % 2) << i;
}
}  // namespace
