// The join's share of optimisation and simplification: merging into one driver fetch,
// moving the condition into the inner side as a parameterised filter, and passing
// filters, sorts and projections to the children that can take them.
#include <memory>
#include <vector>

#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSJoinCommon.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

namespace {

// Rewrites a join before it runs: merges it into one driver fetch, or moves its condition,
// filters, sorts and projections into the children. OptimizeTree first tries CombineJoin; where no
// merge comes about, OptimizeJoin turns outer-side references into parameters and hands the
// condition to the inner side. Join columns are numbered left side first, then right, so a
// right-side reference moves by the left width whenever it crosses between join and child. Steps
// that change the output columns must renumber the condition and the parameter columns too.
void shiftReferences(pSQLRSSCColumnRefList &refs, int by) {
    for (Bool more = refs.First(); more; more = refs.Next())
        refs.GetCurrent()->SetColumnId(refs.GetCurrent()->GetColumnId() + by);
}
}  // namespace

// Expects the condition in the child's own numbering. PushFilter may return another row source and
// refuse part of the condition, so the result must replace the child pointer.
SQLRowSource *SQLRSJoin::pushInto(SQLRowSource *child, SQLRSSCSearchCond *offered) {
    if (!offered) return child;
    SQLRSSCSearchCond *rest = nullptr;
    child = child->PushFilter(offered, &rest);
    return rest ? new SQLRSFilter(child, rest) : child;
}

void SQLRSJoin::PushHints(SQLHints *hints) {
    left->PushHints(hints);
    right->PushHints(hints);
}

void SQLRSJoin::OptimizeNode() {
    left->OptimizeNode();
    right->OptimizeNode();
    if (condition) condition->Optimize();
}

// A successful merge deletes this join, so no member may be touched after the call and the caller
// must go on with the returned source.
SQLRowSource *SQLRSJoin::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    return SQLRSCombineOrOptimizeJoin(this, hints, conditions);
}

SQLRowSource *SQLRSJoin::OptimizeJoin(SQLHints *hints) {
    // The children go first because each may be replaced; the width and descriptors read below
    // must come from the optimised ones.
    left = left->OptimizeTree(hints, nullptr);
    right = right->OptimizeTree(hints, nullptr);
    // A FULL OUTER join keeps its condition: its right side is read once into a buffer, not
    // filtered afresh for each left row.
    if (!condition || type == SQL_FULL_OUTER_JOIN) return this;
    const int l = left->GetNumCols();
    pSQLRSSCColumnRefList refs;
    condition->GetColumnRefs(0, CURRENT_LEVEL, &refs);
    for (Bool more = refs.First(); more;) {
        const int c = refs.GetCurrent()->GetColumnId();
        // With a left width of 3, column 4 is an outer reference in a RIGHT OUTER join and an
        // inner one in the other types.
        const bool outerRef = type == SQL_RIGHT_OUTER_JOIN ? c >= l : c < l;
        if (!outerRef) {
            more = refs.Next();
            continue;
        }
        addParameter(c,
                     type == SQL_RIGHT_OUTER_JOIN ? right->GetColumnDescriptor(c - l) : left->GetColumnDescriptor(c));
        // Outer references leave the list so that only inner ones remain for the shift after the
        // loop.
        refs.DeleteCurrent();
        more = refs.Next();
    }
    // With a left width of 3, "column 1 = column 4" becomes "parameter = column 4" here and
    // "parameter = column 1" after the shift. In a RIGHT OUTER join the inner side is the left
    // one, whose numbers already start at 0, so no shift is due.
    condition->CRefs2ParameterRefs(0, &parameterColumns, &parameters);
    if (type != SQL_RIGHT_OUTER_JOIN) shiftReferences(refs, -l);
    SQLRSSCSearchCond *moved = condition;
    // Detached because the inner side holds the condition from now on, in that side's numbering.
    condition = nullptr;
    if (type == SQL_RIGHT_OUTER_JOIN)
        left = pushInto(left, moved);
    else
        right = pushInto(right, moved);
    return this;
}

// Splits the filter into its AND-ed conjuncts. Those over the outer side alone go to that child
// and an INNER join's others go to the right child. An outer join's others come back in rest,
// since below the join they could not reject rows extended with NULLs.
SQLRowSource *SQLRSJoin::PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) {
    // Filtering either child of a FULL OUTER join would turn matched rows of the other side into
    // unmatched ones, so the whole filter stays above.
    if (type == SQL_FULL_OUTER_JOIN) {
        *rest = offered;
        return this;
    }
    const int l = left->GetNumCols();
    const bool rightPreserved = type == SQL_RIGHT_OUTER_JOIN;
    // The outer side's columns are [p0, p1): with 3 left and 2 right columns, [3, 5) for a RIGHT
    // OUTER join and [0, 3) otherwise.
    const int p0 = rightPreserved ? l : 0;
    const int p1 = rightPreserved ? l + right->GetNumCols() : l;
    // Left columns that already feed a parameter are marked, so that a further conjunct reuses the
    // parameter instead of adding a second one.
    std::vector<bool> hasParameter(l, false);
    if (type == SQL_INNER_JOIN)
        for (Bool more = parameterColumns.First(); more; more = parameterColumns.Next())
            if (parameterColumns.GetCurrent() >= 0 && parameterColumns.GetCurrent() < l)
                hasParameter[parameterColumns.GetCurrent()] = true;
    pSQLRSSCSearchCondList parts;
    offered->CollapseAnd(&parts);
    auto *kept = new pSQLRSSCSearchCondList;
    auto *forP = new pSQLRSSCSearchCondList;
    auto *forQ = new pSQLRSSCSearchCondList;
    for (Bool more = parts.First(); more; more = parts.Next()) {
        SQLRSSCSearchCond *part = parts.GetCurrent();
        pSQLRSSCColumnRefList refs;
        part->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        // A conjunct without column references passes this test as well and goes to the outer
        // side.
        bool within = true;
        for (Bool r = refs.First(); r && within; r = refs.Next())
            within = refs.GetCurrent()->GetColumnId() >= p0 && refs.GetCurrent()->GetColumnId() < p1;
        if (within) {
            if (rightPreserved) shiftReferences(refs, -l);
            forP->Append(part);
            continue;
        }
        if (type != SQL_INNER_JOIN) {
            kept->Append(part);
            continue;
        }
        // An INNER join's conjunct over both sides becomes a parameterised filter of the right side.
        for (Bool r = refs.First(); r;) {
            const int c = refs.GetCurrent()->GetColumnId();
            if (c >= l) {
                r = refs.Next();
                continue;
            }
            if (!hasParameter[c]) {
                hasParameter[c] = true;
                addParameter(c, GetColumnDescriptor(c));
            }
            refs.DeleteCurrent();
            r = refs.Next();
        }
        // Must follow the loop, which gives each left column of the conjunct its parameter. What
        // is left in refs are right-side references, and these then take the right child's
        // numbering.
        part->CRefs2ParameterRefs(0, &parameterColumns, &parameters);
        shiftReferences(refs, -l);
        forQ->Append(part);
    }
    SQLRSSCSearchCond *toP = SQLRSSCAnd::Of(forP);
    SQLRSSCSearchCond *toQ = SQLRSSCAnd::Of(forQ);
    if (rightPreserved) {
        right = pushInto(right, toP);
        left = pushInto(left, toQ);
    } else {
        left = pushInto(left, toP);
        right = pushInto(right, toQ);
    }
    *rest = SQLRSSCAnd::Of(kept);
    // The children may have been replaced, so descriptors kept for the former ones are dropped.
    descriptors.clear();
    return this;
}

// Accepts a sort only if every column lies in the side that drives the loop, because rows come out
// in that side's order. With 3 left and 2 right columns, a RIGHT OUTER join takes a sort on column
// 4 and passes it on as column 1 of the right child.
Bool SQLRSJoin::PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) {
    const int l = left->GetNumCols();
    const bool rightDrives = type == SQL_RIGHT_OUTER_JOIN;
    const int o0 = rightDrives ? l : 0;
    const int o1 = rightDrives ? l + right->GetNumCols() : l;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const int c = specs->GetCurrent().GetColumn();
        if (c < o0 || c >= o1) return false;
    }
    if (!rightDrives) return left->PushSort(specs, nullsAfterData);
    auto *shifted = new SQLSortSpecList;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        SQLSortSpec s = specs->GetCurrent();
        s.SetColumn(s.GetColumn() - l);
        shifted->Append(s);
    }
    // A successful push takes over the list it was given. The right child then holds the shifted
    // copy, so the caller's list is freed here; on refusal the copy is freed and the caller keeps
    // its own list untouched.
    if (right->PushSort(shifted, nullsAfterData)) {
        delete specs;
        return true;
    }
    delete shifted;
    return false;
}

// Narrows both children to what is asked for plus what the join itself reads, then rebuilds list
// as the join's new output, left entries before right ones. The caller has to read the list again,
// as its order and content may differ from what was passed in.
SQLRowSource *SQLRSJoin::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    using ExprRef = RefPtr<SQLRSSCValueExpr>;
    *distinct = false;
    // Collected before any column moves: the entries point at nodes inside the condition and are
    // renumbered in place at the end.
    pSQLRSSCColumnRefList conditionRefs;
    if (condition) condition->GetColumnRefs(0, CURRENT_LEVEL, &conditionRefs);
    const int l = left->GetNumCols();
    const int n = l + right->GetNumCols();
    std::vector<bool> projected(n, false), needed(n, false);
    auto columnOf = [](SQLRSSCValueExpr *e) { return static_cast<SQLRSSCColumnRef *>(e)->GetColumnId(); };
    for (Bool more = list->First(); more; more = list->Next())
        if (list->GetCurrent()->IsColumnRef() && columnOf(list->GetCurrent().Get()) >= 0 &&
            columnOf(list->GetCurrent().Get()) < n)
            projected[columnOf(list->GetCurrent().Get())] = true;
    for (Bool more = conditionRefs.First(); more; more = conditionRefs.Next())
        if (conditionRefs.GetCurrent()->GetColumnId() >= 0 && conditionRefs.GetCurrent()->GetColumnId() < n)
            needed[conditionRefs.GetCurrent()->GetColumnId()] = true;
    for (Bool more = parameterColumns.First(); more; more = parameterColumns.Next())
        if (parameterColumns.GetCurrent() >= 0 && parameterColumns.GetCurrent() < n)
            needed[parameterColumns.GetCurrent()] = true;
    // Columns that only the condition or the parameters read are appended too; otherwise the
    // children would drop them and the join could not be evaluated.
    for (int c = 0; c < n; ++c)
        if (needed[c] && !projected[c]) {
            list->Append(ExprRef(new SQLRSSCColumnRef(0, c, GetColumnDescriptor(c))));
            projected[c] = true;
        }

    SQLRSSCValueExprRefPtrList leftList, rightList;
    // Right-side expressions travel as copies in the right child's numbering; the rebuilt
    // list names the caller's own node again, so that the caller finds it.
    std::vector<std::pair<SQLRSSCValueExpr *, ExprRef>> rightCopies;
    auto toSide = [&](int c) {
        if (c < l)
            leftList.Append(ExprRef(new SQLRSSCColumnRef(0, c, left->GetColumnDescriptor(c))));
        else
            rightList.Append(ExprRef(new SQLRSSCColumnRef(0, c - l, right->GetColumnDescriptor(c - l))));
    };
    // A constant is computed on the side that is not extended with NULLs, since on the other side
    // it would turn into NULL in unmatched rows. A FULL OUTER join has no such side, so the
    // constant is left out of the rebuilt list.
    auto constantSide = [&](const ExprRef &e) {
        if (type == SQL_RIGHT_OUTER_JOIN)
            rightList.Append(e);
        else if (type != SQL_FULL_OUTER_JOIN)
            leftList.Append(e);
    };
    for (Bool more = list->First(); more; more = list->Next()) {
        ExprRef e = list->GetCurrent();
        if (e->IsColumnRef()) {
            const int c = columnOf(e.Get());
            if (c < l)
                leftList.Append(e);
            else
                toSide(c);
            continue;
        }
        if (e->IsIntegerConst()) {
            constantSide(e);
            continue;
        }
        if (e->IsCompnrParameterRef()) {
            rightList.Append(e);
            continue;
        }
        pSQLRSSCColumnRefList refs;
        e->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        bool allLeft = true, allRight = true;
        for (Bool r = refs.First(); r; r = refs.Next()) {
            allLeft = allLeft && refs.GetCurrent()->GetColumnId() < l;
            allRight = allRight && refs.GetCurrent()->GetColumnId() >= l;
        }
        if (refs.NrElements() == 0) {
            constantSide(e);
        } else if (allLeft) {
            leftList.Append(e);
        } else if (allRight) {
            // The copy is shifted instead of the original, because the caller's node must keep its
            // join numbering. The pair recorded below leads back from copy to original.
            ExprRef copy(e->Clone(nullptr));
            pSQLRSSCColumnRefList copyRefs;
            copy->GetColumnRefs(0, CURRENT_LEVEL, &copyRefs);
            shiftReferences(copyRefs, -l);
            rightCopies.emplace_back(copy.Get(), e);
            rightList.Append(copy);
        } else {
            // Neither child can compute an expression over both sides, so its columns are sent
            // down in its place and it is missing from the rebuilt list. Marking them as projected
            // keeps a column from being sent twice.
            for (Bool r = refs.First(); r; r = refs.Next()) {
                const int c = refs.GetCurrent()->GetColumnId();
                if (c < 0 || c >= n || projected[c]) continue;
                toSide(c);
                projected[c] = true;
            }
        }
    }
    // A side from which nothing is read still gets its first column, so that no child is asked for
    // an empty projection.
    if (leftList.NrElements() == 0) leftList.Append(ExprRef(new SQLRSSCColumnRef(0, 0, left->GetColumnDescriptor(0))));
    if (rightList.NrElements() == 0)
        rightList.Append(ExprRef(new SQLRSSCColumnRef(0, 0, right->GetColumnDescriptor(0))));
    Bool flag = false;
    left = left->PushProject(&leftList, &flag);
    flag = false;
    right = right->PushProject(&rightList, &flag);

    // The lists are read back after the push because a child may rewrite its list, as this method
    // does with its own.
    list->Empty();
    for (Bool more = leftList.First(); more; more = leftList.Next()) list->Append(leftList.GetCurrent());
    for (Bool more = rightList.First(); more; more = rightList.Next()) {
        ExprRef e = rightList.GetCurrent();
        if (e->IsColumnRef()) {
            const SQLColumnDescriptor d = e->GetColumnDescriptor();
            // The left width here is the one from before the push, so the number is an old join
            // column, as the position table below expects.
            list->Append(ExprRef(new SQLRSSCColumnRef(0, columnOf(e.Get()) + l, &d)));
            continue;
        }
        for (const auto &[copy, original] : rightCopies)
            if (copy == e.Get()) e = original;
        list->Append(e);
    }
    // Old join columns to their positions in the new output.
    std::vector<int> position(n, -1);
    // If the rebuilt list names old columns 0, 2 and 4, their positions become 0, 1 and 2, and a
    // condition on column 4 then reads column 2. A column listed twice keeps its first position;
    // one that is absent stays at -1.
    int k = 0;
    for (Bool more = list->First(); more; more = list->Next(), ++k) {
        if (!list->GetCurrent()->IsColumnRef()) continue;
        const int c = columnOf(list->GetCurrent().Get());
        if (c >= 0 && c < n && position[c] < 0) position[c] = k;
    }
    for (Bool more = conditionRefs.First(); more; more = conditionRefs.Next()) {
        const int c = conditionRefs.GetCurrent()->GetColumnId();
        if (c >= 0 && c < n && position[c] >= 0) conditionRefs.GetCurrent()->SetColumnId(position[c]);
    }
    for (Bool more = parameterColumns.First(); more; more = parameterColumns.Next()) {
        const int c = parameterColumns.GetCurrent();
        if (c >= 0 && c < n && position[c] >= 0) parameterColumns.SetCurrent(position[c]);
    }
    descriptors.clear();
    return this;
}

// Both sides must be driver fetches on the same database, and their tables together must stay
// within the driver's limit.
bool SQLRSJoin::mergeable(SQLDatabaseInstance *leftInstance, int leftTables, SQLDatabaseInstance *rightInstance,
                          int rightTables) {
    if (!leftInstance || !rightInstance) return false;
    if (!leftInstance->IsSameDatabase(rightInstance)) return false;
    if (leftInstance->MaxTablesJoined() < leftTables + rightTables) return false;
    // The inner side of a LEFT or RIGHT OUTER join may bring one table at most: with two tables on
    // the right, a LEFT OUTER join is not merged.
    if (type == SQL_LEFT_OUTER_JOIN && rightTables > 1) return false;
    if (type == SQL_RIGHT_OUTER_JOIN && leftTables > 1) return false;
    if (type == SQL_FULL_OUTER_JOIN && !leftInstance->SupportsFullOuterJoin()) return false;
    // A driver without general join conditions takes an outer join only with an equality condition
    // or with none; INNER joins are exempt.
    if (type != SQL_INNER_JOIN && !leftInstance->SupportsGeneralJoinCondition() && condition &&
        !condition->IsEqSearchCondition(left->GetNumCols()))
        return false;
    return true;
}

// On success the caller owns the returned instance and this join is gone. Otherwise the outputs
// are false, null and zero, and the join itself comes back, perhaps with new children or turned
// into an INNER join.
SQLRowSource *SQLRSJoin::CombineJoin(SQLDatabaseInstance **instance, int *tables,
                                     List<const SQLRSSCSearchCond *> *conditions, Bool *combinable) {
    const int l = left->GetNumCols();
    // If the conditions above cannot be TRUE once the right columns are NULL, they drop every row
    // the join would extend, so an INNER join gives the same result. A condition "right column =
    // 5" is such a case, being unknown for NULL.
    if (type == SQL_LEFT_OUTER_JOIN && conditions && conditions->NrElements() > 0) {
        IntervalList rightColumns;
        rightColumns.Append(Interval<int>(l, l + right->GetNumCols() - 1));
        SQLTruthValueSet possible = SQLTruthValueSet::All();
        for (Bool more = conditions->First(); more; more = conditions->Next())
            possible = possible.And(const_cast<SQLRSSCSearchCond *>(conditions->GetCurrent())
                                        ->PossibleValuesOnNullifiedCols(0, &rightColumns));
        if (!possible.Contains(TV_TRUE)) {
            type = SQL_INNER_JOIN;
            descriptors.clear();
        }
    }
    SQLDatabaseInstance *rightInstance = nullptr, *leftInstance = nullptr;
    int rightTables = 0, leftTables = 0;
    Bool rightOk = false, leftOk = false;
    // The conditions are in join numbering, which matches the left child's from 0 but not the
    // right child's, so only the left one receives them.
    right = right->CombineJoin(&rightInstance, &rightTables, nullptr, &rightOk);
    left = left->CombineJoin(&leftInstance, &leftTables, conditions, &leftOk);
    *combinable = false;
    *instance = nullptr;
    *tables = 0;
    const bool merge = leftOk && rightOk && mergeable(leftInstance, leftTables, rightInstance, rightTables);
    if (!merge) {
        delete leftInstance;
        delete rightInstance;
        return this;
    }
    delete rightInstance;
    *tables = leftTables + rightTables;
    if (leftInstance->SupportsDerivedTables()) {
        Bool created = true;
        // The right child absorbs the left one. If it cannot, the source it returns is the right
        // child to go on with, and the join stays as it is.
        SQLRowSource *source = right->CreateJoin(type, &left, condition, &created);
        if (created) {
            *combinable = true;
            *instance = leftInstance;
            // Children and condition now belong to the merged source; they are cleared so that
            // deleting the join does not take them along.
            left = right = nullptr;
            condition = nullptr;
            delete this;
            return source;
        }
        right = source;
        delete leftInstance;
        *tables = 0;
        return this;
    }
    // Without derived tables the filters on the children come up above the merged fetch,
    // in join numbering. The inner side's filter of an outer join joins the condition
    // instead: above the join it would drop the rows the join extends with NULLs, and as a
    // null generator it would turn each inner row it rejects into a row of its own.
    SQLRSSCSearchCond *fromRight = nullptr, *fromLeft = nullptr;
    right = right->PullFilter(&fromRight);
    left = left->PullFilter(&fromLeft);
    // The right child's filter counts columns from 0 and is moved into join numbering, to stand
    // beside the join condition or above the merged fetch.
    if (fromRight) {
        pSQLRSSCColumnRefList refs;
        fromRight->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        shiftReferences(refs, l);
    }
    // A reference, not a copy: clearing it further down also clears the pulled filter it names,
    // which keeps that filter from being lifted above the join as well.
    SQLRSSCSearchCond *&fromInner = type == SQL_RIGHT_OUTER_JOIN ? fromLeft : fromRight;
    const bool outerJoin = type == SQL_LEFT_OUTER_JOIN || type == SQL_RIGHT_OUTER_JOIN;
    // A FULL OUTER join has no place for a pulled filter, neither in the condition nor above the
    // join, so one on either side prevents the merge.
    bool refused = type == SQL_FULL_OUTER_JOIN && (fromLeft || fromRight);
    if (outerJoin && fromInner && !leftInstance->SupportsGeneralJoinCondition()) {
        // The combined condition is tried on clones, because after a refusal the originals must go
        // back to the children unchanged.
        std::unique_ptr<SQLRSSCSearchCond> joined(
            condition ? new SQLRSSCAnd(condition->Clone(nullptr), fromInner->Clone(nullptr))
                      : fromInner->Clone(nullptr));
        refused = !joined->IsEqSearchCondition(l);
    }
    if (refused) {
        // The filters go back where they were; the join stays here.
        if (fromRight) {
            pSQLRSSCColumnRefList refs;
            fromRight->GetColumnRefs(0, CURRENT_LEVEL, &refs);
            // Undoes the earlier shift, since the filter returns to its place above the right
            // child.
            shiftReferences(refs, -l);
            right = new SQLRSFilter(right, fromRight);
        }
        if (fromLeft) left = new SQLRSFilter(left, fromLeft);
        delete leftInstance;
        *tables = 0;
        return this;
    }
    if (outerJoin && fromInner) {
        condition = condition ? new SQLRSSCAnd(condition, fromInner) : fromInner;
        fromInner = nullptr;
    }
    *combinable = true;
    *instance = leftInstance;
    Bool ok = false;
    SQLRowSource *source = right->CreateJoin(type, &left, condition, &ok);
    left = right = nullptr;
    condition = nullptr;
    // For an outer join only the outer side's filter can be left at this point; an INNER join may
    // still have both.
    SQLRSSCSearchCond *lifted =
        fromLeft && fromRight ? new SQLRSSCAnd(fromLeft, fromRight) : (fromLeft ? fromLeft : fromRight);
    if (lifted) source = new SQLRSFilter(source, lifted);
    delete this;
    return source;
}

SQLRowSource *SQLRSJoin::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, className(), info, "in");
    // Without info there is no column usage to go by, so the children are simplified alone and no
    // column is renumbered.
    if (!info) {
        left = left->SimplifyTree(nullptr);
        right = right->SimplifyTree(nullptr);
        SQLRSSimplifyInfo::Trace(this, className(), info, "out");
        return this;
    }
    if (condition) {
        SQLSimplifyTreeVisitor visitor(info->columnUsageInfo, SQLRSSimplifyInfo::AllLangs());
        condition->AcceptVisit(visitor);
    }
    // Parameter columns feed the inner side: they count as used.
    SQLRSSimplifyInfo::ColumnUsage all;
    all.usedLangs = SQLRSSimplifyInfo::AllLangs();
    for (Bool more = parameterColumns.First(); more; more = parameterColumns.Next())
        info->columnUsageInfo->Add(parameterColumns.GetCurrent(), all);
    const int l = left->GetNumCols();
    const int r = right->GetNumCols();
    // From here info describes the left columns and rightInfo the right ones, so usage for the
    // whole join has to be recorded before the split.
    SQLRSSimplifyInfo *rightInfo = info->Split(l);
    SQLRSSimplifyInfo::Trace(this, className(), info, "left");
    SQLRSSimplifyInfo::Trace(this, className(), rightInfo, "right");
    left = left->SimplifyTree(info);
    right = right->SimplifyTree(rightInfo);
    // An empty mapping means that nothing moved. If only the right side was renumbered, the left
    // one gets an identity mapping, so that the joint mapping has an entry for each old column.
    if (rightInfo->columnIdMapping.NrElements() > 0 && info->columnIdMapping.NrElements() == 0)
        for (int c = 0; c < l; ++c) info->columnIdMapping.Insert(c);
    if (info->columnIdMapping.NrElements() > 0) {
        descriptors.clear();
        const int newL = left->GetNumCols();
        // Suppose the left side shrinks from 3 columns to 2 with mapping 0, -1, 1, and the right
        // side keeps its 2 columns: 2 and 3 are appended, so old column 4 becomes 3. A right
        // column that was removed stays at -1.
        for (int i = 0; i < r; ++i) {
            if (rightInfo->columnIdMapping.NrElements() == 0)
                info->columnIdMapping.Insert(newL + i);
            else
                info->columnIdMapping.Insert(rightInfo->columnIdMapping[i] < 0 ? -1
                                                                               : rightInfo->columnIdMapping[i] + newL);
        }
        // These columns were marked as used before the children were simplified, so that they are
        // still there to be renumbered.
        for (Bool more = parameterColumns.First(); more; more = parameterColumns.Next())
            parameterColumns.SetCurrent(info->columnIdMapping[parameterColumns.GetCurrent()]);
        if (condition) info->Renumber(condition);
    }
    // Takes the old left width, the one used for the split, not the width after simplification.
    info->Join(l, rightInfo);
    SQLRSSimplifyInfo::Trace(this, className(), info, "out");
    return this;
}
