// The company-number join: its cloner, its own parameters and trace.
#include "sql/RowSource/SQLRSCompnrJoin.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SQLRSCloner.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"

namespace {
// Walking a list moves its internal cursor, so even a const list must be cast. Nested walks of the
// same list would disturb each other.
template <class T>
List<T> &mutableList(const List<T> &list) {
    return const_cast<List<T> &>(list);
}
}  // namespace

// Wraps the right child in a cloner that shares the given parameters. Column and parameter lists
// are filled in the same order, so the entry at a position in one belongs to that position in the
// other.
SQLRSCompnrJoin::SQLRSCompnrJoin(SQLJoinType type, SQLRowSource *left, SQLRowSource *right,
                                 SQLRSSCSearchCond *condition, const List<int> &columns,
                                 const List<SQLParameter *> &given, SQLLanguageParameter *language)
    : SQLRSJoin(type, left, new SQLRSCloner(right, given, language), condition), language(language) {
    for (Bool more = mutableList(columns).First(); more; more = mutableList(columns).Next()) {
        compnrColumns.Append(mutableList(columns).GetCurrent());
        parameterColumns.Append(mutableList(columns).GetCurrent());
    }
    for (Bool more = mutableList(given).First(); more; more = mutableList(given).Next()) {
        SQLParameter *p = mutableList(given).GetCurrent();
        // The cloner reads these values with GetInteger to form its key, so they are typed as
        // integers here.
        p->SetType(JSQL_INTEGER, 0, 1);
        compnrParameters.Append(p);
        parameters.Append(p);
    }
}

// Deletes only the parameters that are not company numbers, since those came from outside and the
// cloner and copies of this join point to them too. Emptying the list leaves no dangling pointers
// in it.
SQLRSCompnrJoin::~SQLRSCompnrJoin() {
    for (Bool more = parameters.First(); more; more = parameters.Next())
        if (ownsParameter(parameters.GetCurrent())) delete parameters.GetCurrent();
    parameters.Empty();
}

// Compares addresses, not values: a parameter counts as owned unless that very object is among the
// company parameters.
bool SQLRSCompnrJoin::ownsParameter(const SQLParameter *parameter) const {
    for (Bool more = mutableList(compnrParameters).First(); more; more = mutableList(compnrParameters).Next())
        if (mutableList(compnrParameters).GetCurrent() == parameter) return false;
    return true;
}

// The copy shares this join's company parameters and takes the column numbers as they stand now,
// including any renumbering by SimplifyTree. A missing condition stays null.
SQLRowSource *SQLRSCompnrJoin::DoClone(const List<SQLParameter *> *cloneParameters) const {
    // The cloned right child is a cloner; the new join wraps it in one of its own.
    return new SQLRSCompnrJoin(type, left->Clone(cloneParameters), right->Clone(cloneParameters),
                               condition ? condition->Clone(cloneParameters) : nullptr, compnrColumns, compnrParameters,
                               language);
}

// The base join simplifies first, then the company columns are renumbered in place: column 5
// becomes the mapping's entry at index 5. An empty mapping means the numbers stay.
SQLRowSource *SQLRSCompnrJoin::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRowSource *self = SQLRSJoin::SimplifyTree(info);
    if (info && info->columnIdMapping.NrElements() > 0)
        for (Bool more = compnrColumns.First(); more; more = compnrColumns.Next())
            compnrColumns.SetCurrent(info->columnIdMapping[compnrColumns.GetCurrent()]);
    return self;
}

void SQLRSCompnrJoin::DoLog() {
    logJoin("SQLRSCompnrJoin(", [&] {
        SQLLogger &log = *SQLLogger::Instance();
        Bool more = compnrColumns.First();
        // Walks both lists in step to print each column beside its parameter, and stops at the end
        // of the shorter one.
        for (Bool p = compnrParameters.First(); more && p; more = compnrColumns.Next(), p = compnrParameters.Next()) {
            log << "ColumnId: " << compnrColumns.GetCurrent() << " Parameter: ";
            compnrParameters.GetCurrent()->Log();
            log << endl;
        }
    });
}
