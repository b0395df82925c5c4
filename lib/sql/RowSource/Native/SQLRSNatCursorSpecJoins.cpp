// Joins and unions of two cursor specifications, and the constant left outer join.
#include "sql/Common/SQLDatabase.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/Type/SQLTruthValueLogic.h"

namespace {

// "1=1": one integer constant on both sides.
RefPtr<SQLRSNatSearchCond> alwaysTrue() {
    auto *comparison = new SQLRSNatComparison(SQL_COMP_EQ);
    RefPtr<SQLRSNatValueExpr> one(new SQLRSNatIntConst(1));
    comparison->left.Append(one);
    comparison->right.Append(one);
    return RefPtr<SQLRSNatSearchCond>(comparison);
}

// Builds the column description of a union from its two arms. The left type stands unless the
// right one is wider: INTEGER with REAL gives REAL, while REAL with INTEGER already is REAL.
// Length and variance take the larger value, so lengths 10 and 20 give 20, because the result must
// hold values from both arms.
SQLColumnDescriptor unitedDescriptor(const SQLColumnDescriptor &l, const SQLColumnDescriptor &r) {
    SQLType type = l.type;
    if (l.type == JSQL_INTEGER && r.type == JSQL_REAL) type = JSQL_REAL;
    if (l.type == JSQL_STRING && r.type == JSQL_ML_STRING) type = JSQL_ML_STRING;
    return SQLColumnDescriptor("", type, l.length > r.length ? l.length : r.length, l.mb || r.mb,
                               l.variance > r.variance ? l.variance : r.variance, TVOr(l.nullable, r.nullable),
                               l.depth);
}

Bool anySplitColumn(SQLRSNatSelectList &list) {
    for (Bool more = list.First(); more; more = list.Next())
        if (list.GetCurrent()->IsSplitOrCompressedColRef()) return true;
    return false;
}

}  // namespace

// Reduces one operand to a single table, as a join node has one table per side. Without a table
// list the query is wrapped; several tables are first folded into one cross join. A table list
// that exists must hold at least one table, since the first is read without a check.
RefPtr<SQLRSNatTable> SQLRSNatCursorSpec::joinSide(SQLRSNatSelectList &list, int first, int count, int descriptorBase) {
    if (!tables) return wrapQuery(list, first, count, descriptorBase);
    if (tables->NrElements() > 1) CreateCrossJoin();
    tables->First();
    return tables->GetCurrent();
}

// Leaves the specification in table form: one table in the list and no query. The by-value
// parameter keeps the new node alive while the old list is emptied, even if that node refers to
// tables from the list.
void SQLRSNatCursorSpec::becomeTable(RefPtr<SQLRSNatTable> table) {
    if (tables)
        tables->Empty();
    else
        tables = new SQLRSNatTableList;
    query = RefPtr<SQLRSNatQuery>();
    tables->Append(table);
}

// Joins the other specification into this one and moves its columns behind this one's. A false
// result means that the join can't be expressed natively. The refusals that can be foreseen come
// first, before either select list is touched.
Bool SQLRSNatCursorSpec::CreateJoin(SQLJoinType type, SQLRSNatCursorSpec *other, SQLRSSCSearchCond *condition,
                                    SQLColumnRef2NatValueExprMap *map) {
    if (type == SQL_FULL_OUTER_JOIN && !SQLDatabase::Instance().SupportsFullOuterJoin()) return false;
    const int leftCount = select.NrElements();
    const int rightCount = other->select.NrElements();
    try {
        // Generated names are needed just for a side that has no table list, since that side will
        // be wrapped as a derived table.
        if (!tables) SQLRSNatCheckGeneratedNames(leftCount);
        if (!other->tables) SQLRSNatCheckGeneratedNames(rightCount);
        if (condition) SQLRSNatCheckMapRoom(map);
    } catch (const SQLExUnsupported &) {
        return false;
    }
    // One list covers both sides, so right column i sits at leftCount + i: with 3 left and 2 right
    // columns, the right ones are at 3 and 4. The condition addresses columns by these combined
    // positions.
    SQLRSNatSelectList working;
    working.Splice(select);
    working.Splice(other->select);
    for (int i = 0; i < other->columns.NrElements(); ++i) columns.Insert(other->columns[i]);
    // An unconditional inner join of two table lists needs no join node. The merged list prints
    // separated by commas in FROM, which is already the cross product.
    if (tables && other->tables && type == SQL_INNER_JOIN && !condition) {
        tables->Splice(*other->tables);
    } else {
        try {
            RefPtr<SQLRSNatTable> leftSide = joinSide(working, 0, leftCount, 0);
            RefPtr<SQLRSNatTable> rightSide = other->joinSide(working, leftCount, rightCount, 0);
            // The right side's generated names count from 0, its descriptors lie after L.
            RefPtr<SQLRSNatSearchCond> joinCondition;
            // Translated after both joinSide calls, because they receive the working list and may
            // change what its items refer to. The map level lasts just for this block, so the map
            // is back at its former depth afterwards.
            if (condition) {
                SQLRSNatMapLevel level(map, working);
                joinCondition = condition->createNatSearchCond(level.Map(), nullptr);
            } else {
                // An outer join needs an ON clause even when there is no condition, and the
                // printer writes a plain outer join without ON where cross joins are supported.
                joinCondition = alwaysTrue();
            }
            RefPtr<SQLRSNatTable> joined(new SQLRSNatJoinedTable(type, leftSide, rightSide, joinCondition));
            // The joined node holds its own reference to the right table, so the emptied operand
            // can give up its list here.
            if (other->tables) {
                delete other->tables;
                other->tables = nullptr;
            }
            becomeTable(joined);
        } catch (const SQLExUnsupported &) {
            columns.Shrink(leftCount);
            return false;
        }
    }
    select.Splice(working);
    // Unmatched rows are padded with nulls, so the columns of the padded side become nullable.
    // With 3 left and 2 right columns, LEFT marks 3 and 4, RIGHT marks 0 to 2, and FULL marks all
    // five.
    if (type == SQL_LEFT_OUTER_JOIN || type == SQL_FULL_OUTER_JOIN)
        for (int i = leftCount; i < columns.NrElements(); ++i) columns[i].nullable = TV_TRUE;
    if (type == SQL_RIGHT_OUTER_JOIN || type == SQL_FULL_OUTER_JOIN)
        for (int i = 0; i < leftCount; ++i) columns[i].nullable = TV_TRUE;
    return true;
}

// Folds the list from the left: tables a, b, c become (a x b) x c, in joins without a condition.
// With fewer than two tables nothing changes.
void SQLRSNatCursorSpec::CreateCrossJoin() {
    if (!tables || tables->NrElements() < 2) return;
    tables->First();
    RefPtr<SQLRSNatTable> accumulated = tables->GetCurrent();
    while (tables->Next())
        accumulated = RefPtr<SQLRSNatTable>(
            new SQLRSNatJoinedTable(SQL_INNER_JOIN, accumulated, tables->GetCurrent(), RefPtr<SQLRSNatSearchCond>()));
    tables->Empty();
    tables->Append(accumulated);
}

// Puts the database's single-row table on the left of an outer join with this specification, so at
// least one row comes back: if nothing meets the condition, it is one row of nulls. The condition
// must be given. Unlike in CreateJoin, SQLExUnsupported passes through to the caller.
Bool SQLRSNatCursorSpec::CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition, SQLColumnRef2NatValueExprMap *map) {
    if (!tables) SQLRSNatCheckGeneratedNames(select.NrElements());
    SQLRSNatCheckMapRoom(map);
    RefPtr<SQLRSNatTable> single(
        new SQLRSNatTableName(SQLDatabase::Instance().GetSingleRowTableName(), SQLSchemaPtr(), nullptr));
    RefPtr<SQLRSNatTable> side = joinSide(select, 0, select.NrElements(), 0);
    RefPtr<SQLRSNatSearchCond> joinCondition;
    {
        SQLRSNatMapLevel level(map, select);
        joinCondition = condition->createNatSearchCond(level.Map(), nullptr);
    }
    becomeTable(RefPtr<SQLRSNatTable>(new SQLRSNatJoinedTable(SQL_LEFT_OUTER_JOIN, single, side, joinCondition)));
    return true;
}

// Unites two specifications column by column, with this one as the left arm. The type checks run
// before either side is converted, so a refusal there leaves both as they were.
Bool SQLRSNatCursorSpec::CreateUnion(Bool all, SQLRSNatCursorSpec *other) {
    const SQLDatabase &database = SQLDatabase::Instance();
    const int count = columns.NrElements();
    if (count != other->columns.NrElements()) return false;
    Bool nativeTest = false;
    for (int i = 0; i < count; ++i) {
        const SQLColumnDescriptor &l = columns[i];
        const SQLColumnDescriptor &r = other->columns[i];
        if (l.type == JSQL_RAW) {
            if (l.length != r.length && !database.SupportsZeroPaddingRawsForUnion()) return false;
        } else if ((l.type == JSQL_ML_STRING || r.type == JSQL_ML_STRING) && l.type != r.type) {
            return false;
        } else if (l.type == JSQL_STRING) {
            if (l.mb != r.mb) return false;
            if (l.mb) nativeTest = true;
        }
        if (l.depth > 1) nativeTest = true;
    }
    // Neither fact refuses the union alone: it takes a multi-byte string or a depth above 1,
    // together with a split or compressed reference in either arm.
    if (nativeTest && (anySplitColumn(select) || anySplitColumn(other->select))) return false;
    // A union on the right is wrapped first: A UNION (B UNION ALL C) printed flat would
    // read as (A UNION B) UNION ALL C.
    const Bool nestedUnion = !other->tables && other->query->IsQueryExpr();
    if (nestedUnion && !database.SupportsDerivedTables()) return false;
    try {
        if (nestedUnion) other->CreateQuerySpec();
        if (other->tables) other->CreateQuerySpec();
        // Both arms must be in query form now, because the union node is built from the two query
        // pointers. A left arm that is itself a union can stay flat, since unions read from left
        // to right.
        if (tables) CreateQuerySpec();
    } catch (const SQLExUnsupported &) {
        return false;
    }
    query = RefPtr<SQLRSNatQuery>(new SQLRSNatQueryExpr(all ? 1 : 0, query, other->query));
    for (int i = 0; i < count; ++i) {
        SQLColumnDescriptor united = unitedDescriptor(columns[i], other->columns[i]);
        columns[i] = united;
    }
    return true;
}
