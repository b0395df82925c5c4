// The union's execution: branch states, merge order, casting and padding into the output
// columns, duplicate removal, and its trace.
#include "sql/RowSource/SQLRSUnion.h"

#include "mb/uxs_compare.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Resource/SQLResource.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Marks a column whose length is not known: castInto does not pad such a column, and a union
// column gets this mark as soon as one branch has it.
constexpr unsigned kUnknownLength = 0xFFFFFFFFu;
const unsigned char kUndetermined[] = "und  ";

// One scalar value into an output of descriptor d: casts INTEGER to REAL and STRING to
// ML_STRING, and pads texts and raw values to the column's length when it is known.
void castInto(SQLValueStore &out, const SQLValueStore &in, const SQLColumnDescriptor &d) {
    // NULL is passed on before the type is looked at, so the cases below can read the input's
    // bytes or number, and a NULL is never padded into a text.
    if (in.IsNull()) {
        out.SetNull();
        return;
    }
    const bool known = d.length != kUnknownLength;
    switch (d.type) {
        case JSQL_RAW:
            out.SetRaw(in.Bytes(), in.Length());
            // The lengths are unsigned, so the comparison has to come before the subtraction,
            // which would wrap for a longer value. Three bytes in a column of length 5 get 2 pad
            // bytes.
            if (known && d.length > in.Length()) out.RightPadRaw(static_cast<int>(d.length - in.Length()));
            return;
        case JSQL_ML_STRING:
        case JSQL_STRING: {
            // An ML_STRING input keeps its own language code; a plain STRING that unitedType has
            // turned into ML_STRING brings none and gets the undetermined one.
            if (d.type == JSQL_STRING)
                out.SetString(in.Bytes(), in.Length());
            else
                out.SetMLString(in.type == JSQL_ML_STRING ? in.LanguageCode() : kUndetermined, in.Bytes(), in.Length());
            if (!known) return;
            // When lengths count characters, the byte length does not tell how much is missing, so
            // the store pads itself; otherwise the difference in bytes is added.
            if (SQLResource::USE_CHAR_LENGTH()) {
                out.PadToCharLength(d.length);
            } else if (in.Length() < d.length) {
                const int n = static_cast<int>(d.length - in.Length());
                if (d.type == JSQL_STRING)
                    out.RightPadString(n);
                else
                    out.RightPadMLString(n);
            }
            return;
        }
        case JSQL_REAL:
            // A REAL column can be fed by an INTEGER branch, so the input's own type, not the
            // column's, decides which member of the value is read.
            out.SetReal(in.type == JSQL_INTEGER ? static_cast<double>(in.value.i) : in.value.r);
            return;
        default:
            out.Copy(&in);
    }
}

// A branch's value into the output column: element by element for an array column, an
// element beyond a shorter branch array NULL.
void copyInto(SQLValueStore &out, const SQLValueStore &in, const SQLColumnDescriptor &d) {
    if (d.depth <= 1) {
        castInto(out, in, d);
        return;
    }
    // The output's element count is the larger depth of the two branches, set in DoPrepare. With
    // depth 3, a branch array of 2 fills elements 0 and 1 and leaves element 2 NULL, while a
    // scalar branch value is repeated in all three.
    for (int k = 0; k < out.ElementCount(); ++k) {
        if (in.type != JSQL_ARRAY)
            castInto(out.Element(k), in, d);
        else if (k < in.ElementCount())
            castInto(out.Element(k), in.Element(k), d);
        else
            out.Element(k).SetNull();
    }
}

// The two mixed pairs give the same type in either order, and castInto has the matching conversion
// for each; a pair added here needs one there too. Other mixed pairs take the left branch's type.
SQLType unitedType(SQLType a, SQLType b) {
    if (a == b) return a;
    if ((a == JSQL_INTEGER && b == JSQL_REAL) || (a == JSQL_REAL && b == JSQL_INTEGER)) return JSQL_REAL;
    if ((a == JSQL_STRING && b == JSQL_ML_STRING) || (a == JSQL_ML_STRING && b == JSQL_STRING)) return JSQL_ML_STRING;
    return a;
}
}  // namespace

SQLRSUnion::~SQLRSUnion() {
    delete left;
    delete right;
    delete sortSpecs;
}

SQLRowSource *SQLRSUnion::DoClone(const List<SQLParameter *> *parameters) const {
    return new SQLRSUnion(left->Clone(parameters), right->Clone(parameters), all);
}

// Built on first demand and then kept, because DoGetColumnDescriptor hands out addresses into the
// vector, which a rebuild would invalidate.
void SQLRSUnion::createOutputColumnDescriptors() {
    if (!descriptors.empty()) return;
    const int n = left->GetNumCols();
    descriptors.reserve(n);
    for (int c = 0; c < n; ++c) {
        const SQLColumnDescriptor *l = left->GetColumnDescriptor(c);
        const SQLColumnDescriptor *r = right->GetColumnDescriptor(c);
        const SQLType type = unitedType(l->type, r->type);
        // Lengths 10 and 20 give 20, and castInto then pads the shorter branch's texts to it; 10
        // and unknown give unknown.
        const unsigned length = l->length == kUnknownLength || r->length == kUnknownLength
                                    ? kUnknownLength
                                    : std::max(l->length, r->length);
        const bool text = type == JSQL_STRING;
        descriptors.emplace_back("", type, length, text && (l->mb || r->mb),
                                 text ? std::max(l->variance, r->variance) : SQL_VARIANCE_FIXED,
                                 TVOr(l->nullable, r->nullable), std::max(l->depth, r->depth));
    }
}

const SQLColumnDescriptor *SQLRSUnion::DoGetColumnDescriptor(int column) {
    createOutputColumnDescriptors();
    if (column < 0 || column >= static_cast<int>(descriptors.size())) return nullptr;
    return &descriptors[column];
}

const SQLValueStore *SQLRSUnion::DoGetValueStoreAddr(int column) {
    if (column < 0 || column >= numCols || !outputs) return nullptr;
    return &outputs[column];
}

// The branches are prepared before their store addresses are collected: a branch that is itself a
// union has no stores until then. The addresses are kept for all later fetches.
void SQLRSUnion::DoPrepare(SQLRSPrepareContext *context) {
    createOutputColumnDescriptors();
    left->Prepare(context);
    right->Prepare(context);
    numCols = left->GetNumCols();
    outputs = std::make_unique<SQLValueStore[]>(numCols > 0 ? numCols : 1);
    outputAddresses.clear();
    leftValues.clear();
    rightValues.clear();
    for (int c = 0; c < numCols; ++c) {
        if (descriptors[c].depth > 1) outputs[c].SetDimension(descriptors[c].depth);
        outputAddresses.push_back(&outputs[c]);
        leftValues.push_back(left->GetValueStoreAddr(c));
        rightValues.push_back(right->GetValueStoreAddr(c));
    }
    // Only a distinct union has an index, so a null pointer here goes with UNION ALL, and DoBreak
    // tests for it.
    distinctRows.reset();
    if (!all) {
        std::vector<const SQLColumnDescriptor *> columns;
        for (int c = 0; c < numCols; ++c) columns.push_back(&descriptors[c]);
        distinctRows = std::make_unique<SQLRSDistinctIndex>(numCols, columns.data());
    }
}

void SQLRSUnion::DoSetMaxRows(int rows) {
    // A distinct union must see every branch row: duplicates do not count.
    if (!all) return;
    // Each branch gets the whole limit, since either may have to supply all the rows: with a limit
    // of 10 and an empty left branch, the right one must deliver 10.
    left->SetMaxRows(rows);
    right->SetMaxRows(rows);
}

void SQLRSUnion::DoExec() {
    left->Exec();
    right->Exec();
    leftState = rightState = NoRow;
    branchesDone = false;
}

// Negative when the left row comes first, 0 on a tie. Both branches must hold a row, and the first
// specification that tells them apart decides.
int SQLRSUnion::compareHeld() const {
    for (Bool more = sortSpecs->First(); more; more = sortSpecs->Next()) {
        const SQLSortSpec &s = sortSpecs->GetCurrent();
        const SQLValueStore *a = leftValues[s.GetColumn()];
        const SQLValueStore *b = rightValues[s.GetColumn()];
        int c = 0;
        if (a->type == JSQL_ARRAY || b->type == JSQL_ARRAY) {
            // For an array column the specification's language is the index of the element to
            // compare; an index outside the array counts as NULL.
            const int k = s.GetLanguage();
            auto pick = [k](const SQLValueStore *v) {
                return v->type != JSQL_ARRAY ? v : (k >= 0 && k < v->ElementCount() ? &v->Element(k) : nullptr);
            };
            const SQLValueStore *x = pick(a);
            const SQLValueStore *y = pick(b);
            const bool xn = !x || x->IsNull(), yn = !y || y->IsNull();
            if (xn || yn)
                c = xn && yn ? 0 : (yn ? (nullsAfterData ? -1 : 1) : (nullsAfterData ? 1 : -1));
            else
                c = UxsStringNNCmpWithPadding(x->Bytes(), y->Bytes(), static_cast<int>(x->Length()),
                                              static_cast<int>(y->Length()));
        } else {
            // The order the branch sorts deliver, so that the merge agrees with them.
            c = SQLRSSort::CompareKeyValues(*a, *b, nullsAfterData);
        }
        // The reversal covers the NULL placement too: with nullsAfterData, a NULL on the left
        // gives 1, which a descending key turns into -1, so NULLs come first there.
        if (s.IsDescending()) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

// Copies the held row into the outputs and marks the branch NoRow, so that the next call fetches
// from it again. The copy is made now because that fetch replaces the branch's values.
int SQLRSUnion::take(bool fromLeft) {
    (fromLeft ? leftState : rightState) = NoRow;
    const std::vector<const SQLValueStore *> &from = fromLeft ? leftValues : rightValues;
    for (int c = 0; c < numCols; ++c) copyInto(outputs[c], *from[c], descriptors[c]);
    return 1;
}

int SQLRSUnion::fetchUnionAll() {
    if (leftState == NoRow) leftState = left->Fetch() ? Held : Exhausted;
    // A plain UNION ALL delivers the left row without touching the right branch. A merge needs
    // both rows to compare, and a prepared union fetches the right branch's first row before it
    // delivers anything.
    if (leftState == Held && !merge && !prepared) return take(true);
    if (rightState == NoRow) rightState = right->Fetch() ? Held : Exhausted;
    if (leftState == Exhausted && rightState == Exhausted) return 0;
    if (leftState == Exhausted) return take(false);
    if (rightState == Exhausted || !merge) return take(true);
    // Ties go to the left branch: left 1, 3 and right 1, 2 give the left 1, the right 1, then 2
    // and 3.
    return take(compareHeld() <= 0);
}

int SQLRSUnion::fetchUnion() {
    // Whatever fails, no file of the rows put aside stays behind.
    try {
        while (!branchesDone) {
            if (!fetchUnionAll()) {
                branchesDone = true;
                break;
            }
            if (distinctRows->Offer(outputAddresses.data())) return 1;
        }
        // Reached once both branches are exhausted; branchesDone brings later calls straight here.
        // These rows are written into the outputs directly, without another cast.
        return distinctRows->NextPutAside(outputs.get()) ? 1 : 0;
    } catch (...) {
        distinctRows->Empty();
        throw;
    }
}

int SQLRSUnion::DoSkipRows(int count) {
    // A held row would be skipped past unseen: fetching keeps it in the count.
    if (!all || merge || leftState == Held || rightState == Held) return -1;
    // With a count of 10, a left branch that skips 4 is exhausted and the right one is asked for
    // 6; if it skips 2, it is exhausted too and the result is 6.
    int skipped = 0;
    if (leftState != Exhausted) {
        skipped = left->SkipRows(count);
        if (skipped < count) leftState = Exhausted;
    }
    if (skipped < count && rightState != Exhausted) {
        const int more = right->SkipRows(count - skipped);
        if (more < count - skipped) rightState = Exhausted;
        skipped += more;
    }
    return skipped;
}

void SQLRSUnion::DoBreak() {
    left->Break();
    right->Break();
    // DoExec does not empty the index, so it is done here; rows remembered from one execution
    // would otherwise count as duplicates in the next.
    if (distinctRows) distinctRows->Empty();
    leftState = rightState = NoRow;
    branchesDone = false;
}

void SQLRSUnion::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSUnion (" << endl << incind;
    log << "All: " << all << endl;
    log << "Merge sort: " << merge << endl;
    if (merge) {
        log << "Sort Specs: ";
        bool any = false;
        for (Bool more = sortSpecs->First(); more; more = sortSpecs->Next()) {
            if (any) log << ",";
            sortSpecs->GetCurrent().Log();
            any = true;
        }
        if (any) log << endl;
        log << "Sorts NULLs after data: " << nullsAfterData << endl;
    }
    log << "Prepares result: " << prepared << endl;
    log << "LeftRS: ";
    left->Log();
    log << "RightRS: ";
    right->Log();
    log << decind << ")" << endl;
}

// A visited row source leaves itself on the scope, as the last line does for the union. Each
// branch is popped after its visit, so that the right one does not see the left one's columns and
// only the union remains.
void SQLRSUnion::DoAcceptVisit(SQLVisitor &visitor) {
    left->AcceptVisit(visitor);
    visitor.Scope().PopRowSource();
    right->AcceptVisit(visitor);
    visitor.Scope().PopRowSource();
    visitor.VisitSQLRSUnion(this);
    visitor.Scope().PushRowSource(this);
}

void SQLRSUnion::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    left->GetColumnRefs(level, type, list);
    right->GetColumnRefs(level, type, list);
}

void SQLRSUnion::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    left->CRefs2ParameterRefs(level, columns, parameters);
    right->CRefs2ParameterRefs(level, columns, parameters);
}

Bool SQLRSUnion::RejectsAllOnNullifiedCols(int level, IntervalList *columns) {
    // Both branches must reject, since a row that survives in either one survives in the union.
    return left->RejectsAllOnNullifiedCols(level, columns) && right->RejectsAllOnNullifiedCols(level, columns);
}

SQLRowSource *SQLRSUnion::PullFilter(SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSUnion", 301, "Unexpected message SQLRSUnion::PullFilter");
}

SQLRowSource *SQLRSUnion::PullNullify(intList **, SQLRSSCSearchCond **) {
    SQLAbort("lib/sql/RowSource/SQLRSUnion", 307, "Unexpected message SQLRSUnion::PullNullify");
}
