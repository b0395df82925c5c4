// The prepared row set: buffering at the first fetch or skip, delivery from the buffer,
// skipping in the child before and in the buffer after, and its dissolving.
#include "sql/RowSource/SQLRSPrepare.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Reads the child's whole result into a row buffer and delivers it from there. DoPrepare sets up
// the buffer and the stores, DoExec empties the buffer, and the first fetch or skip fills it,
// after which advance() steps through the row ids. Messages that would push work into the operator
// or pull it out end in unexpected(), so a parent must not send them.
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSPrepare", line, "Unexpected message SQLRSPrepare::%s", operation);
}
}  // namespace

SQLRowSource *SQLRSPrepare::OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) {
    child = child->OptimizeTree(hints, conditions);
    // The question goes to the child's new root, since OptimizeTree may have replaced it. A child
    // whose rows are already prepared makes a second buffer pointless.
    if (child->RowSetIsPrepared()) return dissolve();
    return this;
}

SQLRowSource *SQLRSPrepare::PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) { unexpected(40, "PushFilter"); }
SQLRowSource *SQLRSPrepare::PullFilter(SQLRSSCSearchCond **) { unexpected(41, "PullFilter"); }
SQLRowSource *SQLRSPrepare::PullNullify(intList **, SQLRSSCSearchCond **) { unexpected(42, "PullNullify"); }
Bool SQLRSPrepare::PushSort(SQLSortSpecList *, SQLTruthValue *) { unexpected(43, "PushSort"); }
SQLRowSource *SQLRSPrepare::PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) {
    unexpected(45, "PushGroup");
}
SQLRowSource *SQLRSPrepare::PushProject(SQLRSSCValueExprRefPtrList *, Bool *) { unexpected(47, "PushProject"); }
Bool SQLRSPrepare::RowSetIsPrepared() { unexpected(48, "RowSetIsPrepared"); }
SQLRowSource *SQLRSPrepare::CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) {
    unexpected(50, "CombineJoin");
}

void SQLRSPrepare::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    numCols = child->GetNumCols();
    outputs = std::make_unique<SQLValueStore[]>(numCols > 0 ? numCols : 1);
    childValues.clear();
    std::vector<const SQLColumnDescriptor *> columns;
    for (int c = 0; c < numCols; ++c) {
        // The child's addresses are collected once, after its preparation, and serve as the source
        // for every row written.
        childValues.push_back(child->GetValueStoreAddr(c));
        columns.push_back(child->GetColumnDescriptor(c));
    }
    buffer = std::make_unique<SQLVSBuffer>(columns);
    rowIds.clear();
}

const SQLValueStore *SQLRSPrepare::DoGetValueStoreAddr(int column) {
    if (!outputs || column < 0 || column >= numCols) return nullptr;
    return &outputs[column];
}

void SQLRSPrepare::DoExec() {
    restart = true;
    buffered = false;
    buffer->Empty();
    rowIds.clear();
    child->Exec();
}

void SQLRSPrepare::bufferRows() {
    while (child->Fetch() == 1) rowIds.push_back(buffer->Write(childValues.data()));
    buffered = true;
}

bool SQLRSPrepare::advance() {
    if (restart) {
        // The first step after an execution goes to row 0 and not past it.
        restart = false;
        current = 0;
    } else {
        ++current;
    }
    return current < rowIds.size();
}

int SQLRSPrepare::DoFetch() {
    if (!buffered) bufferRows();
    if (!advance()) return 0;
    // The row is copied out before its buffer entry is released, so the caller's addresses stay
    // the same from row to row.
    const SQLValueStore *row = buffer->GetForRead(rowIds[current]);
    for (int c = 0; c < numCols; ++c) outputs[c].Copy(&row[c]);
    buffer->Release(rowIds[current]);
    return 1;
}

int SQLRSPrepare::DoSkipRows(int count) {
    if (!buffered) {
        // Rows skipped before the first fetch are never buffered.
        const int skipped = child->SkipRows(count);
        // A short count means the child has run out, so the buffer stays empty and is only marked
        // as filled. Otherwise the remaining rows are read at once.
        if (skipped == count)
            bufferRows();
        else
            buffered = true;
        return skipped;
    }
    // The skipped rows stay in the buffer until Break; the next fetch takes the row after.
    if (!advance()) return 0;
    const std::size_t left = rowIds.size() - current;
    const int skipped = static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(count)));
    // advance() has already moved to the first row to skip, hence the minus one. With ten rows and
    // row 2 delivered last, skipping four moves to 3 and then to 6, and the next fetch delivers
    // row 7.
    current += static_cast<std::size_t>(skipped) - 1;
    return skipped;
}

void SQLRSPrepare::DoBreak() {
    rowIds.clear();
    // There is no buffer yet if Break comes before the first preparation.
    if (buffer) buffer->Empty();
    child->Break();
}

void SQLRSPrepare::DoLog() {
    logBlock("SQLRSPrepare(", [](SQLLogger &) {});
}

void SQLRSPrepare::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [] {}, [&] { visitor.VisitSQLRSPrepare(this); });
}
