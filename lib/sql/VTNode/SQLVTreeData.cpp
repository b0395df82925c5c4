// Tree data: parameters created on demand, the table list and the company-number fixpoint.
#include "sql/VTNode/SQLVTreeData.h"

#include <cstring>
#include <memory>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/VTNode/SQLVTTable.h"

namespace {
// Holds the state that the trees of one statement share. Implicit parameters are created on first
// request and the same object is returned afterwards, so all references to one read the same
// value. Named parameters sit in a list that owns text and object, with a hash index viewing that
// same text. The destructor frees these, the join parameters and the retry specifications, but not
// the tables, the retry filter or the entries of compnrParameters. Company sets are computed by
// starting every table at the full set and re-evaluating the set expressions until a pass changes
// nothing, and the ANSI check builds on that result.
SQLParameter *typed(SQLType type) {
    auto *p = new SQLParameter;
    p->SetType(type, 0, 1);
    return p;
}
}  // namespace

SQLVTreeData::SQLVTreeData() : compnrParameters(10), compnrJoinParameters(10) {}

SQLVTreeData::~SQLVTreeData() {
    delete defaultCompnr;
    for (int i = 0; i < compnrJoinParameters.NrElements(); ++i) delete compnrJoinParameters[i];
    delete currentDate;
    delete currentTimestamp;
    delete transStartTimestamp;
    for (Bool more = named.First(); more; more = named.Next()) {
        delete[] named.GetCurrent().name;
        delete named.GetCurrent().parameter;
    }
    if (retrySpecs) {
        // The list does not free what its entries point to, so both pointers go before the list
        // itself.
        for (Bool more = retrySpecs->First(); more; more = retrySpecs->Next()) {
            delete retrySpecs->GetCurrent().saved;
            delete retrySpecs->GetCurrent().parameter;
        }
        delete retrySpecs;
    }
}

void SQLVTreeData::SetRetry(SQLVTNode *filter, SQLRetrySpecList *specs, int clauseType) {
    retryFilter = filter;
    retrySpecs = specs;
    retryClauseType = clauseType;
}

void SQLVTreeData::CreateSelectTargetList() { selectTargets = RefPtr<SQLSelectTargetArray>(new SQLSelectTargetArray); }

void SQLVTreeData::AddSelectTarget(char *name, Bool derived) {
    // The text is copied into the target below, so the buffer is freed on return and also when the
    // insertion throws.
    std::unique_ptr<char[]> owned(name);
    if (!selectTargets.Get()) CreateSelectTargetList();
    // A null name is stored as empty text with hasName false, which keeps it distinct from a name
    // that really is empty.
    selectTargets->push_back(SQLSelectTarget{name ? name : "", name != nullptr, derived});
}

// The target list must exist and i must be in range, as neither is checked. The returned name
// points into the stored target and is valid only while that target stays in place.
void SQLVTreeData::GetSelectTarget(int i, const char **name, Bool *derived) const {
    const SQLSelectTarget &target = (*selectTargets)[static_cast<size_t>(i)];
    *name = target.hasName ? target.name.c_str() : nullptr;
    *derived = target.derived;
}

void SQLVTreeData::LogSelectTargets() const {
    SQLLogger &log = *SQLLogger::Instance();
    if (selectTargets.Get()) {
        log << endl << "SQL Select targets:" << endl << incind;
        for (size_t i = 0; i < selectTargets->size(); ++i) {
            const SQLSelectTarget &target = (*selectTargets)[i];
            log << "[" << static_cast<int>(i) << "] ";
            if (target.hasName) {
                log << target.name.c_str();
                if (target.derived) log << " (derived)";
            } else {
                log << "<NULL>";
            }
            log << endl;
        }
        log << decind;
    }
    if (selectStarTables.Get()) {
        log << "SQL Select star tables:" << endl << incind;
        for (const SQLSelectStarTable &table : *selectStarTables)
            log << " Name: " << table.name.c_str() << " ForUpdate: " << static_cast<int>(table.flag) << endl;
        log << decind;
    }
}

void SQLVTreeData::CreateSelectStarTableList() {
    selectStarTables = RefPtr<SQLSelectStarTableList>(new SQLSelectStarTableList);
}

void SQLVTreeData::AddSelectStarTable(int tableId, const char *name, Bool flag) {
    if (!selectStarTables.Get()) CreateSelectStarTableList();
    selectStarTables->push_back(SQLSelectStarTable{tableId, name, flag});
}

Bool SQLVTreeData::TableInSelectStarTableList(int tableId) const {
    if (!selectStarTables.Get()) return false;
    for (const SQLSelectStarTable &table : *selectStarTables)
        if (table.tableId == tableId) return true;
    return false;
}

// The use count, not the pointer, decides what GetDefaultCompnrParameter returns. After two calls
// here and two releases the count is 0 and the getter gives null, yet the object is kept and a
// further call returns it again.
SQLParameter *SQLVTreeData::GetOrCreateDefaultCompnrParameter() {
    if (!defaultCompnr) defaultCompnr = typed(JSQL_INTEGER);
    ++defaultCompnrUses;
    return defaultCompnr;
}

SQLParameter *SQLVTreeData::GetOrCreateCurrentDateParameter() {
    if (!currentDate) currentDate = typed(JSQL_DATE);
    return currentDate;
}

SQLParameter *SQLVTreeData::GetOrCreateCurrentTimestampParameter() {
    if (!currentTimestamp) currentTimestamp = typed(JSQL_TIMESTAMP);
    return currentTimestamp;
}

SQLParameter *SQLVTreeData::GetOrCreateTransStartTimestampParameter() {
    if (!transStartTimestamp) transStartTimestamp = typed(JSQL_TIMESTAMP);
    return transStartTimestamp;
}

std::size_t SQLVTreeData::nameComparisons = 0;

std::size_t SQLVTreeData::NameComparisons() { return nameComparisons; }

SQLParameter *SQLVTreeData::GetImplementationParameter(char *name) {
    // Owns the text until the list has taken it, so it is freed when the name is already known or
    // when something below throws.
    std::unique_ptr<char[]> ownedName(name);
    if (name) {
        auto found = namedByName.find(std::string_view(name));
        if (found != namedByName.end()) return found->second;
    }
    std::unique_ptr<SQLParameter> parameter(new SQLParameter);
    // The index keys on the name text that the list owns; it is filled first and undone
    // should the list fail to grow.
    if (name) namedByName.emplace(std::string_view(name), parameter.get());
    try {
        named.Append(SQLNamedParameter{name, parameter.get()});
    } catch (...) {
        // The index entry has to go before unwinding frees the text, because its key is only a
        // view of that text.
        if (name) namedByName.erase(std::string_view(name));
        throw;
    }
    // From here the list entry owns both, and the destructor frees them. The pointer returned to
    // the caller is not theirs to delete.
    ownedName.release();
    return parameter.release();
}

void SQLVTreeData::AddCompnrParameter(SQLParameter *parameter) {
    // Ids are compared rather than addresses, so two objects with the same id are entered once.
    for (int i = 0; i < compnrParameters.NrElements(); ++i)
        if (compnrParameters[i]->GetId() == parameter->GetId()) return;
    compnrParameters.Insert(parameter);
}

void SQLVTreeData::AddCompnrJoinParameter(SQLParameter *parameter) {
    try {
        compnrJoinParameters.Insert(parameter);
    } catch (...) {
        // The parameter was handed over with the call, so it is deleted here when the array cannot
        // take it; the caller must not touch it after an exception.
        delete parameter;
        throw;
    }
}

void SQLVTreeData::UnbindCompnrJoinParameters() {
    for (int i = 0; i < compnrJoinParameters.NrElements(); ++i) compnrJoinParameters[i]->Unbind();
}

// The two overloads replace each other's setting, so the last call wins: this one clears the
// parameter, the other sets the constant to 0.
void SQLVTreeData::SetMaxRows(int rows) {
    maxRowsSet = true;
    maxRowsParameter = nullptr;
    maxRowsConstant = rows;
}

void SQLVTreeData::SetMaxRows(SQLParameter *parameter) {
    maxRowsSet = true;
    maxRowsParameter = parameter;
    maxRowsConstant = 0;
}

void SQLVTreeData::RemoveLastTable() {
    int index = 0;
    // With three tables the third, at index 2, is deleted. On an empty list this is -1 and the
    // loop never runs, so nothing happens.
    const int last = tables.NrElements() - 1;
    for (Bool more = tables.First(); more; more = tables.Next(), ++index) {
        if (index == last) {
            tables.DeleteCurrent();
            // The deletion used the list's cursor, so it is put back on the first table.
            tables.First();
            return;
        }
    }
}

void SQLVTreeData::CalculateMinimalTableCompnrSets() {
    SQLLogger &log = *SQLLogger::Instance();
    const Bool trace = log.LogFlagIsSet(SQLLogger::Optim::SimplifyTree);
    // Each call starts afresh: the sets go back to full and the join parameters are unbound, so
    // results of an earlier execution do not carry over.
    for (Bool more = tables.First(); more; more = tables.Next())
        *tables.GetCurrent()->GetCompnrSet() = SQLVTCompnrSet::Full();
    UnbindCompnrJoinParameters();
    if (trace) log << "SQLVTreeData::CalculateMinimalTableCompnrSets:" << endl;
    // The number of tables limits the passes: three tables get at most three, and fewer when a
    // pass leaves every set as it was.
    const int passes = tables.NrElements();
    for (int pass = 0; pass < passes; ++pass) {
        if (trace) log << "  iteration " << pass << endl;
        Bool changed = false;
        for (Bool more = tables.First(); more; more = tables.Next()) {
            SQLVTTable *table = tables.GetCurrent();
            SQLVTCompnrSet result = table->GetCompnrSetExpr()->Evaluate();
            // The comparison must come before the new set is stored. Once one table has changed,
            // the rest of the pass skips it, since another pass is already due.
            if (!changed && !(result == *table->GetCompnrSet())) changed = true;
            *table->GetCompnrSet() = result;
            if (trace) {
                log << "    " << table->GetName();
                if (table->GetCorrelationName() && std::strcmp(table->GetCorrelationName(), table->GetName()) != 0)
                    log << " " << table->GetCorrelationName();
                log << " (id " << table->GetId() << "): " << endl << "      expr: ";
                table->GetCompnrSetExpr()->Log();
                log << endl << "      set : ";
                result.Log();
                log << endl;
            }
        }
        if (!changed) break;
    }
}

// Recomputes the sets first, so it overwrites those the tables had. The first table of each kind
// is remembered for the message: with a restricted, b unrestricted and c restricted, the error
// names a and b and carries a's line. A list with only one kind, or an empty one, passes.
void SQLVTreeData::ValidateTableCompnrSets() {
    CalculateMinimalTableCompnrSets();
    SQLVTTable *unrestricted = nullptr, *restricted = nullptr;
    for (Bool more = tables.First(); more; more = tables.Next()) {
        SQLVTTable *table = tables.GetCurrent();
        if (table->GetCompnrSet()->IsUnrestricted()) {
            if (!unrestricted) unrestricted = table;
        } else if (!restricted) {
            restricted = table;
        }
    }
    if (!unrestricted || !restricted) return;
    throw SQLExSyntaxError("42I89",
                           SQLString("The company_nr column of '") + restricted->GetExposedName() +
                               "' is restricted, while the company_nr column of '" + unrestricted->GetExposedName() +
                               "' is not restricted, which is not allowed in ANSI parse mode",
                           restricted->GetLineNumber());
}
