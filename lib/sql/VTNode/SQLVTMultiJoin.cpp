// FROM list: adding items with the duplicate check, iteration, FOR UPDATE and index hints.
#include "sql/VTNode/SQLVTMultiJoin.h"

#include <cstring>
#include <memory>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTHints.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCRefers.h"

// Holds the FROM list, owning its items and the references array. Adding an item checks for
// duplicate exposed names, gives the item its column offset and passes on FOR UPDATE. Walking the
// tables uses one cursor kept in the node, which marking for update and placing index hints also
// move, so neither may be called during another walk of the same list.
SQLVTMultiJoin::~SQLVTMultiJoin() {
    for (int i = 0; i < items.NrElements(); ++i) delete items[i];
    if (references) {
        for (int i = 0; i < references->NrElements(); ++i) delete (*references)[i];
        delete references;
    }
}

// Takes ref in every case, also when it throws. Returns the item's position, or -1 when ref was
// merged into an identical table and freed.
int SQLVTMultiJoin::AddTableReference(SQLPTTableReference *ref, Bool mergeIdentical) {
    std::unique_ptr<SQLPTTableReference> owned(ref);
    Bool foundNow = false;
    // Just the first duplicate is kept; once one is known, later items are not searched.
    if (!firstDuplicate) {
        firstDuplicate = ref->FindFirstExposedTableAlsoIn(this);
        if (!firstDuplicate) firstDuplicate = ref->GetFirstDuplicateTable();
        foundNow = firstDuplicate != nullptr;
    }
    // Merging needs a duplicate found by this very call; one left from an earlier call stays
    // recorded.
    if (foundNow && mergeIdentical && firstDuplicate->IsTableName() && items.NrElements() > 0 && ref->IsTable() &&
        ref->IsTableName()) {
        SQLPTTable *added = ref->AsTable();
        for (int i = 0; i < items.NrElements(); ++i) {
            SQLPTTable *listed = items[i]->AsTable();
            if (listed && listed->IsTableName() &&
                std::strcmp(listed->GetCorrelationName(), added->GetCorrelationName()) == 0 &&
                std::strcmp(listed->GetBaseName(), added->GetBaseName()) == 0) {
                // Cleared because it may point into ref, which is freed on return, and so that
                // later items are checked again.
                firstDuplicate = nullptr;
                return -1;
            }
        }
    }
    // Covers items added after MarkTablesForUpdate has run.
    if (forUpdate) ref->SetForUpdate(true);
    const int next = ref->SetColumnIdOffset(nextOffset);
    items.Insert(ref);
    // Released after the insert, so that ref is still freed if the insert throws; nextOffset also
    // moves on only then.
    owned.release();
    nextOffset = next;
    // The list is one deeper than its deepest item: an item of depth 4 raises it to at least 5.
    if (ref->GetDepth() + 1 > GetDepth()) SetDepth(ref->GetDepth() + 1);
    return items.NrElements() - 1;
}

// The old array is freed first, so refers must not be the array already held.
void SQLVTMultiJoin::SetReferences(pSQLVTSCRefersArray *refers) {
    if (references) {
        for (int i = 0; i < references->NrElements(); ++i) delete (*references)[i];
        delete references;
    }
    references = refers;
}

void SQLVTMultiJoin::MarkTablesForUpdate() {
    for (IterStartExposed(); !IterAtEnd(); IterToNext()) IterGetTable()->SetForUpdate(true);
    forUpdate = true;
}

Bool SQLVTMultiJoin::ExposedTableExists(const char *name) {
    for (int i = 0; i < items.NrElements(); ++i)
        if (items[i]->ExposedTableExists(name)) return true;
    return false;
}

void SQLVTMultiJoin::iterStart(Bool exposed) {
    exposedOnly = exposed;
    index = 0;
    if (index < items.NrElements()) items[index]->IterStart(exposedOnly);
    skipEmptyItems();
}

// Keeps the rule that the cursor is either on an item with a current table or past the last item.
// If item 0 has no tables and item 1 has two, the walk starts in item 1.
void SQLVTMultiJoin::skipEmptyItems() {
    while (index < items.NrElements() && items[index]->IterAtEnd()) {
        ++index;
        if (index < items.NrElements()) items[index]->IterStart(exposedOnly);
    }
}

// Not to be called at the end, where index lies past the last item; the same goes for
// IterGetTable.
void SQLVTMultiJoin::IterToNext() {
    items[index]->IterToNext();
    skipEmptyItems();
}

SQLPTTable *SQLVTMultiJoin::IterGetTable() { return items[index]->IterGetTable(); }

Bool SQLVTMultiJoin::IsForUpdate() const {
    if (forUpdate) return true;
    auto *self = const_cast<SQLVTMultiJoin *>(this);
    // Iterates element by element so that a caller's running iteration is left alone.
    for (int i = 0; i < items.NrElements(); ++i) {
        SQLPTTableReference *item = self->items[i];
        // Passing false asks for the tables that are not exposed as well.
        for (item->IterStart(false); !item->IterAtEnd(); item->IterToNext())
            if (item->IterGetTable()->IsForUpdate()) return true;
    }
    return false;
}

void SQLVTMultiJoin::SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) {
    for (Bool more = hints->First(); more; more = hints->Next()) {
        // Must be a reference, so that extracting the index numbers clears the pointer in the list
        // itself and the clause does not free them again.
        SQLVTIndexHint &hint = hints->GetCurrent();
        // Already handed over.
        if (!hint.indexHints) continue;
        SQLPTTable *target = nullptr;
        for (IterStartExposed(); !IterAtEnd() && !target; IterToNext()) {
            SQLPTTable *table = IterGetTable();
            if (table->IsTableName() && std::strcmp(table->GetCorrelationName(), hint.table->GetText()) == 0)
                target = table;
        }
        // Hints placed before the unknown name stay with their tables.
        if (!target)
            throw SQLExSyntaxError("42I04", SQLString("Unknown table '") + hint.table->GetText() + "'",
                                   hint.table->GetLineNumber());
        // From here on the table node holds the index numbers.
        target->GetVTTable()->AsVTTable()->SetIndexHints(hint.ExtractIndexHints());
    }
}

void SQLVTMultiJoin::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTMultiJoin(" << endl << incind;
    log << "ForUpdate: " << forUpdate << endl;
    log << "TableReferences:" << endl << incind;
    for (int i = 0; i < items.NrElements(); ++i) items[i]->Log();
    log << decind;
    if (references) {
        log << "References:" << endl << incind;
        for (int i = 0; i < references->NrElements(); ++i) {
            (*references)[i]->Log();
            log << endl;
        }
        log << decind;
    }
    logHints();
    log << decind << ")" << endl;
}
