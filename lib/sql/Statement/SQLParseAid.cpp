// The builders of the larger constructs: the SELECT statement, the query body with its
// group decision, DELETE and UPDATE, the single-value predicates and substring or indexing.
#include "sql/Statement/SQLParseActions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "sql/Common/SQLTextHelpers.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/PTNode/SQLPTJoin.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Statement/SQLLexer.h"
#include "sql/VTNode/SQLVTHints.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCEnumDescription.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRefers.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

#include "sql/Statement/SQLParseHelpers.h"

using namespace sqlparse;

// Statements.

void SQLActStatement(SQLStmtType type) { S.treeData->SetStatementType(type); }

// Wraps the query from the inside out: sort, prepare, clear-unref, with hints set on whichever
// node ends up on top. After each wrap the first entry is set to the new top node, so the stack
// refers to the whole tree built so far if a later step throws.
SQLVTNode *SQLParseBuildSelect(SQLVTNode *query, SQLVTSortSpecList *sort, int prepared, SQLVTHints *hints) {
    const int base = SQLParseBase(3);
    SQLVTNode *top = query;
    if (sort) {
        top = new SQLVTSort(top, sort);
        S.stack->Set(base, top);
        // The sort node has the list now. Its entry is cleared so that the list is not reachable
        // both through the node and through the stack.
        S.stack->Set(base + 1, nullptr);
    }
    if (prepared) {
        top = new SQLVTPrepare(top);
        S.stack->Set(base, top);
    }
    // This wrapper depends on the parse mode, not on the statement text, and goes above a prepare
    // node if there is one.
    if (S.prepareMode & 0x4) {
        top = new SQLVTClearUnref(top);
        S.stack->Set(base, top);
    }
    if (hints) {
        // Index hints are handed down to the tables, while the remaining hints stay with the top
        // node. Both must be taken out before the emptied hints object is deleted, and its entry
        // is cleared first so that the stack keeps no dangling pointer.
        if (hints->HasIndexHints()) top->SetIndexHintsOnTables(hints->GetIndexHints());
        top->SetHints(hints->ExtractHints());
        S.stack->Set(base + 2, nullptr);
        delete hints;
    }
    return adopt(3, top);
}

namespace {
// Prunes REFERS TO out of condition (entry at slot); raises state/message for any found.
SQLVTSCSearchCond *refuseRefers(SQLVTSCSearchCond *condition, int slot, const char *state, const char *message) {
    if (!condition) return nullptr;
    pSQLVTSCRefersArray refers(10);
    // Predicates that have been pruned are no longer part of the condition, so this function has
    // to delete them. A destructor does it because fail below leaves by an exception.
    struct Cleanup {
        pSQLVTSCRefersArray &r;
        ~Cleanup() {
            for (int i = 0; i < r.NrElements(); ++i) delete r[i];
        }
    } cleanup{refers};
    condition = condition->PruneRefers(&refers);
    // Pruning may return a different root, so the entry is updated before fail can throw; the old
    // pointer may no longer be the right one to clean up.
    S.stack->Set(slot, condition);
    // Only the first predicate found is reported, with its own line number.
    if (refers.NrElements() > 0) fail(state, message, refers[0]->GetLineNumber());
    return condition;
}

// Lifts the table node out of its parse wrapper. The entry is switched to the node before the
// wrapper is deleted, so it never points to a deleted object.
SQLVTTable *takeTable(SQLPTTable *table, int slot) {
    auto *vt = static_cast<SQLVTTable *>(table->ExtractVTTable());
    S.stack->Set(slot, vt);
    delete table;
    return vt;
}
}  // namespace

// The condition passed to the new node is either null from the start or free of REFERS TO, since
// refuseRefers throws as soon as it has pruned one.
SQLVTNode *SQLParseBuildDelete(SQLPTTable *table, SQLVTSCSearchCond *condition) {
    const int base = SQLParseBase(2);
    SQLVTTable *vt = takeTable(table, base);
    condition = refuseRefers(condition, base + 1, "42I61", "REFERS TO predicate in WHERE clause of DELETE statement");
    return adopt(2, static_cast<SQLVTNode *>(new SQLVTDelete(vt, condition)));
}

SQLVTNode *SQLParseBuildUpdate(SQLPTTable *table, SQLVTSetClauseList *clauses, SQLVTSCSearchCond *condition) {
    const int base = SQLParseBase(3);
    SQLVTTable *vt = takeTable(table, base);
    // The condition is the third entry here, after the table and the set clauses, although the
    // constructor below takes it before the clauses.
    condition = refuseRefers(condition, base + 2, "42I62", "REFERS TO predicate in WHERE clause of UPDATE statement");
    return adopt(3, static_cast<SQLVTNode *>(new SQLVTUpdate(vt, condition, clauses)));
}

namespace {
// A predicate over the one value of an implicit row: the parts are the n top entries, the
// row at the first; make builds the predicate from the value, a NOT goes above it.
template <class Make>
SQLVTSCSearchCond *singleValuePredicate(int n, SQLVTSCRowValueConstr *row, const char *state, const char *message,
                                        int negated, Make make) {
    // n must also count null entries: LIKE without an escape still passes 3, whereas IS NULL
    // passes 1.
    const int base = SQLParseBase(n);
    SQLVTSCValueExpr *value = singleValue(row, state, message);
    // singleValue has unlinked the value from the row, so the value takes over the row's entry and
    // the row can be deleted without it.
    S.stack->Set(base, value);
    delete row;
    const int at = value->GetLineNumber();
    // After adopt the n entries have become one. With n = 3 and the parts at 4, 5 and 6, the
    // predicate lands at 4, and SQLParseBase(1) below gives 4 again. Without a NOT, the last Set
    // merely stores the same pointer once more.
    SQLVTSCSearchCond *predicate = adopt(n, make(value));
    SQLVTSCSearchCond *result = negate(negated, predicate, at);
    S.stack->Set(SQLParseBase(1), result);
    return result;
}

SQLVTSCSearchCond *SQLParseBuildLike(int n, SQLVTSCRowValueConstr *row, SQLVTSCValueExpr *pattern,
                                     SQLVTSCValueExpr *escape, int negated, Bool ansi) {
    return singleValuePredicate(
        n, row, "42I08", "Combined expression in LIKE predicate", negated,
        [&](SQLVTSCValueExpr *value) -> SQLVTSCSearchCond * { return new SQLVTSCLike(value, pattern, escape, ansi); });
}
}  // namespace

SQLVTSCSearchCond *SQLActAlike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern,
                               SQLVTSCValueExpr *escape) {
    // ALIKE asks for the ANSI form of LIKE explicitly, hence the fixed true below; in ANSI mode
    // plain LIKE already has that meaning.
    if (inAnsiMode()) fail("42I82", "ALIKE predicate is not allowed in parse mode 'ansi'.", line());
    return SQLParseBuildLike(3, value, pattern, escape, negated, true);
}

SQLVTSCSearchCond *SQLActRegexpLike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern) {
    // Passing 2 matches the two entries of this form; 3 would swallow an entry that belongs to an
    // enclosing construct.
    return SQLParseBuildLike(2, value, pattern, nullptr, negated, false);
}

SQLVTSCSearchCond *SQLActLike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern,
                              SQLVTSCValueExpr *escape) {
    // The entries are still untouched at this point, so throwing leaves them as the grammar
    // registered them.
    if (escape && !inAnsiMode()) fail("42I82", "ANSI syntax for LIKE predicate requires parse mode 'ansi'.", line());
    return SQLParseBuildLike(3, value, pattern, escape, negated, inAnsiMode());
}

// There is no left-hand value here, so this bypasses singleValuePredicate and just replaces the
// query's entry.
SQLVTSCSearchCond *SQLActExists(SQLVTNode *query) {
    return adopt(1, static_cast<SQLVTSCSearchCond *>(new SQLVTSCExists(query)));
}

// The query is the second entry; the lambda captures it and passes it on with the value once the
// row has been unpacked.
SQLVTSCSearchCond *SQLParseBuildInSubquery(SQLVTSCRowValueConstr *row, int negated, SQLVTNode *query) {
    return singleValuePredicate(
        2, row, "42I26", "Combined expression in IN predicate", negated,
        [&](SQLVTSCValueExpr *value) -> SQLVTSCSearchCond * { return new SQLVTSCInSubquery(value, query); });
}

// Only the left-hand row is reduced to its value. The set is passed on as a row, because it may
// hold many values.
SQLVTSCSearchCond *SQLParseBuildInSet(SQLVTSCRowValueConstr *row, int negated, SQLVTSCRowValueConstr *set) {
    return singleValuePredicate(
        2, row, "42I26", "Combined expression in IN predicate", negated,
        [&](SQLVTSCValueExpr *value) -> SQLVTSCSearchCond * { return new SQLVTSCInSet(value, set); });
}

SQLVTSCSearchCond *SQLParseBuildIsNull(SQLVTSCRowValueConstr *row, int negated) {
    return singleValuePredicate(
        1, row, "42I81", "Row value constructor in IS NULL predicate", negated,
        [](SQLVTSCValueExpr *value) -> SQLVTSCSearchCond * { return new SQLVTSCIsNull(value); });
}

SQLVTSCValueExpr *SQLActColumnCall(SQLVTSCIdentifier *column, SQLVTSCValueExprList *values, SQLVTSCValueExpr *length) {
    // The count is tested before anything is taken from the list, so on failure the list is still
    // whole in its entry.
    const int count = values->NrElements();
    if (count < 1 || count > 2)
        fail("42I00", SQLString("Incorrect number of arguments (") + num(count) + ") for substring operator",
             column->GetLineNumber());
    const int base = SQLParseBase(3);
    // With a single value in the list, second is null, and the branches below rely on that. The
    // entry of the deleted list is reused for first.
    SQLVTSCValueExpr *first = values->TakeFirst();
    SQLVTSCValueExpr *second = values->TakeFirst();
    delete values;
    // SQLParseBuildIndexing; the intermediate parts are held in the entries while building.
    S.stack->Set(base + 1, first);
    // With two values, the second taken is the index and the first is the start within the indexed
    // element. With one value, a length makes it a substring of the column; without a length, both
    // readings are possible and the combined node keeps the question open.
    if (second) {
        auto *indexing = new SQLVTSCIndexing(column, second);
        S.stack->Set(base, indexing);
        return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCSubstr(indexing, first, length)));
    }
    if (length) return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCSubstr(column, first, length)));
    return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCSubstrOrIndexing(column, first)));
}

// Query body (SQLParseBuildQuerySpec) and the tables it may take from the select list.

namespace {
void addTableToFromClause(const char *name, SQLVTMultiJoin *mj, int at) {
    // A table that is already exposed is left alone, so two columns with the same qualifier add
    // their table once.
    if (mj->ExposedTableExists(name)) return;
    SQLVTTable *table;
    // Only the missing-table exception becomes a syntax error with a line; other exceptions pass
    // through unchanged.
    try {
        table = new SQLVTTable(copyText(name), nullptr, false);
    } catch (const SQLSchemaExNotExists &) {
        fail("42I04", SQLString("Unknown table '") + name + "'", at);
    }
    // The table is not on the object stack, so this pointer guards it while initialising and
    // wrapping it may throw. It is released once the wrapper has taken the table over.
    std::unique_ptr<SQLVTTable> owned(table);
    table->InitializeCompnr(S.treeData);
    table->SetLineNumber(at);
    auto *pt = new SQLPTTable(table, false);
    owned.release();
    mj->AddTableReference(pt, false);
}

void addQualifierOf(const SQLVTSCIdentifier *identifier, SQLVTMultiJoin *mj) {
    // COUNT(*) has no column, so identifier can be null. Without a qualifier there is no table
    // name to add.
    if (identifier && identifier->GetQualifier())
        addTableToFromClause(identifier->GetQualifier(), mj, identifier->GetLineNumber());
}

void addTablesFromSelectClause(SQLVTMultiJoin *mj, SQLVTSelectList *list) {
    for (int i = 0; i < list->NrItems(); ++i) {
        SQLVTSelectItem *item = list->GetItem(i);
        switch (item->GetKind()) {
            case SQL_SI_STAR:
                break;
            case SQL_SI_TABLE_STAR:
            case SQL_SI_COLUMN:
                addQualifierOf(item->GetIdentifier(), mj);
                break;
            case SQL_SI_EXPRESSION: {
                SQLVTSCValueExpr *e = item->GetValueExpr();
                // Only a set function's column and the subject of a substring or indexing are
                // looked at; expressions of other kinds add no table.
                if (e->IsSetFuncSpec())
                    addQualifierOf(e->AsSetFuncSpec()->GetColumnName(), mj);
                else if (e->IsSubstrOrIndexing())
                    addQualifierOf(e->AsSubstrOrIndexing()->GetSubject()->AsIdentifier(), mj);
                break;
            }
        }
    }
}

void addTablesFromRefers(SQLVTMultiJoin *mj) {
    pSQLVTSCRefersArray *refers = mj->GetReferences();
    for (int i = 0; refers && i < refers->NrElements(); ++i) {
        const SQLVTSCIdentifier *to = (*refers)[i]->GetReferencedColumn();
        // An unqualified target is taken as a table name itself: for a target written as T, table
        // T is added; for T.C it is also T.
        addTableToFromClause(to->GetQualifier() ? to->GetQualifier() : to->GetText(), mj, to->GetLineNumber());
    }
}

// Builds COUNT(*) > 0, where the null column stands for the star. Each part is held by a
// unique_ptr until its new owner has it, as none of them is on the object stack.
SQLVTSCSearchCond *countAboveZero(int at) {
    std::unique_ptr<SQLVTSCValueExpr> count(new SQLVTSCSetFuncSpec(SQL_SF_COUNT, nullptr));
    count->SetLineNumber(at);
    std::unique_ptr<SQLVTSCRowValueConstr> left(new SQLVTSCGenericRowValueConstr);
    left->Append(count.get());
    count.release();
    std::unique_ptr<SQLVTSCValueExpr> zero(new SQLVTSCIntegerConst(0));
    zero->SetLineNumber(at);
    std::unique_ptr<SQLVTSCRowValueConstr> right(new SQLVTSCGenericRowValueConstr);
    right->Append(zero.get());
    zero.release();
    auto *comparison = new SQLVTSCComparison(left.get(), SQL_OP_GT, right.get());
    left.release();
    right.release();
    return comparison;
}
}  // namespace

// Builds the tree bottom-up: join, WHERE filter, group, HAVING filter, projection. The growing
// tree lives in the second entry, and the entry of a part is cleared once a node has taken that
// part over.
SQLVTNode *SQLParseBuildQuerySpec(int distinct, int forUpdate, SQLVTSelectList *list, SQLVTMultiJoin *mj,
                                  SQLVTSCSearchCond *where, pSQLVTSCIdentifierDelArray *groupBy,
                                  SQLVTSCSearchCond *having, SQLVTHints *subhints) {
    const int base = SQLParseBase(6);  // list, from, where, group by, having, subhints
    const int level = S.nestingLevel;
    if (!mj) {
        mj = new SQLVTMultiJoin;
        S.stack->Set(base + 1, mj);
    }
    if (where) {
        // REFERS TO predicates move from the condition to the join, so they must be pruned before
        // the filter is built. The result is stored in the entry at once and tested for null again
        // below.
        mj->SetReferences(new pSQLVTSCRefersArray(10));
        where = where->PruneRefers(mj->GetReferences());
        S.stack->Set(base + 2, where);
    }
    // With this mode bit, tables named only in the select list or in REFERS TO are added to the
    // join. This has to precede the update marking, so that added tables are marked too.
    if (S.prepareMode & 0x2) {
        addTablesFromSelectClause(mj, list);
        if (mj->HasRefersTo()) addTablesFromRefers(mj);
        if (mj->NrItems() == 0) fail("42I60", "FROM clause is missing", 0);
    }
    if (forUpdate) mj->MarkTablesForUpdate();
    SQLVTNode *node = mj;
    if (where) {
        node = new SQLVTFilter(mj, where);
        S.stack->Set(base + 1, node);
        S.stack->Set(base + 2, nullptr);
    }
    // group decides whether a group node is built at all; definitive is handed to that node.
    Bool group = false, definitive = false;
    if (groupBy) {
        group = definitive = true;
    } else if (!inAnsiMode() && list->containsAvgMaxMinSum && level == 1) {
        // Without GROUP BY, SUM over no rows would still give one result row. The added condition
        // COUNT(*) > 0 removes it, so a query over an empty table returns no row. An existing
        // HAVING is kept and joined by AND.
        SQLVTSCSearchCond *generated = countAboveZero(list->GetLineNumber());
        if (having) {
            std::unique_ptr<SQLVTSCSearchCond> ownedGenerated(generated);
            having = new SQLVTSCAnd(having, generated);
            ownedGenerated.release();
        } else {
            having = generated;
        }
        S.stack->Set(base + 4, having);
        group = definitive = true;
    } else if (having) {
        group = definitive = true;
    } else if (list->containsSetFunction) {
        // Reached for set functions that did not trigger the generated condition, for instance in
        // ANSI mode or below level 1. The grouping is then definitive only at level 1.
        group = true;
        definitive = level == 1;
    }
    if (group) {
        node = new SQLVTGroup(node, groupBy, definitive);
        S.stack->Set(base + 1, node);
        S.stack->Set(base + 3, nullptr);
        // mj is still valid although it now sits below other nodes. Its tables are examined one by
        // one, because a single table may be marked for update without the query-wide flag.
        for (mj->IterStartAll(); !mj->IterAtEnd(); mj->IterToNext()) {
            SQLPTTable *table = mj->IterGetTable();
            if (table->IsForUpdate())
                fail("42I57",
                     SQLString("Table '") + table->GetCorrelationName() + "' selected for update in grouped query",
                     table->GetLineNumber());
        }
        // Every branch above that has a HAVING condition also sets group, so none is lost here.
        // The filter sits above the group node because it tests grouped results.
        if (having) {
            node = new SQLVTFilter(node, having);
            S.stack->Set(base + 1, node);
            S.stack->Set(base + 4, nullptr);
        }
    }
    node = new SQLVTProject(node, list, distinct != 0);
    S.stack->Set(base + 1, node);
    S.stack->Set(base, nullptr);
    if (subhints) {
        // Same order as for the whole statement: index hints go to the tables, the rest to the
        // projection, then the emptied object is deleted.
        if (subhints->HasIndexHints()) node->SetIndexHintsOnTables(subhints->GetIndexHints());
        node->SetHints(subhints->ExtractHints());
        S.stack->Set(base + 5, nullptr);
        delete subhints;
    }
    node->SetLineNumber(S.lineNumber);
    // Only the second entry still matters now; adopt collapses all six into the finished node.
    return adopt(6, node);
}
