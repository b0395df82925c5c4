// The group's execution: the input read once into hashed groups (or, while it comes in key
// order, appended ones), full batches written as sorted runs, and the runs merged through a
// heap into one row per group in key order.
#include "sql/RowSource/SQLRSGroup.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SQLRSDistinctIndex.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/VTNode/SQLSortSpec.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Reduces the child's rows to one row per key with its aggregates, in bounded memory. The first
// fetch reads the whole input: findOrAdd picks a row's group, accumulate updates it, and writeRun
// stores a full batch as a run in key order. Each fetch then takes the lowest key from a heap of
// runs in nextMerged, folds in equal keys from other runs, and deliver fills the output. Batches,
// runs and merge share the order of compareKey. Preparation must come first, as it fixes the key
// pointers and run layout, then execution, which resets the state.
void setWide(SQLValueStore *hi, SQLValueStore *lo, int64_t v, bool present) {
    const auto u = static_cast<uint64_t>(v);
    hi->SetInteger(static_cast<int32_t>(u >> 32));
    lo->SetInteger(static_cast<int32_t>(u & 0xffffffffu));
    if (!present) hi->SetNull();
}

// The low half goes through uint32_t so that its sign does not spread over the high half.
// 4294967295 is stored as 0 and -1; widening that -1 directly would give -1 instead.
int64_t getWide(const SQLValueStore &hi, const SQLValueStore &lo) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi.value.i)) << 32) |
                                static_cast<uint32_t>(lo.value.i));
}

double asDouble(const SQLValueStore &v) { return v.type == JSQL_REAL ? v.value.r : v.value.i; }

int byteOrder(const SQLValueStore &a, const SQLValueStore &b) {
    const unsigned la = a.Length(), lb = b.Length();
    const int c = std::memcmp(a.Bytes(), b.Bytes(), std::min(la, lb));
    // When the shorter value is a prefix of the longer, it comes first: "ab" before "abc".
    return c != 0 ? c : (la < lb ? -1 : (la > lb ? 1 : 0));
}
}  // namespace

SQLRSGroup::SQLRSGroup(SQLRowSource *child, List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs)
    : SQLRSOneChild(child), groupColumns(groupColumns), specs(specs) {}

SQLRSGroup::~SQLRSGroup() {
    clearGroups();
    delete groupColumns;
    delete specs;
    delete sortSpecs;
}

std::vector<SQLRSGroupSpec *> SQLRSGroup::specArray() {
    std::vector<SQLRSGroupSpec *> out;
    for (Bool more = specs->First(); more; more = specs->Next()) out.push_back(&specs->GetCurrent());
    return out;
}

SQLRowSource *SQLRSGroup::DoClone(const List<SQLParameter *> *parameters) const {
    auto *columns = new List<SQLRSGroupCol>;
    for (Bool more = groupColumns->First(); more; more = groupColumns->Next())
        columns->Append(groupColumns->GetCurrent());
    auto *copies = new List<SQLRSGroupSpec>;
    for (Bool more = specs->First(); more; more = specs->Next()) copies->Append(specs->GetCurrent().Clone(parameters));
    return new SQLRSGroup(child->Clone(parameters), columns, copies);
}

std::unique_ptr<SQLColumnDescriptor> SQLRSGroup::keyDescriptor(int column, int language) {
    const SQLColumnDescriptor *d = child->GetColumnDescriptor(column);
    if (language < 0) return std::make_unique<SQLColumnDescriptor>(*d);
    // A key on one language is the plain text of that language, so it becomes a string of depth 1
    // whatever the column's own type.
    return std::make_unique<SQLColumnDescriptor>(d->name, JSQL_STRING, d->length, d->mb, d->variance, d->nullable, 1);
}

void SQLRSGroup::buildDescriptors() {
    // Built once and then kept, so descriptor pointers already given out stay valid when the node
    // is prepared again.
    if (!descriptors.empty()) return;
    for (SQLRSGroupSpec *s : specArray()) {
        std::unique_ptr<SQLColumnDescriptor> d;
        if (s->kind == SQLRSGroupSpec::GroupColumn) {
            d = keyDescriptor(s->column, s->language);
        } else if (s->kind == SQLRSGroupSpec::SetFunction && s->function <= SQL_SF_SUM) {
            const SQLColumnDescriptor a = s->expression->GetColumnDescriptor();
            // MIN, MAX and SUM keep the argument's type but can be NULL even over a column that
            // cannot, because a group may have no value. The test relies on these three coming
            // before AVG and COUNT in the enumeration.
            d = std::make_unique<SQLColumnDescriptor>("", a.type, a.length, a.mb, a.variance, TV_TRUE, a.depth);
        } else if (s->kind == SQLRSGroupSpec::SetFunction && s->function == SQL_SF_AVG) {
            d = std::make_unique<SQLColumnDescriptor>("", JSQL_REAL, TV_TRUE, 1);
        } else {
            d = std::make_unique<SQLColumnDescriptor>("", JSQL_INTEGER, TV_FALSE, 1);
        }
        descriptors.push_back(std::move(d));
    }
}

const SQLColumnDescriptor *SQLRSGroup::DoGetColumnDescriptor(int column) {
    buildDescriptors();
    return column >= 0 && column < static_cast<int>(descriptors.size()) ? descriptors[column].get() : nullptr;
}

const SQLValueStore *SQLRSGroup::DoGetValueStoreAddr(int column) {
    return output && column >= 0 && column < specs->NrElements() ? &output[column] : nullptr;
}

void SQLRSGroup::DoPrepare(SQLRSPrepareContext *context) {
    child->Prepare(context);
    buildDescriptors();
    const std::vector<SQLRSGroupSpec *> all = specArray();
    output = std::make_unique<SQLValueStore[]>(all.size() + 1);
    keyColumns.clear();
    keyLanguages.clear();
    keyDirections.clear();
    keyValues.clear();
    keyExpressions.clear();
    outputKey.assign(all.size(), -1);
    outputFunction.assign(all.size(), -1);
    functions.clear();
    // The keys and arguments are prepared against the child's columns. The scope has to be popped
    // on an exception too, or the context would be left with it.
    PushChildScope(context, child);
    try {
        for (Bool more = groupColumns->First(); more; more = groupColumns->Next()) {
            const SQLRSGroupCol &g = groupColumns->GetCurrent();
            keyColumns.push_back(g.column);
            keyLanguages.push_back(g.language);
            keyDirections.push_back(0);
            if (g.language < 0) {
                // This points at the child's store, whose content changes with every row fetched,
                // so whatever a group keeps must be copied.
                keyValues.push_back(child->GetValueStoreAddr(g.column));
                continue;
            }
            // One language of a multi-language column: its text, evaluated per input row.
            auto one = std::make_unique<SQLRSSCMLOneLang>(g.language);
            one->AppendArgument(new SQLRSSCColumnRef(0, g.column, child->GetColumnDescriptor(g.column)));
            keyValues.push_back(one->Prepare(context));
            keyExpressions.push_back(std::move(one));
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            SQLRSGroupSpec *s = all[i];
            if (s->kind == SQLRSGroupSpec::GroupColumn) {
                // The output column takes the first key with the same column and language. Without
                // a match outputKey stays -1 and deliver gives NULL.
                for (std::size_t k = 0; k < keyColumns.size(); ++k)
                    if (keyColumns[k] == s->column && keyLanguages[k] == s->language && outputKey[i] < 0)
                        outputKey[i] = static_cast<int>(k);
                continue;
            }
            if (s->kind != SQLRSGroupSpec::SetFunction && s->kind != SQLRSGroupSpec::CountStar)
                SQLAbort("lib/sql/RowSource/SQLRSGroup", 120, "Unexpected type %d", s->kind);
            if (s->kind == SQLRSGroupSpec::SetFunction && s->function > SQL_SF_COUNT)
                SQLAbort("lib/sql/RowSource/SQLRSGroup", 122, "Unexpected type");
            Function f{s, nullptr, nullptr, false, false, true, 0};
            if (s->kind == SQLRSGroupSpec::SetFunction) {
                f.argument = s->expression->Prepare(context);
                // An expression with nothing to evaluate needs no call per row; its store is read
                // directly.
                if (!s->expression->EvaluatesNothing()) f.computed = s->expression.Get();
                // Integer sums are kept in 64 bits, so an intermediate sum may leave the 32-bit
                // range and come back; only the final SUM is checked, in deliver.
                f.wide = (s->function == SQL_SF_SUM || s->function == SQL_SF_AVG) &&
                         s->expression->GetColumnDescriptor().type == JSQL_INTEGER;
                f.valued = !f.wide && s->function != SQL_SF_COUNT;
                f.counted = s->function == SQL_SF_COUNT || s->function == SQL_SF_AVG;
            }
            outputFunction[i] = static_cast<int>(functions.size());
            functions.push_back(f);
        }
    } catch (...) {
        PopChildScope(context);
        throw;
    }
    PopChildScope(context);
    if (sortSpecs) {
        std::size_t k = 0;
        // Sort specs are matched to keys by position, and keys beyond the last spec stay
        // ascending.
        for (Bool more = sortSpecs->First(); more && k < keyDirections.size(); more = sortSpecs->Next())
            keyDirections[k++] = sortSpecs->GetCurrent().GetDirection() == 1;
    }
    runDescriptors.clear();
    for (std::size_t k = 0; k < keyColumns.size(); ++k)
        runDescriptors.push_back(keyDescriptor(keyColumns[k], keyLanguages[k]));
    for (Function &f : functions) {
        // A run row holds the keys, then for each function its value, its wide sum and its count,
        // as far as it uses them. With two keys, AVG of an INTEGER starts at column 2 and takes
        // four columns, so the next function starts at 6. writeRun and readRunRow must keep to
        // this order.
        f.runAt = runDescriptors.size();
        if (f.valued) {
            const SQLColumnDescriptor a = f.item->expression->GetColumnDescriptor();
            runDescriptors.push_back(
                std::make_unique<SQLColumnDescriptor>("", a.type, a.length, a.mb, a.variance, TV_TRUE, a.depth));
        }
        const int words = 2 * (int{f.wide} + int{f.counted});
        for (int c = 0; c < words; ++c)
            runDescriptors.push_back(std::make_unique<SQLColumnDescriptor>("", JSQL_INTEGER, TV_TRUE, 1));
    }
    const std::size_t width = sizeof(Group) + keyColumns.size() * sizeof(SQLValueStore) +
                              functions.size() * sizeof(Accumulator) + 2 * sizeof(uint64_t) + 32;
    // The limit counts groups, from the estimated memory of one with its keys, accumulators and
    // index entry, and is never below 2.
    limit = std::max<std::size_t>(SQLRSKeyLimit::Keys(width), 2);
    const std::size_t n = keyColumns.size(), m = functions.size();
    runRow = std::make_unique<SQLValueStore[]>(runDescriptors.size() + 1);
    mergedKeys = std::make_unique<SQLValueStore[]>(n + 1);
    partKeys = std::make_unique<SQLValueStore[]>(n + 1);
    lastRunKeys = std::make_unique<SQLValueStore[]>(n + 1);
    mergedAccumulators = std::make_unique<Accumulator[]>(m + 1);
    partAccumulators = std::make_unique<Accumulator[]>(m + 1);
}

void SQLRSGroup::DoExec() {
    // Results of an earlier execution are dropped here, while reading the input waits for the
    // first fetch.
    clearGroups();
    child->Exec();
    firstFetch = true;
}

void SQLRSGroup::clearGroups() {
    groups.clear();
    // Asks for the vector's memory back, which writeRun does not do, since its next batch fills
    // the vector again.
    groups.shrink_to_fit();
    index.clear();
    ascending = true;
    runs.clear();
    current.clear();
    heap.clear();
}

void SQLRSGroup::DoBreak() {
    clearGroups();
    for (const auto &e : keyExpressions) e->Reset();
    child->Break();
}

// Returns 0 only for two NULLs or for values equal by SameValue, the equality the hash lookup uses
// as well; otherwise the merge and the lookup could disagree on what one group is.
int SQLRSGroup::compareKey(std::size_t k, const SQLValueStore &x, const SQLValueStore &y) const {
    int r = 0;
    if (x.IsNull() || y.IsNull()) {
        // With nullsAfterData set, a NULL x against a value gives 1, so it sorts last. The
        // negation for a descending key applies to this result too.
        if (!(x.IsNull() && y.IsNull())) r = (x.IsNull() == static_cast<bool>(nullsAfterData)) ? 1 : -1;
    } else if (!SQLRSDistinctIndex::SameValue(x, y)) {
        if (SQLValueStore::Compare(&x, &y, SQL_COMP_EQ) == TV_TRUE)
            r = byteOrder(x, y) < 0 ? -1 : 1;  // collation ties: the bytes decide, as the sort
        else
            r = SQLValueStore::Compare(&x, &y, SQL_COMP_LT) == TV_TRUE ? -1 : 1;
    }
    return keyDirections[k] ? -r : r;
}

int SQLRSGroup::compareKeys(const SQLValueStore *a, const SQLValueStore *b) const {
    for (std::size_t k = 0; k < keyColumns.size(); ++k)
        if (const int r = compareKey(k, a[k], b[k])) return r;
    return 0;
}

int SQLRSGroup::compareInput(const SQLValueStore *keys) const {
    for (std::size_t k = 0; k < keyColumns.size(); ++k)
        if (const int r = compareKey(k, *keyValues[k], keys[k])) return r;
    return 0;
}

// Called when the input first breaks key order, to make the groups gathered so far findable by
// hash. The index holds positions, not pointers, because the vector moves its groups as it grows.
void SQLRSGroup::indexGroups() {
    const std::size_t n = keyColumns.size();
    std::vector<const SQLValueStore *> row(n);
    index.clear();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::size_t k = 0; k < n; ++k) row[k] = &groups[i].keys[k];
        index.emplace(n > 0 ? SQLRSDistinctIndex::HashRow(row.data(), static_cast<int>(n)) : 0,
                      static_cast<uint32_t>(i));
    }
}

// Returns the group of the child's current row, adding it if needed. The pointer holds only until
// the next call, which may grow the vector or empty it into a run.
SQLRSGroup::Group *SQLRSGroup::findOrAdd() {
    const std::size_t n = keyColumns.size();
    // In key order so far, a row belongs to the last group or starts the next one.
    if (ascending && !groups.empty()) {
        // Keys 1, 1, 3 need only this comparison with the last group. A following 2 comes before
        // 3, so the groups are indexed and rows are looked up by hash until the batch is written.
        // Without key columns the comparison gives 0, so every row falls into the one group.
        const int order = compareInput(groups.back().keys.get());
        if (order == 0) return &groups.back();
        if (order < 0) {
            ascending = false;
            indexGroups();
        }
    }
    uint64_t h = 0;
    if (!ascending) {
        if (n > 0) h = SQLRSDistinctIndex::HashRow(keyValues.data(), static_cast<int>(n));
        auto range = index.equal_range(h);
        for (auto it = range.first; it != range.second; ++it) {
            Group &g = groups[it->second];
            bool same = true;
            // Different keys can share a hash, so every candidate is compared value by value.
            for (std::size_t k = 0; k < n && same; ++k) same = SQLRSDistinctIndex::SameValue(g.keys[k], *keyValues[k]);
            if (same) return &g;
        }
    }
    if (groups.size() >= limit) writeRun();  // the next run begins in key order
    Group g{std::make_unique<SQLValueStore[]>(n + 1), std::make_unique<Accumulator[]>(functions.size() + 1)};
    for (std::size_t k = 0; k < n; ++k) g.keys[k].Copy(keyValues[k]);
    // Tested after writeRun, which sets ascending again: a row that opens a new batch is then not
    // indexed, and its hash is no longer needed.
    if (!ascending) index.emplace(h, static_cast<uint32_t>(groups.size()));
    groups.push_back(std::move(g));
    return &groups.back();
}

void SQLRSGroup::accumulate(Accumulator *into) {
    for (std::size_t j = 0; j < functions.size(); ++j) {
        const Function &f = functions[j];
        Accumulator &a = into[j];
        // COUNT(*) has no argument and counts every row, whereas the functions below skip NULL
        // arguments.
        if (!f.argument) {
            ++a.count;
            continue;
        }
        // Must run before the argument is read, or the store would still hold the value from an
        // earlier row.
        if (f.computed) f.computed->Evaluate();
        const SQLValueStore *v = f.argument;
        if (v->IsNull()) continue;
        switch (f.item->function) {
            case SQL_SF_COUNT:
                ++a.count;
                break;
            case SQL_SF_MIN:
            case SQL_SF_MAX:
                // The comparison is strict, so among equal values the first one met is kept.
                if (!a.any || SQLValueStore::Compare(
                                  v, &a.value, f.item->function == SQL_SF_MIN ? SQL_COMP_LT : SQL_COMP_GT) == TV_TRUE)
                    a.value.Copy(v);
                break;
            case SQL_SF_SUM:
            case SQL_SF_AVG:
                if (f.wide)
                    a.sum += v->value.i;
                else if (!a.any)
                    a.value.Copy(v);
                else
                    a.value.Add(v, &a.value);
                if (f.item->function == SQL_SF_AVG) ++a.count;
                break;
        }
        // Set only by an argument that is not NULL; it tells a group without values, whose SUM is
        // NULL, from one whose sum is 0.
        a.any = true;
    }
}

void SQLRSGroup::fold(Accumulator &a, const Accumulator &b, const Function &f) const {
    // Counts are added before the test of any: a COUNT read back from a run has any false, and
    // returning first would lose it.
    a.count += b.count;
    if (!b.any) return;
    if (!a.any) {
        if (f.valued) a.value.Copy(&b.value);
        a.sum = b.sum;
        a.any = true;
        return;
    }
    const SQLSetFuncSpec fn = f.item->function;
    if (fn == SQL_SF_MIN || fn == SQL_SF_MAX) {
        if (SQLValueStore::Compare(&b.value, &a.value, fn == SQL_SF_MIN ? SQL_COMP_LT : SQL_COMP_GT) == TV_TRUE)
            a.value.Copy(&b.value);
    } else if (fn == SQL_SF_SUM || fn == SQL_SF_AVG) {
        if (f.wide)
            a.sum += b.sum;
        else
            a.value.Add(&a.value, &b.value);
    }
}

void SQLRSGroup::readInput() {
    if (keyColumns.empty()) findOrAdd();  // one group even over an empty input
    while (child->Fetch()) {
        // The language texts are keys, so they have to be evaluated before findOrAdd compares or
        // hashes them.
        for (const auto &e : keyExpressions) e->Evaluate();
        accumulate(findOrAdd()->accumulators.get());
    }
    // The last batch also becomes a run, even when everything fitted in memory, so that delivery
    // has a single path through the merge.
    writeRun();
    current.assign(runs.size(), nullptr);
    heap.clear();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        runs[r]->Iterate();
        advanceRun(static_cast<uint32_t>(r));
    }
}

void SQLRSGroup::writeRun() {
    if (groups.empty()) return;
    std::vector<uint32_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    if (!ascending)
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return compareKeys(groups[a].keys.get(), groups[b].keys.get()) < 0; });
    const std::size_t n = keyColumns.size();
    // A batch wholly after the last run goes on at its end: sorted input gives one run.
    if (runs.empty() || compareKeys(groups[order.front()].keys.get(), lastRunKeys.get()) <= 0) {
        // After a run ending at key 10, a batch starting at 12 continues it, while one starting at
        // 10 or 7 opens a new run. An equal key must not continue it, since a run may hold each
        // key only once.
        std::vector<const SQLColumnDescriptor *> columns;
        for (const auto &d : runDescriptors) columns.push_back(d.get());
        runs.push_back(std::make_unique<SQLVSBuffer>(columns));
    }
    SQLVSBuffer &run = *runs.back();
    std::vector<const SQLValueStore *> row(runDescriptors.size());
    // The row's pointers are set once; each group then overwrites the stores they lead to.
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = &runRow[c];
    for (uint32_t i : order) {
        const Group &g = groups[i];
        for (std::size_t k = 0; k < n; ++k) runRow[k].Copy(&g.keys[k]);
        for (std::size_t j = 0; j < functions.size(); ++j) {
            const Function &f = functions[j];
            const Accumulator &a = g.accumulators[j];
            SQLValueStore *at = &runRow[f.runAt];
            if (f.valued) {
                if (a.any)
                    at->Copy(&a.value);
                else
                    at->SetNull();
                ++at;
            }
            if (f.wide) {
                // A sum without any value is marked by a NULL high half, which readRunRow turns
                // back into any being false.
                setWide(&at[0], &at[1], a.sum, a.any);
                at += 2;
            }
            if (f.counted) setWide(&at[0], &at[1], a.count, true);
        }
        run.Write(row.data());
    }
    // The last key is copied while the groups still exist; the next batch is compared with it.
    for (std::size_t k = 0; k < n; ++k) lastRunKeys[k].Copy(&groups[order.back()].keys[k]);
    groups.clear();
    index.clear();
    ascending = true;
}

void SQLRSGroup::readRunRow(const SQLValueStore *row, SQLValueStore *keys, Accumulator *accumulators) const {
    const std::size_t n = keyColumns.size();
    for (std::size_t k = 0; k < n; ++k) keys[k].Copy(&row[k]);
    for (std::size_t j = 0; j < functions.size(); ++j) {
        const Function &f = functions[j];
        const SQLValueStore *at = &row[f.runAt];
        Accumulator &a = accumulators[j];
        // The accumulators are reused for row after row, so what the previous group left must be
        // reset.
        a.any = false;
        a.sum = 0;
        a.count = 0;
        if (f.valued) {
            a.any = !at->IsNull();
            if (a.any) a.value.Copy(at);
            ++at;
        }
        if (f.wide) {
            a.any = !at[0].IsNull();
            if (a.any) a.sum = getWide(at[0], at[1]);
            at += 2;
        }
        if (f.counted) a.count = getWide(at[0], at[1]);
    }
}

bool SQLRSGroup::precedes(uint32_t a, uint32_t b) const {
    const int order = compareKeys(current[a], current[b]);
    // Equal keys go by run number, which gives the heap a strict order and puts the earliest run
    // first.
    return order != 0 ? order < 0 : a < b;
}

void SQLRSGroup::advanceRun(uint32_t r) {
    // The heap compares runs by their current rows, so a run may be advanced only while it is off
    // the heap. A finished run gets a null row and is not pushed again.
    current[r] = runs[r]->NextRowForRead();
    if (!current[r]) return;
    heap.push_back(r);
    // The standard heap keeps its greatest element at the front; the swapped arguments make that
    // the run with the lowest key.
    std::push_heap(heap.begin(), heap.end(), [this](uint32_t a, uint32_t b) { return precedes(b, a); });
}

// With runs holding keys 1, 4 and 1, 2, the first call takes key 1 from the first run, folds in
// the second's, and puts the runs back at 4 and 2. The next call yields 2.
bool SQLRSGroup::nextMerged() {
    const auto later = [this](uint32_t a, uint32_t b) { return precedes(b, a); };
    if (heap.empty()) return false;
    std::pop_heap(heap.begin(), heap.end(), later);
    const uint32_t first = heap.back();
    heap.pop_back();
    // The row is copied into stores of this node, since the merged key is still needed after its
    // run has moved on.
    readRunRow(current[first], mergedKeys.get(), mergedAccumulators.get());
    // Later runs hold later input rows and come off the heap in run order: the first run's
    // key values and MIN/MAX stay. A run holds a key once, so the first's next row is later.
    while (!heap.empty() && compareKeys(current[heap.front()], mergedKeys.get()) == 0) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const uint32_t r = heap.back();
        heap.pop_back();
        readRunRow(current[r], partKeys.get(), partAccumulators.get());
        for (std::size_t j = 0; j < functions.size(); ++j)
            fold(mergedAccumulators[j], partAccumulators[j], functions[j]);
        advanceRun(r);
    }
    advanceRun(first);
    return true;
}

void SQLRSGroup::deliver(const SQLValueStore *keys, const Accumulator *accumulators) {
    for (std::size_t i = 0; i < outputKey.size(); ++i) {
        SQLValueStore &out = output[i];
        if (outputKey[i] >= 0) {
            out.Copy(&keys[outputKey[i]]);
            continue;
        }
        if (outputFunction[i] < 0) {
            out.SetNull();
            continue;
        }
        const Function &f = functions[outputFunction[i]];
        const Accumulator &a = accumulators[outputFunction[i]];
        if (!f.argument || f.item->function == SQL_SF_COUNT) {
            out.SetInteger(static_cast<int>(a.count));
        } else if (!a.any) {
            // No argument was other than NULL, so the result is NULL; COUNT was handled above and
            // gives 0.
            out.SetNull();
        } else if (f.item->function == SQL_SF_AVG) {
            // Only values that are not NULL were counted: AVG over 4, NULL and 6 is 10 / 2 = 5.
            out.SetReal((f.wide ? static_cast<double>(a.sum) : asDouble(a.value)) / static_cast<double>(a.count));
        } else if (f.wide) {
            // The range is tested on the finished sum, so the result does not depend on row order:
            // 2147483647 + 1 - 1 is delivered, while 2147483647 + 1 raises 22003.
            if (a.sum > std::numeric_limits<int32_t>::max() || a.sum < std::numeric_limits<int32_t>::min())
                throw SQLException("22003", 205);
            out.SetInteger(static_cast<int>(a.sum));
        } else {
            out.Copy(&a.value);
        }
    }
}

int SQLRSGroup::DoFetch() {
    if (firstFetch) {
        // The first row can come only after the child's last one, since any input row may still
        // belong to the first group.
        readInput();
        firstFetch = false;
    }
    if (!nextMerged()) return 0;
    deliver(mergedKeys.get(), mergedAccumulators.get());
    return 1;
}

void SQLRSGroup::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor,
        [&] {
            for (SQLRSGroupSpec *s : specArray())
                if (s->kind == SQLRSGroupSpec::SetFunction) s->expression->AcceptVisit(visitor);
        },
        [&] { visitor.VisitSQLRSGroup(this); });
}

void SQLRSGroup::DoLog() {
    logBlock("SQLRSGroup(", [&](SQLLogger &log) {
        log << "Group Columns:" << endl << incind;
        for (Bool more = groupColumns->First(); more; more = groupColumns->Next()) {
            const SQLRSGroupCol &g = groupColumns->GetCurrent();
            log << "GroupCol(" << g.column;
            if (g.language >= 0) log << ", language=" << g.language;
            log << ")" << endl;
        }
        if (sortSpecs) {
            log << decind << "Sort Column Ids:" << endl << incind;
            for (Bool more = sortSpecs->First(); more; more = sortSpecs->Next()) {
                sortSpecs->GetCurrent().Log();
                log << endl;
            }
            log << "Sorts NULLs after data: " << nullsAfterData << endl;
        }
        log << decind << "Group Specifications:" << endl << incind;
        static const char *const names[] = {"MIN(", "MAX(", "SUM(", "AVG(", "COUNT("};
        for (SQLRSGroupSpec *s : specArray()) {
            log << "GroupSpec(";
            if (s->kind == SQLRSGroupSpec::GroupColumn) {
                log << s->column;
                if (s->language >= 0) log << ", language=" << s->language;
            } else if (s->kind == SQLRSGroupSpec::SetFunction) {
                // Indexes names by the function's enumerator, so the table must stay in the order
                // of the enumeration.
                log << (s->function >= 0 && s->function <= SQL_SF_COUNT ? names[s->function] : "?(");
                s->expression->Log();
                log << ")";
            } else {
                log << "COUNT(*)";
            }
            log << ")" << endl;
        }
        log << decind;
    });
}
