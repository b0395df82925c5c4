// Column usage of the simplification pass: merging, splitting, joining and trace.
#include "sql/RowSource/SQLRSSimplifyInfo.h"

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRowSource.h"

// Records which output columns a consumer reads and in which languages, and applies the
// renumbering that comes back to expressions and conditions. The usage is one ordered map from
// column to language bits; Split and Join cut it and shift its keys for inputs that count their
// columns from 0. The walk functions and Walk all move the one cursor kept with the map, so two
// walks over the same info disturb each other. Renumber is for the time after columnIdMapping has
// been filled; while that is empty it changes nothing.
SQLRSSimplifyInfo::UsedLangs SQLRSSimplifyInfo::AllLangs() {
    const int n = SQLRuntime::DataLanguageCount();
    // Shifting a 64-bit value by 64 is undefined, so the full mask is written out; 3 languages
    // give (1 << 3) - 1 = 7.
    if (n >= 64) return ~UsedLangs{0};
    return n <= 0 ? 0 : (UsedLangs{1} << n) - 1;
}

int SQLRSSimplifyInfo::ColumnUsageInfo::IntCompare(const int &a, const int &b, const void *) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

SQLRSSimplifyInfo::ColumnUsageInfo::ColumnUsageInfo() : ColumnUsageInfo(new Usages(IntCompare)) {}

SQLRSSimplifyInfo::ColumnUsageInfo::ColumnUsageInfo(Usages *list) : usages(list) {
    usages->SetOverwriteDuplicates();
    cursor = new Usages::Stepper(*usages);
}

SQLRSSimplifyInfo::ColumnUsageInfo::~ColumnUsageInfo() {
    // The stepper was built on the list, so it goes before the list.
    delete cursor;
    delete usages;
}

void SQLRSSimplifyInfo::ColumnUsageInfo::Add(int column, const ColumnUsage &usage) {
    // Lookup reports a new column by its exception, which leads to Insert. An existing entry only
    // gains bits: languages 1 and then 4 leave 5.
    try {
        usages->Lookup(column).Merge(usage);
    } catch (const SkipListExNotExists &) {
        usages->Insert(column, usage);
    }
}

SQLRSSimplifyInfo::UsedLangs SQLRSSimplifyInfo::ColumnUsageInfo::GetLanguageUsage(int column) const {
    return usages->Lookup(column).usedLangs;
}

// Split(3) on the keys 1, 3 and 5 leaves 1 here and returns 0 and 2. Taking the same n from each
// moved key keeps their order, which the list depends on.
SQLRSSimplifyInfo::ColumnUsageInfo *SQLRSSimplifyInfo::ColumnUsageInfo::Split(int n) {
    Usages *upper = usages->Split(n);
    upper->MapKeys([n](int key) { return key - n; });
    return new ColumnUsageInfo(upper);
}

// With n = 3, other's columns 0 and 2 arrive as 3 and 5; a column present on both sides is merged
// by Add. The loop moves other's cursor, so a walk under way there is lost.
void SQLRSSimplifyInfo::ColumnUsageInfo::Join(int n, ColumnUsageInfo *other) {
    // Re-insert so that the keys stay ordered even when other's keys do not all lie above ours.
    for (Bool more = other->First(); more; more = other->Next()) Add(other->CurrentColumn() + n, other->CurrentUsage());
}

void SQLRSSimplifyInfo::ColumnUsageInfo::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "ColumnUsageInfo: ";
    // A stepper of its own leaves the shared cursor alone, so that tracing does not upset a walk.
    Usages::Stepper walk(*usages);
    const char *sep = "";
    const UsedLangs all = AllLangs();
    for (Bool more = walk.First(); more; more = walk.Next()) {
        const ColumnUsage &u = walk.GetCurrentValue();
        log << sep << walk.GetCurrentKey() << ":[";
        sep = ",";
        if (u.usedLangs == all) {
            log << "*";
        } else {
            const char *langSep = "";
            for (int i = 0; i < 64; ++i)
                if (u.usedLangs & (UsedLangs{1} << i)) {
                    log << langSep << SQLRuntime::DataLanguageCode(i);
                    langSep = ",";
                }
        }
        if (u.langInd) log << ":langInd";
        log << "]";
    }
    log << endl;
}

SQLRSSimplifyInfo::SQLRSSimplifyInfo() : columnUsageInfo(new ColumnUsageInfo), columnIdMapping(10) {}

SQLRSSimplifyInfo::~SQLRSSimplifyInfo() { delete columnUsageInfo; }

SQLRSSimplifyInfo *SQLRSSimplifyInfo::Split(int n) {
    auto *upper = new SQLRSSimplifyInfo;
    // The constructor has already made an empty usage info, which would leak when the pointer is
    // replaced.
    delete upper->columnUsageInfo;
    upper->columnUsageInfo = columnUsageInfo->Split(n);
    return upper;
}

void SQLRSSimplifyInfo::Join(int n, SQLRSSimplifyInfo *other) {
    columnUsageInfo->Join(n, other->columnUsageInfo);
    delete other;
}

void SQLRSSimplifyInfo::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "SQLRSSimplifyInfo:" << endl << incind;
    columnUsageInfo->Log();
    const int n = columnIdMapping.NrElements();
    if (n > 0) {
        log << "column id mapping: [";
        for (int i = 0; i < n; ++i) log << (i ? "," : "") << columnIdMapping[i];
        log << "]" << endl;
    }
    log << decind;
}

// An info without entries leaves next at -1, so that no position counts as read; a null info makes
// Used answer true throughout.
SQLRSSimplifyInfo::Walk::Walk(SQLRSSimplifyInfo *info) : info(info), current(AllLangs()) {
    if (info && info->columnUsageInfo->First()) {
        next = info->columnUsageInfo->CurrentColumn();
        current = info->columnUsageInfo->CurrentUsage().usedLangs;
    }
}

// Ask for the positions one after another in ascending order: a call steps over at most one entry,
// so a jump across several would miss the later ones. With entries 1 and 4, Used(2) moves on to 4
// and answers false, and Used(4) answers true. The languages mean something only when the answer
// is true.
Bool SQLRSSimplifyInfo::Walk::Used(int n, UsedLangs &langs) {
    if (!info) {
        langs = AllLangs();
        return true;
    }
    ColumnUsageInfo *usage = info->columnUsageInfo;
    if (next >= 0 && next < n && usage->Valid()) {
        if (usage->Next()) {
            next = usage->CurrentColumn();
            current = usage->CurrentUsage().usedLangs;
        } else {
            next = -1;
        }
    }
    langs = current;
    return next == n;
}

namespace {
// References outside the mapping keep their number. Not repeatable: with the mapping [1, 0] a
// second pass would undo the first.
void renumber(pSQLRSSCColumnRefList &refs, const DynamicArray<int> &mapping) {
    for (Bool more = refs.First(); more; more = refs.Next()) {
        SQLRSSCColumnRef *ref = refs.GetCurrent();
        const int old = ref->GetColumnId();
        if (old >= 0 && old < mapping.NrElements()) ref->SetColumnId(mapping[old]);
    }
}
}  // namespace

void SQLRSSimplifyInfo::Renumber(SQLRSSCValueExpr *expr) const {
    pSQLRSSCColumnRefList refs;
    expr->GetColumnRefs(0, CURRENT_LEVEL, &refs);
    renumber(refs, columnIdMapping);
}

void SQLRSSimplifyInfo::Renumber(SQLRSSCSearchCond *condition) const {
    pSQLRSSCColumnRefList refs;
    condition->GetColumnRefs(0, CURRENT_LEVEL, &refs);
    renumber(refs, columnIdMapping);
}

void SQLRSSimplifyInfo::Trace(const SQLRowSource *rowSource, const char *className, const SQLRSSimplifyInfo *info,
                              const char *phase) {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Optim::SimplifyTree)) return;
    log << "[" << rowSource->GetId() << "]" << className << ": SQLRSSimplifyInfo (";
    if (info)
        log << static_cast<const void *>(info);
    else
        log << "NULL";
    log << ") (" << phase << ")";
    // The info's Log ends its own lines, so only the null case adds a line end here.
    if (info) {
        log << ": ";
        info->Log();
    } else {
        log << endl;
    }
}
