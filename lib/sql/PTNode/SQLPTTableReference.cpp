// FROM elements: names, duplicates, FOR UPDATE, iteration and traces.
#include "sql/PTNode/SQLPTTableReference.h"

#include <cstring>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/PTNode/SQLPTJoin.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

// Walks the tables of FROM elements and compares their names, with a cursor stored in the elements
// themselves. A join passes the walk to its left child and then its right, down to single tables
// that each yield themselves once. Every search restarts that cursor, so a second walk over the
// same element breaks the first. The nodes belong to the elements until they are extracted or
// resolved.
const char *SQLPTTableReference::IterGetTableName() { return IterGetTable()->GetCorrelationName(); }

// Moves this element's cursor, so it must not be called on an element that is being iterated.
// Hidden tables are skipped, as their names are not exposed.
Bool SQLPTTableReference::ExposedTableExists(const char *name) {
    for (IterStart(true); !IterAtEnd(); IterToNext())
        if (std::strcmp(IterGetTable()->GetCorrelationName(), name) == 0) return true;
    return false;
}

// other is walked in full for each table of this element, so the two must not share any element.
// The table returned belongs to this one, not to other.
SQLPTTable *SQLPTTableReference::FindFirstExposedTableAlsoIn(SQLPTTableReference *other) {
    for (IterStart(true); !IterAtEnd(); IterToNext()) {
        SQLPTTable *table = IterGetTable();
        if (other->ExposedTableExists(table->GetCorrelationName())) return table;
    }
    return nullptr;
}

SQLPTTable *SQLPTTableReference::FindFirstExposedTableAlsoIn(SQLVTMultiJoin *other) {
    for (IterStart(true); !IterAtEnd(); IterToNext()) {
        SQLPTTable *table = IterGetTable();
        if (other->ExposedTableExists(table->GetCorrelationName())) return table;
    }
    return nullptr;
}

void SQLPTTableReference::SetForUpdate(Bool flag) {
    for (IterStart(false); !IterAtEnd(); IterToNext()) IterGetTable()->SetForUpdate(flag);
}

SQLPTTable::SQLPTTable(SQLVTTable *table, Bool h) : hidden(h), namesTable(true), node(table), alias(nullptr) {
    // The qualified call sets the line of the element alone; SQLPTTable::SetLineNumber would also
    // write it to the node, which is where it comes from.
    SQLVTObject::SetLineNumber(table->GetLineNumber());
}

SQLPTTable::SQLPTTable(SQLVTNode *query, char *a) : hidden(false), namesTable(false), node(query), alias(a) {}

SQLPTTable::~SQLPTTable() {
    // After the node has been handed over only the alias is freed; it is null for a named table,
    // which delete[] accepts.
    if (ownsNode) delete node;
    delete[] alias;
}

const char *SQLPTTable::GetCorrelationName() const {
    return namesTable ? static_cast<SQLVTTable *>(node)->GetExposedName() : alias;
}

const char *SQLPTTable::GetBaseName() const { return namesTable ? static_cast<SQLVTTable *>(node)->GetName() : alias; }

// node keeps pointing at the table, so the name getters still work for as long as the new owner
// keeps it alive.
SQLVTNode *SQLPTTable::ExtractVTTable() {
    ownsNode = false;
    return node;
}

// A derived table ignores the flag, and IsForUpdate reports false for it.
void SQLPTTable::SetForUpdate(Bool flag) {
    if (namesTable) static_cast<SQLVTTable *>(node)->SetForUpdate(flag);
}

Bool SQLPTTable::IsForUpdate() const { return namesTable && node->IsForUpdate(); }

void SQLPTTable::SetLineNumber(int line) {
    SQLVTObject::SetLineNumber(line);
    node->SetLineNumber(line);
}

// With offset 10 and a node of 4 columns this table covers ids 10 to 13 and returns 14, where a
// join starts its right side.
int SQLPTTable::SetColumnIdOffset(int offset) {
    columnIdOffset = offset;
    return offset + node->GetNumCols();
}

void SQLPTTable::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "PTTable(" << endl << incind;
    if (namesTable) log << "IsHidden: " << hidden << endl;
    log << "Correlation name: " << GetCorrelationName() << endl;
    node->Log();
    log << decind << ")" << endl;
}

SQLPTJoin::SQLPTJoin(SQLJoinType type, SQLPTTableReference *l, SQLPTTableReference *r, SQLVTSCSearchCond *c)
    : joinType(type), left(l), right(r), on(c) {
    SQLVTObject::SetLineNumber(l->GetLineNumber());
    firstDuplicate = l->GetFirstDuplicateTable();
    if (!firstDuplicate) firstDuplicate = r->GetFirstDuplicateTable();
    // Runs only when neither side has a duplicate of its own, and reports the table of the right
    // side, the later of the two.
    if (!firstDuplicate) firstDuplicate = r->FindFirstExposedTableAlsoIn(l);
    // The depth is one more than the deepest part: left 1, right 3 and condition 2 give 4.
    int depth = l->GetDepth() > r->GetDepth() ? l->GetDepth() : r->GetDepth();
    if (c && c->GetDepth() > depth) depth = c->GetDepth();
    SetDepth(depth + 1);
}

SQLPTJoin::~SQLPTJoin() {
    delete left;
    delete right;
    delete on;
}

void SQLPTJoin::startChild(SQLPTTableReference *child) {
    current = child;
    child->IterStart(skipHidden);
    // A null current is the end marker, so a child without visible tables, such as a single hidden
    // one, must not stay current.
    if (child->IterAtEnd()) current = nullptr;
}

void SQLPTJoin::IterStart(Bool skip) {
    skipHidden = skip;
    startChild(left);
    if (!current) startChild(right);
}

// Needs a current child, so it must not be called once IterAtEnd is true.
void SQLPTJoin::IterToNext() {
    SQLPTTableReference *child = current;
    child->IterToNext();
    if (!child->IterAtEnd()) return;
    current = nullptr;
    // Once the left child is used up the right one starts; after the right child current stays
    // null and the walk ends.
    if (child == left) startChild(right);
}

void SQLPTJoin::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "PTJoin(JoinType: " << SQLGetJoinTypeName(joinType) << endl << incind;
    left->Log();
    right->Log();
    if (on) {
        log << "On condition:" << endl << incind;
        on->Log();
        log << decind;
    }
    log << decind << ")" << endl;
}
