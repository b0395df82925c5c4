// What the optimiser folds into a network fetch. Each accepted operation writes its items
// into a scratch token string and puts them in front of the plan (joins and unions also
// append the other fetch's plan), so the plan always reads root first. What does not run
// on this fetch's database, or names a type no plan carries, stays in the engine.
#include <memory>
#include <vector>

#include "sql/Common/SQLHints.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSGroupSpec.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"

namespace {
// Folds filters, sorts, groupings, projections, joins and unions into the fetch's token plan. A
// push typically checks that the expression runs on this database, writes it to a scratch string,
// prepends that to the plan and collects the parameters before it deletes the node. A refused push
// leaves the plan and the columns as they were and cuts the outer references back to their earlier
// count. Pushes that change the columns also rebuild the descriptors and their number, because the
// next push addresses columns by their new positions.
SQLColumnDescriptor unnamed(const SQLColumnDescriptor &d, SQLTruthValue nullable) {
    return SQLColumnDescriptor("", d.type, d.length, d.mb, d.variance, nullable, d.depth);
}

SQLColumnDescriptor plain(SQLType type, SQLTruthValue nullable) {
    return SQLColumnDescriptor("", type, 0, false, SQL_VARIANCE_FIXED, nullable, 1);
}

// The union's column: the left type, widened for INTEGER/REAL and STRING/ML_STRING.
SQLColumnDescriptor merged(const SQLColumnDescriptor &l, const SQLColumnDescriptor &r) {
    // INTEGER with REAL gives REAL in either order; pairs other than the two tested here keep the
    // left type.
    SQLType type = l.type;
    if ((l.type == JSQL_INTEGER && r.type == JSQL_REAL) || (l.type == JSQL_REAL && r.type == JSQL_INTEGER))
        type = JSQL_REAL;
    if ((l.type == JSQL_STRING && r.type == JSQL_ML_STRING) || (l.type == JSQL_ML_STRING && r.type == JSQL_STRING))
        type = JSQL_ML_STRING;
    // STRING of length 10 with ML_STRING of length 30 becomes ML_STRING of length 30, nullable as
    // soon as one side is.
    return SQLColumnDescriptor("", type, l.length > r.length ? l.length : r.length, l.mb || r.mb,
                               l.variance > r.variance ? l.variance : r.variance, TVOr(l.nullable, r.nullable),
                               l.depth > r.depth ? l.depth : r.depth);
}
}  // namespace

bool SQLRSNetFetch::runsHere(SQLRSSCValueExpr *e) {
    SQLOperatesOnThisDBInstanceVisitor visitor(instance.get());
    e->AcceptVisit(visitor);
    return visitor.GetResult();
}

bool SQLRSNetFetch::runsHere(SQLRSSCSearchCond *c) {
    SQLOperatesOnThisDBInstanceVisitor visitor(instance.get());
    c->AcceptVisit(visitor);
    return visitor.GetResult();
}

template <class Node>
bool SQLRSNetFetch::serialise(Node *node, SQLTokenString *out) {
    // New outer references go to the end of the list, so this count is enough to undo them. If the
    // node names one known outer column and one new one, a refusal drops only the new one.
    const int kept = outerRefs.Count();
    try {
        node->createTokenString(out, 0, &outerRefs);
        return true;
    } catch (const SQLExUnsupported &) {
        outerRefs.Truncate(kept);
        // This clears the whole string and not just what this call wrote, so callers pass an empty
        // one.
        out->Reset();
        return false;
    }
}

template <class Node>
void SQLRSNetFetch::collectParameters(Node *node) {
    // Call this only for a node whose items are accepted, since DoExec binds whatever is
    // collected, and before the node is deleted.
    SQLGetParametersVisitor visitor;
    node->AcceptVisit(visitor);
    for (Bool more = visitor.First(); more; more = visitor.Next()) parameters.Add(visitor.GetCurrent());
}

// Both callers delete the other fetch right afterwards, so its schemas, parameters and outer
// references must be taken over first.
void SQLRSNetFetch::absorb(SQLRSNetFetch *other) {
    schemas.insert(schemas.end(), other->schemas.begin(), other->schemas.end());
    parameters.AddAll(other->parameters.Parameters());
    // The other plan names these parameters: this fetch binds them from now on.
    outerRefs.Append(other->outerRefs);
}

void SQLRSNetFetch::PushHints(SQLHints *hints) {
    unsigned size = 0;
    // Without a size in the hints, the one set earlier stays. DoPrepare sends it to the statement.
    if (hints->GetBufferSize(&size)) bufferSize = size;
    SQLTokenString items(20);
    SQLAppendHintItems(&items, *hints);
    plan.PrependTokenString(items);
}

// Nothing is rolled back here: after false, the caller drops its scratch string and truncates the
// outer references that write may have added.
template <class Write>
bool SQLRSNetFetch::fits(Write write) {
    try {
        write();
        return true;
    } catch (const SQLExUnsupported &) {
        return false;
    }
}

SQLRowSource *SQLRSNetFetch::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) {
    pSQLRSSCSearchCondList parts;
    // Each conjunct is decided on its own. Of a AND b AND c with b refused, the plan gets a and c,
    // and b goes back through rest.
    condition->CollapseAnd(&parts);
    auto *refused = new pSQLRSSCSearchCondList;
    std::vector<SQLRSSCSearchCond *> accepted;
    std::vector<std::unique_ptr<SQLTokenString>> written;
    // Taken before the first conjunct: giving up the whole filter must also undo the references of
    // conjuncts that were already accepted.
    const int kept = outerRefs.Count();
    for (Bool more = parts.First(); more; more = parts.Next()) {
        SQLRSSCSearchCond *c = parts.GetCurrent();
        auto items = std::make_unique<SQLTokenString>(20);
        // The database check comes first, so a condition that belongs elsewhere never adds outer
        // references.
        if (runsHere(c) && serialise(c, items.get())) {
            accepted.push_back(c);
            written.push_back(std::move(items));
        } else {
            refused->Append(c);
        }
    }
    SQLTokenString items(20);
    items.AppendToken(SQLNWTRSFilter);
    // One accepted conjunct follows the filter token directly; only two or more are preceded by
    // the AND token and their count.
    if (accepted.size() > 1 && !fits([&] {
            items.AppendToken(SQLNWTSCAnd);
            SQLAppendPlanCount(&items, static_cast<long long>(accepted.size()), "AND operand list");
        })) {
        // More conjuncts than one AND item counts: the whole filter stays in the engine.
        outerRefs.Truncate(kept);
        // Filled again from parts, so that the conjuncts go back in their original order. None has
        // been deleted yet at this point.
        refused->Empty();
        for (Bool more = parts.First(); more; more = parts.Next()) refused->Append(parts.GetCurrent());
        accepted.clear();
    }
    if (!accepted.empty()) {
        for (std::size_t i = 0; i < accepted.size(); ++i) {
            items.AppendTokenString(*written[i]);
            // The parameters are read from the condition, so this has to happen before the delete.
            collectParameters(accepted[i]);
            delete accepted[i];
        }
        plan.PrependTokenString(items);
    }
    *rest = SQLRSSCAnd::Of(refused);
    return this;
}

Bool SQLRSNetFetch::PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) {
    SQLTokenString items(20);
    // After a refusal the caller still owns specs, and nullsAfterData is untouched. Sort items
    // take no outer references, so there are none to undo.
    if (!fits([&] { SQLAppendSortItems(&items, specs); })) return false;
    plan.PrependTokenString(items);
    delete specs;
    *nullsAfterData = TV_UNKNOWN;
    return true;
}

SQLRowSource *SQLRSNetFetch::PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) {
    *pushed = false;
    // One set function whose argument runs elsewhere refuses the whole grouping, so all of them
    // are checked before anything is written.
    for (Bool more = specs->First(); more; more = specs->Next()) {
        SQLRSGroupSpec &s = specs->GetCurrent();
        if (s.kind == SQLRSGroupSpec::SetFunction && !runsHere(s.expression.Get())) return this;
    }
    SQLTokenString items(20);
    const int kept = outerRefs.Count();
    if (!fits([&] { SQLAppendGroupItems(&items, groupColumns, specs, 0, &outerRefs); })) {
        outerRefs.Truncate(kept);
        return this;
    }
    // Built apart from descriptors, because a group column is still looked up by its position
    // before the grouping. Grouping on column 2 with a COUNT yields two columns: old column 2 and
    // an INTEGER.
    std::vector<SQLColumnDescriptor> output;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        SQLRSGroupSpec &s = specs->GetCurrent();
        if (s.kind == SQLRSGroupSpec::GroupColumn) {
            output.push_back(unnamed(descriptors[s.column], TV_TRUE));
        } else if (s.kind == SQLRSGroupSpec::SetFunction) {
            collectParameters(s.expression.Get());
            // AVG delivers REAL whatever its argument is, and COUNT is never null. The other
            // functions keep the argument's type but become nullable.
            if (s.function == SQL_SF_AVG)
                output.push_back(plain(JSQL_REAL, TV_TRUE));
            else if (s.function == SQL_SF_COUNT)
                output.push_back(plain(JSQL_INTEGER, TV_FALSE));
            else
                output.push_back(unnamed(s.expression->GetColumnDescriptor(), TV_TRUE));
        } else {
            output.push_back(plain(JSQL_INTEGER, TV_FALSE));
        }
    }
    descriptors.Shrink(0);
    for (const SQLColumnDescriptor &d : output) descriptors.Insert(d);
    numCols = static_cast<int>(output.size());
    plan.PrependTokenString(items);
    // The lists are deleted only on success; the refusals above leave them with the caller.
    delete groupColumns;
    delete specs;
    *pushed = true;
    return this;
}

// An expression that cannot run here leaves the list and is replaced by the plain columns it
// reads. From c2 and f(c0, c1) with f refused, the list becomes c2, c0, c1, and the fetch delivers
// three columns in that order.
SQLRowSource *SQLRSNetFetch::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    enum Use { Unused, Used, Needed };
    std::vector<Use> use(static_cast<std::size_t>(numCols), Unused);
    std::vector<SQLColumnDescriptor> output;
    std::vector<std::unique_ptr<SQLTokenString>> written;
    std::vector<SQLRSSCValueExpr *> pushed;
    const int kept = outerRefs.Count();
    bool keptOutside = false, fitting = true;
    for (Bool more = list->First(); more; more = list->Next()) {
        SQLRSSCValueExpr *e = list->GetCurrent().Get();
        pSQLRSSCColumnRefList refs;
        e->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        auto items = std::make_unique<SQLTokenString>(20);
        if (runsHere(e) && serialise(e, items.get())) {
            output.push_back(e->GetColumnDescriptor());
            written.push_back(std::move(items));
            pushed.push_back(e);
            // Only a bare column reference counts as delivering its column; c2 inside c2 + 1 does
            // not. Used overwrites Needed here, and below only Unused becomes Needed, so the order
            // of the expressions in the list does not matter.
            if (e->IsColumnRef() && refs.First()) use[refs.GetCurrent()->GetColumnId()] = Used;
            continue;
        }
        for (Bool r = refs.First(); r; r = refs.Next()) {
            const int c = refs.GetCurrent()->GetColumnId();
            if (c >= 0 && c < numCols && use[c] == Unused) use[c] = Needed;
        }
        keptOutside = true;
        list->DeleteCurrent();
    }
    auto appendColumn = [&](int c) {
        RefPtr<SQLRSSCValueExpr> ref(new SQLRSSCColumnRef(0, c, &descriptors[c]));
        auto items = std::make_unique<SQLTokenString>(20);
        // The call stands left of the && so that every column is still written after a failure,
        // and one failure keeps fitting false.
        fitting = serialise(ref.Get(), items.get()) && fitting;
        list->Append(ref);
        output.push_back(descriptors[c]);
        written.push_back(std::move(items));
    };
    for (int c = 0; c < numCols; ++c)
        if (use[c] == Needed) appendColumn(c);
    // The list ends up empty when, for example, its only expression is refused and reads no
    // columns. One column is then delivered so that the select list is not empty.
    if (list->NrElements() == 0 && numCols > 0) appendColumn(0);
    // Duplicates of the delivered columns are not duplicates of the projection when some
    // expression is computed above the fetch: DISTINCT then stays with the caller.
    if (keptOutside) *distinct = false;
    SQLTokenString items(20);
    items.AppendToken(SQLNWTRSProject);
    items.AppendToken(*distinct ? SQLNWTDistinct : SQLNWTAll);
    // By now the refused expressions are gone from the list and cannot be put back. The way out is
    // to deliver all current columns, which descriptors and numCols still describe.
    if (!fitting || !fits([&] { SQLAppendPlanCount(&items, static_cast<long long>(written.size()), "select list"); })) {
        outerRefs.Truncate(kept);
        *distinct = false;
        deliverAllColumns(list);
        return this;
    }
    // The select items, the list and output were filled in step, so position i means the same
    // column in all three.
    for (const auto &w : written) items.AppendTokenString(*w);
    // The list still holds a reference to each pushed expression, which keeps these plain pointers
    // valid.
    for (SQLRSSCValueExpr *e : pushed) collectParameters(e);
    plan.PrependTokenString(items);
    descriptors.Shrink(0);
    // Shrinking had to wait until output was complete, since it took copies of the old
    // descriptors.
    for (const SQLColumnDescriptor &d : output) descriptors.Insert(d);
    numCols = static_cast<int>(output.size());
    return this;
}

void SQLRSNetFetch::deliverAllColumns(SQLRSSCValueExprRefPtrList *list) {
    list->Empty();
    for (int c = 0; c < numCols; ++c)
        list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, c, &descriptors[c])));
}

Bool SQLRSNetFetch::RowSetIsPrepared() {
    SQLTokenString items(20);
    items.AppendToken(SQLNWTRSPrepare);
    plan.PrependTokenString(items);
    return true;
}

// The caller gets its own copy of the instance, and the condition list is left alone.
SQLRowSource *SQLRSNetFetch::CombineJoin(SQLDatabaseInstance **out, int *tables, List<const SQLRSSCSearchCond *> *,
                                         Bool *combinable) {
    *out = instance->Copy();
    *tables = 1;
    *combinable = true;
    return this;
}

SQLRowSource *SQLRSNetFetch::CreateJoin(SQLJoinType type, SQLRSFetch **other, SQLRSSCSearchCond *condition,
                                        Bool *created) {
    *created = false;
    auto *right = dynamic_cast<SQLRSNetFetch *>(*other);
    // A join needs two network fetches on one database. Otherwise both sides and the condition
    // stay with the caller, as they do when the condition is refused below.
    if (!right || !instance->IsSameDatabase(right->instance.get())) return this;
    SQLTokenString items(20);
    items.AppendToken(SQLNWTRSJoin);
    items.AppendJoinType(type);
    if (condition) {
        SQLTokenString written(20);
        if (!runsHere(condition) || !serialise(condition, &written)) return this;
        items.AppendTokenString(written);
        collectParameters(condition);
    } else {
        items.AppendToken(SQLNWTNull);
    }
    plan.PrependTokenString(items);
    // The plan now reads join, condition, left plan, right plan.
    plan.AppendTokenString(right->plan);
    // Marks where the right columns begin: with 3 left and 2 right columns, those are 3 and 4. A
    // left outer join makes 3 and 4 nullable, a right outer join 0 to 2, and a full outer join all
    // five.
    const int l = numCols;
    for (int i = 0; i < right->numCols; ++i) descriptors.Insert(right->descriptors[i]);
    numCols += right->numCols;
    if (type == SQL_RIGHT_OUTER_JOIN || type == SQL_FULL_OUTER_JOIN)
        for (int i = 0; i < l; ++i) descriptors[i].nullable = TV_TRUE;
    if (type == SQL_LEFT_OUTER_JOIN || type == SQL_FULL_OUTER_JOIN)
        for (int i = l; i < numCols; ++i) descriptors[i].nullable = TV_TRUE;
    absorb(right);
    delete right;
    *other = nullptr;
    delete condition;
    *created = true;
    return this;
}

SQLRSFetch *SQLRSNetFetch::CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition) {
    SQLTokenString written(20);
    // Null: the condition names what no plan carries and stays with the caller.
    if (!runsHere(condition) || !serialise(condition, &written)) return nullptr;
    SQLTokenString items(20);
    items.AppendToken(SQLNWTRSConstLeftOuterJoin);
    items.AppendTokenString(written);
    plan.PrependTokenString(items);
    collectParameters(condition);
    // The condition is deleted only once the plan holds it; after a null result the caller still
    // owns it.
    delete condition;
    return this;
}

// Swaps the sides: the other row source becomes the receiver. If it is a network fetch too, the
// overload below runs there, with this fetch as its right side.
SQLRowSource *SQLRSNetFetch::CreateUnion(SQLRowSource *other, Bool all) { return other->CreateUnion(this, all); }

SQLRowSource *SQLRSNetFetch::CreateUnion(SQLRSFetch *other, Bool all) {
    auto *right = dynamic_cast<SQLRSNetFetch *>(other);
    // Columns are merged by position, so the counts must agree. A null result leaves both fetches
    // unchanged and with the caller.
    if (!right || right->numCols != numCols || !instance->IsSameDatabase(right->instance.get())) return nullptr;
    SQLTokenString items(20);
    items.AppendToken(SQLNWTRSUnion);
    items.AppendBs2(all ? 1 : 0);
    plan.PrependTokenString(items);
    plan.AppendTokenString(right->plan);
    // Reads the right descriptors, so it must come before the right fetch is deleted.
    for (int i = 0; i < numCols; ++i) descriptors[i] = merged(descriptors[i], right->descriptors[i]);
    absorb(right);
    delete right;
    return this;
}
