// The join's execution: the nested loop with parameters bound per outer row, the FULL
// OUTER join over its buffered right side, null extension, descriptors and trace.
#include "sql/RowSource/SQLRSJoin.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLEnumNames.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSHashProbe.h"
#include "sql/RowSource/SQLRSJoinCommon.h"
#include "sql/RowSource/SQLRSNullExtension.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"
#include "sql/Visitors/SQLVisitor.h"

// Runs a join of two child row sources. Except for FULL OUTER, each row of outer() has its values
// bound to the parameters and inner() is executed again; FULL OUTER buffers the right side once
// per execution and matches the left rows against it. DoPrepare must come first, since it fixes
// the store addresses. DoExec, the fetch methods and DoBreak share fetchState: 1 means the next
// outer row is due, 2 that the current one has no match yet, 3 that it has one, 0 that the outer
// side is exhausted. This flag turns both hash paths off.
bool SQLRSJoin::_hashJoin = true;

SQLRSJoin::SQLRSJoin(SQLJoinType type, SQLRowSource *left, SQLRowSource *right, SQLRSSCSearchCond *condition)
    : type(type), left(left), right(right), condition(condition) {}

// The join owns both children and the condition, but of the parameters only those ownsParameter()
// accepts. The probe is not deleted here because it belongs to the tree below the filter.
SQLRSJoin::~SQLRSJoin() {
    delete left;
    delete right;
    delete condition;
    for (Bool more = parameters.First(); more; more = parameters.Next())
        if (ownsParameter(parameters.GetCurrent())) delete parameters.GetCurrent();
}

// Copies the tree only: the probe, buffers and key columns are set up again when the clone is
// prepared.
SQLRowSource *SQLRSJoin::DoClone(const List<SQLParameter *> *clonedParameters) const {
    return new SQLRSJoin(type, left->Clone(clonedParameters), right->Clone(clonedParameters),
                         condition ? condition->Clone(clonedParameters) : nullptr);
}

// The two lists run in parallel: the k-th column supplies the value of the k-th parameter. Columns
// are numbered over the joined row, so with 3 left columns, column 4 is right column 1.
void SQLRSJoin::addParameter(int column, const SQLColumnDescriptor *descriptor) {
    auto *parameter = new SQLParameter;
    parameter->SetType(descriptor->type, descriptor->length, descriptor->depth);
    parameters.Append(parameter);
    parameterColumns.Append(column);
}

namespace {
// Calls f(a, b) for every conjunct "a = b" of condition between two single expressions.
template <class F>
void forEachEquality(SQLRSSCSearchCond *condition, F f) {
    std::vector<SQLRSSCSearchCond *> conjuncts;
    // Only a top-level AND is split. An equality under an OR must not serve as a key, since a row
    // may satisfy the other branch without it.
    if (auto *conjunction = dynamic_cast<SQLRSSCAnd *>(condition)) {
        pSQLRSSCSearchCondList *operands = conjunction->Operands();
        for (Bool more = operands->First(); more; more = operands->Next()) conjuncts.push_back(operands->GetCurrent());
    } else {
        conjuncts.push_back(condition);
    }
    // Yields null for lists of several expressions, so a comparison such as (a, b) = (c, d) is
    // passed over.
    auto only = [](pSQLRSSCValueExprList *list) {
        return list->NrElements() == 1 && list->First() ? list->GetCurrent() : nullptr;
    };
    for (SQLRSSCSearchCond *c : conjuncts) {
        // The cast also gives null for a null condition, which therefore produces no call of f.
        auto *comparison = dynamic_cast<SQLRSSCComparison *>(c);
        if (!comparison || comparison->GetOperator() != SQL_COMP_EQ) continue;
        SQLRSSCValueExpr *a = only(comparison->Left());
        SQLRSSCValueExpr *b = only(comparison->Right());
        // The search ends at the first equality that f accepts, so at most one key is chosen.
        if (a && b && f(a, b)) return;
    }
}
}  // namespace

void SQLRSJoin::installProbe() {
    auto *filter = dynamic_cast<SQLRSFilter *>(inner());
    // The check of probe keeps a second preparation from wrapping the filter's input twice.
    // Without parameters there is no value per outer row to look up.
    if (!_hashJoin || probe || type == SQL_FULL_OUTER_JOIN || !filter || parameters.NrElements() == 0) return;
    auto owns = [&](const SQLParameter *p) {
        for (Bool more = parameters.First(); more; more = parameters.Next())
            if (parameters.GetCurrent() == p) return true;
        return false;
    };
    SQLGetParametersVisitor below;
    filter->Child()->AcceptVisit(below);
    // If the input below the filter uses one of this join's parameters, its rows differ from one
    // outer row to the next, and rows buffered for the first would be wrong for the second.
    for (Bool more = below.First(); more; more = below.Next())
        if (owns(below.GetCurrent())) return;
    forEachEquality(const_cast<SQLRSSCSearchCond *>(filter->GetCondition()), [&](SQLRSSCValueExpr *a,
                                                                                 SQLRSSCValueExpr *b) {
        // Accepts both "parameter = column" and "column = parameter" by moving the parameter to a.
        if (!dynamic_cast<SQLRSSCParameterRef *>(a)) std::swap(a, b);
        auto *parameter = dynamic_cast<SQLRSSCParameterRef *>(a);
        auto *column = dynamic_cast<SQLRSSCColumnRef *>(b);
        // The column number is used as an index into the filter's input, so only level 0
        // references qualify, and the parameter must be one this join binds per outer row.
        if (!parameter || !column || column->GetLevel() != 0 || !owns(parameter->GetParameter())) return false;
        filter->WrapChild([&](SQLRowSource *input) {
            // The pointer is kept so that DoExec can ask for a reload and DoBreak can release the
            // rows.
            return probe = new SQLRSHashProbe(input, column->GetColumnId(), parameter->GetParameter()->GetValueStore());
        });
        return true;
    });
}

void SQLRSJoin::findFullJoinKey(int l) {
    // -1 means no key was found; each left row is then compared with every buffered right row.
    fullLeftKey = fullRightKey = -1;
    if (!_hashJoin || !condition) return;
    const int n = l + right->GetNumCols();
    forEachEquality(condition, [&](SQLRSSCValueExpr *a, SQLRSSCValueExpr *b) {
        auto *x = dynamic_cast<SQLRSSCColumnRef *>(a);
        auto *y = dynamic_cast<SQLRSSCColumnRef *>(b);
        if (!x || !y || x->GetLevel() != 0 || y->GetLevel() != 0) return false;
        // Puts the left column in x whichever way the equality is written. With l = 3 and n = 5,
        // "column 4 = column 1" gives x = 1 and y = 4, so the left key is 1 and the right key 4 -
        // 3 = 1.
        if (x->GetColumnId() >= l) std::swap(x, y);
        // Drops equalities within one side: with l = 3, "column 0 = column 2" fails because 2 lies
        // below l.
        if (x->GetColumnId() < 0 || x->GetColumnId() >= l || y->GetColumnId() < l || y->GetColumnId() >= n)
            return false;
        fullLeftKey = x->GetColumnId();
        fullRightKey = y->GetColumnId() - l;
        return true;
    });
}

void SQLRSJoin::DoPrepare(SQLRSPrepareContext *context) {
    // Must precede the children's preparation, so that the probe is prepared with the tree and the
    // filter above it can take its addresses from the probe.
    installProbe();
    left->Prepare(context);
    right->Prepare(context);
    const int l = left->GetNumCols();
    const int r = right->GetNumCols();
    if (type == SQL_FULL_OUTER_JOIN) {
        std::vector<const SQLColumnDescriptor *> columns;
        for (int c = 0; c < r; ++c) columns.push_back(right->GetColumnDescriptor(c));
        buffer = std::make_unique<SQLVSBuffer>(columns);
        findFullJoinKey(l);
    } else {
        outerValues.clear();
        // Turns joined column numbers into outer store addresses once, so binding per row is a
        // plain loop. The children must be prepared already, because their addresses can change
        // during preparation.
        for (Bool more = parameterColumns.First(); more; more = parameterColumns.Next()) {
            const int c = parameterColumns.GetCurrent();
            outerValues.push_back(type == SQL_RIGHT_OUTER_JOIN ? right->GetValueStoreAddr(c - l)
                                                               : left->GetValueStoreAddr(c));
        }
    }
    sources.clear();
    if (type == SQL_FULL_OUTER_JOIN) {
        for (int c = 0; c < l; ++c) sources.push_back(left->GetValueStoreAddr(c));
        for (int c = 0; c < r; ++c) sources.push_back(right->GetValueStoreAddr(c));
    } else if (type != SQL_INNER_JOIN) {
        // Only the side that may be null-extended needs copies here. An inner join leaves sources
        // empty and its columns are read straight from the children.
        SQLRowSource *in = inner();
        for (int c = 0; c < in->GetNumCols(); ++c) sources.push_back(in->GetValueStoreAddr(c));
    }
    extension = std::make_unique<SQLValueStore[]>(sources.size() + 1);
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const int c = static_cast<int>(k);
        const SQLColumnDescriptor *d =
            type == SQL_FULL_OUTER_JOIN ? GetColumnDescriptor(c) : inner()->GetColumnDescriptor(c);
        SQLInitialiseNullStore(extension[k], d);
    }
    if (!condition) return;
    const SQLValueStore **map = new const SQLValueStore *[l + r + 1];
    for (int c = 0; c < l; ++c) map[c] = left->GetValueStoreAddr(c);
    // In a FULL OUTER join the right values under test come from the buffer and are copied into
    // the extension stores, so the condition must read them there and not in the right child's
    // stores.
    for (int c = 0; c < r; ++c)
        map[l + c] = type == SQL_FULL_OUTER_JOIN ? &extension[l + c] : right->GetValueStoreAddr(c);
    SQLRSColumnRefScope *scope = context->Scope();
    scope->PushMap(l + r, map);
    try {
        scope->PushRowSource(this);
    } catch (...) {
        // Scope pushes are undone exactly as far as they got: here only the map, and after a
        // failing condition->Prepare both the map and the row source.
        scope->PopMap();
        throw;
    }
    try {
        condition->Prepare(context);
    } catch (...) {
        scope->PopMap();
        scope->PopRowSource();
        throw;
    }
    scope->PopMap();
    scope->PopRowSource();
}

const SQLColumnDescriptor *SQLRSJoin::DoGetColumnDescriptor(int column) {
    // Built on first use and then kept. All entries are added before an address is returned, so
    // the pointers handed out stay valid as the vector does not grow again.
    if (descriptors.empty()) {
        const int l = left->GetNumCols();
        const int r = right->GetNumCols();
        for (int c = 0; c < l; ++c) {
            descriptors.push_back(*left->GetColumnDescriptor(c));
            // A side that can be filled with NULLs becomes nullable even if the child's column is
            // not; this is why the descriptors are copied.
            if (type == SQL_RIGHT_OUTER_JOIN || type == SQL_FULL_OUTER_JOIN) descriptors.back().nullable = TV_TRUE;
        }
        for (int c = 0; c < r; ++c) {
            descriptors.push_back(*right->GetColumnDescriptor(c));
            if (type == SQL_LEFT_OUTER_JOIN || type == SQL_FULL_OUTER_JOIN) descriptors.back().nullable = TV_TRUE;
        }
    }
    if (column < 0 || column >= static_cast<int>(descriptors.size())) return nullptr;
    return &descriptors[column];
}

// Columns of a preserved side come directly from the child; those of a side that may be
// null-extended come from the extension stores once prepared. An address fetched before
// preparation may thus differ from the later one.
const SQLValueStore *SQLRSJoin::DoGetValueStoreAddr(int column) {
    const int l = left->GetNumCols();
    if (column < 0 || column >= l + right->GetNumCols()) return nullptr;
    // Before preparation the extension stores do not exist yet.
    const bool extended = extension != nullptr;
    switch (type) {
        case SQL_INNER_JOIN:
            return column < l ? left->GetValueStoreAddr(column) : right->GetValueStoreAddr(column - l);
        case SQL_LEFT_OUTER_JOIN:
            if (column < l) return left->GetValueStoreAddr(column);
            return extended ? &extension[column - l] : right->GetValueStoreAddr(column - l);
        case SQL_RIGHT_OUTER_JOIN:
            if (column >= l) return right->GetValueStoreAddr(column - l);
            return extended ? &extension[column] : left->GetValueStoreAddr(column);
        case SQL_FULL_OUTER_JOIN:
            if (extended) return &extension[column];
            return column < l ? left->GetValueStoreAddr(column) : right->GetValueStoreAddr(column - l);
    }
    return nullptr;
}

// Each row of a preserved side yields at least one joined row, so a limit of 10 needs at most 10
// of them. The other side and inner joins get no limit, since a row there may find no match.
void SQLRSJoin::DoSetMaxRows(int rows) {
    if (type == SQL_LEFT_OUTER_JOIN || type == SQL_FULL_OUTER_JOIN) left->SetMaxRows(rows);
    if (type == SQL_RIGHT_OUTER_JOIN) right->SetMaxRows(rows);
}

void SQLRSJoin::DoExec() {
    if (type == SQL_FULL_OUTER_JOIN) {
        left->Exec();
        right->Exec();
        buffer->Empty();
        matched.clear();
        rowIds.clear();
        if (fullRightKey >= 0) rightKeys.Start();
        const std::size_t l = static_cast<std::size_t>(left->GetNumCols());
        while (right->Fetch()) {
            // The number is taken before the append, so the first row is 0 and the key index,
            // rowIds and matched all use the same row number.
            if (fullRightKey >= 0) rightKeys.Add(*sources[l + fullRightKey], static_cast<uint32_t>(rowIds.size()));
            rowIds.push_back(buffer->Write(sources.data() + l));
            matched.push_back(false);
        }
        rightKeys.Finish();
        // The right side is finished once buffered, which is why DoBreak does not end it again for
        // this join type.
        right->Break();
    } else {
        // Has the probe read its input afresh at its next execution, since rows kept from an
        // earlier join execution may be outdated.
        if (probe) probe->Reload();
        outer()->Exec();
    }
    fetchState = 1;
}

int SQLRSJoin::DoFetch() { return type == SQL_FULL_OUTER_JOIN ? fullJoinFetch() : otherJoinFetch(); }

// Returns one joined row per call and resumes from fetchState. For a LEFT OUTER join with outer
// rows A (two matches) and B (none), the calls give A with its first match, A with its second, B
// with NULLs, then 0.
int SQLRSJoin::otherJoinFetch() {
    SQLRowSource *o = outer();
    SQLRowSource *in = inner();
    for (;;) {
        if (fetchState == 0) return 0;
        if (fetchState == 1) {
            if (!o->Fetch()) {
                fetchState = 0;
                return 0;
            }
            std::size_t k = 0;
            // Binding must come before in->Exec(), because the probe looks up the key value when
            // it is executed.
            for (Bool more = parameters.First(); more; more = parameters.Next())
                parameters.GetCurrent()->BindVS(outerValues[k++]);
            in->Exec();
            fetchState = 2;
        }
        while (in->Fetch()) {
            // An unknown result, as from a comparison with NULL, is no match either.
            if (condition && condition->Evaluate() != TV_TRUE) continue;
            // Copied only after the condition holds, which reads the children's own stores; the
            // parent reads the copies.
            if (type != SQL_INNER_JOIN)
                for (std::size_t k = 0; k < sources.size(); ++k) extension[k].Copy(sources[k]);
            fetchState = 3;
            return 1;
        }
        in->Break();
        const bool unmatched = fetchState == 2;
        // Set before the null-extended row is returned, so the next call moves on to the next
        // outer row.
        fetchState = 1;
        if (unmatched && type != SQL_INNER_JOIN) {
            for (std::size_t k = 0; k < sources.size(); ++k) SQLNullExtend(extension[k]);
            return 1;
        }
    }
}

// Delivers the left rows with their matches or NULLs first, then the right rows nothing matched.
// With keys 1, 2 on the left and 2, 3 on the right, the result is (1, NULL), (2, 2), (NULL, 3).
int SQLRSJoin::fullJoinFetch() {
    const std::size_t l = static_cast<std::size_t>(left->GetNumCols());
    const std::size_t r = sources.size() - l;
    for (;;) {
        if (fetchState == 1) {
            if (left->Fetch()) {
                for (std::size_t k = 0; k < l; ++k) extension[k].Copy(sources[k]);
                fetchState = 2;
                if (fullRightKey >= 0 && rightKeys.Indexed()) {
                    candidates = rightKeys.Candidates(*sources[fullLeftKey]);
                    candidate = candidates.first;
                }
            } else {
                // Unlike in otherJoinFetch, 0 is not yet the end: it starts the pass over the
                // unmatched right rows.
                fetchState = 0;
            }
            // The scan and bufferRow restart together, because bufferRow must be the number of the
            // row that NextRowForRead returns.
            buffer->Iterate();
            bufferRow = 0;
        }
        if (fetchState == 0) {
            while (const SQLValueStore *row = buffer->NextRowForRead()) {
                // The counter advances for skipped rows too, so it stays in step with the buffer.
                if (matched[bufferRow++]) continue;
                for (std::size_t k = 0; k < r; ++k) extension[l + k].Copy(&row[k]);
                for (std::size_t k = 0; k < l; ++k) SQLNullExtend(extension[k]);
                return 1;
            }
            return 0;
        }
        // With a key index only the right rows of the left key's hash are candidates.
        const bool indexed = fullRightKey >= 0 && rightKeys.Indexed();
        for (;;) {
            std::size_t at = 0;
            const SQLValueStore *row = nullptr;
            if (indexed) {
                if (candidate >= candidates.second) break;
                // The position is advanced at once, so the next call continues with the following
                // candidate of the same left row.
                at = rightKeys.RowAt(candidate++);
                row = buffer->GetForRead(rowIds[at]);
            } else {
                row = buffer->NextRowForRead();
                if (!row) break;
                at = bufferRow++;
            }
            // The copy has to come before the test, because the condition reads the right columns
            // from the extension stores. The whole condition is tested even for indexed
            // candidates, since equal hashes do not prove equal keys.
            for (std::size_t k = 0; k < r; ++k) extension[l + k].Copy(&row[k]);
            if (condition && condition->Evaluate() != TV_TRUE) continue;
            // Keeps this right row out of the final pass, however many left rows match it.
            matched[at] = true;
            fetchState = 3;
            return 1;
        }
        const bool unmatched = fetchState == 2;
        fetchState = 1;
        if (unmatched) {
            // Also overwrites the values left behind by the last candidate that failed the
            // condition.
            for (std::size_t k = 0; k < r; ++k) SQLNullExtend(extension[l + k]);
            return 1;
        }
    }
}

void SQLRSJoin::DoBreak() {
    outer()->Break();
    // The inner side is open only in states 2 and 3; in state 1 it is either not yet executed or
    // already ended by otherJoinFetch.
    if (type != SQL_FULL_OUTER_JOIN && (fetchState == 2 || fetchState == 3)) inner()->Break();
    if (buffer) buffer->Empty();
    if (probe) probe->Release();
    matched.clear();
    rowIds.clear();
    rightKeys.Clear();
    if (condition) condition->Reset();
    fetchState = 0;
}

// The name brings the opening parenthesis that the last line closes, and extra() adds lines
// between the join type and the children.
void SQLRSJoin::logJoin(const char *name, const std::function<void()> &extra) {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << name << endl << incind;
    log << "JoinType: " << SQLGetJoinTypeName(type) << endl;
    extra();
    log << "LeftRS: ";
    left->Log();
    log << "RightRS: ";
    right->Log();
    SQLRSLogJoinCondition(condition);
    log << decind << ")" << endl;
}

// Does not look at the log flag itself; logJoin tests it before calling.
void SQLRSLogJoinCondition(const SQLRSSCSearchCond *condition) {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Join condition: ";
    if (condition) {
        condition->Log();
        log << endl;
    } else {
        log << endl << "-- none --" << endl;
    }
}

void SQLRSJoin::DoLog() {
    logJoin("SQLRSJoin(", [] {});
}

void SQLRSJoin::DoAcceptVisit(SQLVisitor &visitor) {
    left->AcceptVisit(visitor);
    // A child's visit leaves its row source on the visitor's scope, so it is popped here. The join
    // then pushes itself for its condition and leaves that entry for its own caller to pop.
    visitor.Scope().PopRowSource();
    right->AcceptVisit(visitor);
    visitor.Scope().PopRowSource();
    visitor.Scope().PushRowSource(this);
    if (condition) condition->AcceptVisit(visitor);
    visitor.VisitSQLRSJoin(this);
}

void SQLRSJoin::GetColumnRefs(int level, SQLRSSCColumnRefType kind, pSQLRSSCColumnRefList *list) {
    left->GetColumnRefs(level, kind, list);
    right->GetColumnRefs(level, kind, list);
    if (condition) condition->GetColumnRefs(level, kind, list);
}

void SQLRSJoin::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *list) {
    left->CRefs2ParameterRefs(level, columns, list);
    right->CRefs2ParameterRefs(level, columns, list);
    if (condition) condition->CRefs2ParameterRefs(level, columns, list);
}

// An inner join row needs both sides, so one rejecting side is enough. In a LEFT or RIGHT OUTER
// join only the preserved side counts, as a rejected inner row still leaves a null-extended one.
// FULL OUTER needs both to reject, because either side alone can produce a row.
Bool SQLRSJoin::RejectsAllOnNullifiedCols(int level, IntervalList *columns) {
    switch (type) {
        case SQL_INNER_JOIN:
            return left->RejectsAllOnNullifiedCols(level, columns) || right->RejectsAllOnNullifiedCols(level, columns);
        case SQL_LEFT_OUTER_JOIN:
            return left->RejectsAllOnNullifiedCols(level, columns);
        case SQL_RIGHT_OUTER_JOIN:
            return right->RejectsAllOnNullifiedCols(level, columns);
        case SQL_FULL_OUTER_JOIN:
            return left->RejectsAllOnNullifiedCols(level, columns) && right->RejectsAllOnNullifiedCols(level, columns);
    }
    return false;
}

SQLRowSource *SQLRSJoin::PullFilter(SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSJoin", 112, "Unexpected message SQLRSJoin::PullFilter");
}

SQLRowSource *SQLRSJoin::PullNullify(intList **, SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSJoin", 118, "Unexpected message SQLRSJoin::PullNullify");
}
