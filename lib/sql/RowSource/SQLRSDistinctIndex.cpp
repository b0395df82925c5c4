// Hashing and equality of DISTINCT rows, the bounded key set and the partitions of the rows
// put aside.
#include "sql/RowSource/SQLRSDistinctIndex.h"

#include <cmath>
#include <cstring>

#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {
// Finds the distinct rows of an input while holding a bounded number of keys in memory. Offer
// answers at once for rows it can decide; when the key set is full, unknown rows go into buffers
// partitioned by hash, each with an arrival number. After the last Offer, NextPutAside removes
// duplicates within each partition, splitting it again where needed, and merges the results back
// into arrival order. Equal rows must hash alike throughout, or they would land in different
// partitions and both be delivered.
constexpr uint64_t kNullHash = 0x9E3779B97F4A7C15ull;
// partitionOf shifts by this many bits per level and masks with kPartitions - 1, so the two
// constants must agree.
constexpr int kPartitionBits = 4;
// Deeper than this the hash has no bits left to split on: the key set then grows unbounded.
constexpr int kDeepest = 64 / kPartitionBits - 2;
// Rows pass through the partitions in sequence: a few cached rows are enough.
constexpr int kPartCacheRows = 4;

// The result depends on order, so the rows (1, 2) and (2, 1) do not hash alike by construction.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

// The finaliser of MurmurHash3: spreads every input bit over the whole word.
uint64_t finish(uint64_t h) {
    // The key set uses the low bits and the partitions the high ones, so both ends of the word
    // need to be well spread.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

uint64_t hashBytes(const unsigned char *p, std::size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Trailing blanks never make two strings different.
std::size_t unpadded(const unsigned char *p, std::size_t n) {
    while (n > 0 && p[n - 1] == ' ') --n;
    // "ab" followed by two blanks gives 2; a string of blanks gives 0 and hashes like an empty
    // one.
    return n;
}

uint64_t hashDouble(double d) {
    if (std::isnan(d)) return 0x7FF8000000000000ull;
    if (d == 0) d = 0;  // -0 equals 0
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

}  // namespace

// Keys under open addressing; the stores of a key stay where they were first put.
class SQLRSDistinctIndex::KeySet {
public:
    KeySet(int numCols, std::size_t limit) : numCols(numCols), limit(limit) {}

    // Add does not check the limit itself; callers ask here first.
    bool Full() const { return count >= limit; }
    std::size_t Count() const { return count; }
    // Forgets every key and frees their memory; allocates nothing, so it may run after a failure.
    void Clear() {
        // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
        std::vector<Slot>().swap(slots);
        chunks.clear();
        count = 0;
    }
    // True when an equal row is in the set.
    bool Find(const SQLValueStore *const *row, uint64_t h, std::size_t &slot) const {
        slot = 0;
        if (slots.empty()) return false;
        const std::size_t mask = slots.size() - 1;
        // The table size is a power of two, so the mask replaces a modulo. With 64 slots, hash 67
        // starts at slot 3 and moves on to 4 if that is taken. The search ends because at least
        // half the slots stay free.
        std::size_t i = h & mask;
        for (; slots[i].used; i = (i + 1) & mask)
            if (slots[i].hash == h && sameRow(row, slots[i].row)) return true;
        slot = i;
        return false;
    }
    // Adds the row at the free slot that Find answered.
    void Add(const SQLValueStore *const *row, uint64_t h, std::size_t slot) {
        // Find had no table to search when the set was empty, so its slot answer is replaced once
        // the first slots exist.
        if (slots.empty()) {
            slots.assign(kFirstSlots, Slot{});
            slot = h & (kFirstSlots - 1);
        }
        const std::size_t n = static_cast<std::size_t>(numCols);
        // Rows live in blocks of 256 that never move: row 300 is row 44 of block 1. Growing the
        // slot table therefore leaves the stored values alone.
        if (count % kChunkRows == 0) chunks.push_back(std::make_unique<SQLValueStore[]>(kChunkRows * n));
        SQLValueStore *stored = &chunks[count / kChunkRows][(count % kChunkRows) * n];
        for (int c = 0; c < numCols; ++c) stored[c].Copy(row[c]);
        slots[slot] = Slot{h, static_cast<uint32_t>(count), true};
        // Keeps the table at most half full: with 64 slots, the 33rd key doubles it to 128.
        if (++count * 2 > slots.size()) grow();
    }

private:
    struct Slot {
        uint64_t hash;
        uint32_t row;
        bool used;
    };
    static constexpr std::size_t kChunkRows = 256;
    static constexpr std::size_t kFirstSlots = 64;

    bool sameRow(const SQLValueStore *const *probe, uint32_t row) const {
        const SQLValueStore *stored = &chunks[row / kChunkRows][(row % kChunkRows) * static_cast<std::size_t>(numCols)];
        for (int c = 0; c < numCols; ++c)
            if (!SameValue(*probe[c], stored[c])) return false;
        return true;
    }
    // Places the slots anew from their stored hashes. No rows are compared, since the keys already
    // differ from each other.
    void grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        const std::size_t mask = slots.size() - 1;
        for (const Slot &s : old) {
            if (!s.used) continue;
            std::size_t i = s.hash & mask;
            while (slots[i].used) i = (i + 1) & mask;
            slots[i] = s;
        }
    }

    int numCols;
    std::size_t limit;
    std::vector<Slot> slots;
    std::vector<std::unique_ptr<SQLValueStore[]>> chunks;
    std::size_t count = 0;
};

// Rows of several buffers (values and arrival number), each in arrival order, taken in
// arrival order.
class SQLRSDistinctIndex::Merge {
public:
    // Reads the first row of each input ahead; a null entry marks an exhausted one. The buffers
    // are only borrowed and must outlive the merge.
    Merge(std::vector<SQLVSBuffer *> inputs, int arrivalColumn) : inputs(std::move(inputs)), column(arrivalColumn) {
        for (SQLVSBuffer *b : this->inputs) {
            b->Iterate();
            current.push_back(b->NextRowForRead());
        }
    }
    // The next row; valid until the following call.
    const SQLValueStore *Next() {
        // The input of the last answer advances only now, because reading on earlier could
        // invalidate the row the caller is still using.
        if (taken >= 0)
            current[static_cast<std::size_t>(taken)] = inputs[static_cast<std::size_t>(taken)]->NextRowForRead();
        taken = -1;
        // Takes the smallest arrival number among the waiting rows: of 4, 2 and 9, the second
        // input is taken.
        for (std::size_t i = 0; i < current.size(); ++i)
            if (current[i] &&
                (taken < 0 || current[i][column].value.l < current[static_cast<std::size_t>(taken)][column].value.l))
                taken = static_cast<int>(i);
        return taken < 0 ? nullptr : current[static_cast<std::size_t>(taken)];
    }

private:
    std::vector<SQLVSBuffer *> inputs;
    std::vector<const SQLValueStore *> current;
    int column;
    int taken = -1;
};

SQLRSDistinctIndex::SQLRSDistinctIndex(int numCols, const SQLColumnDescriptor *const *descriptors)
    : numCols(numCols),
      columns(descriptors, descriptors + numCols),
      arrivalColumn("arrival", JSQL_TIMESTAMP, TV_FALSE, 1),
      limit(SQLRSKeyLimit::Keys(KeyWidth(columns, numCols))),
      keys(std::make_unique<KeySet>(numCols, limit)),
      withArrival(static_cast<std::size_t>(numCols) + 1) {
    // Added after the key width was computed over the real columns. The vector points at a member,
    // so the index must stay at one address.
    columns.push_back(&arrivalColumn);
}

// Defined here because deleting a KeySet or a Merge needs the complete types.
SQLRSDistinctIndex::~SQLRSDistinctIndex() = default;

uint64_t SQLRSDistinctIndex::HashValue(const SQLValueStore &v) {
    if (v.IsNull()) return kNullHash;
    switch (v.type) {
        case JSQL_INTEGER:
            // Integers are hashed as doubles, so integer 3 and real 3.0 get the same hash.
            return hashDouble(static_cast<double>(v.value.i));
        case JSQL_REAL:
            return hashDouble(v.value.r);
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            return mix(v.type, static_cast<uint32_t>(v.value.i));
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            return mix(v.type, static_cast<uint64_t>(v.value.l));
        case JSQL_STRING:
            return hashBytes(v.Bytes(), unpadded(v.Bytes(), v.Length()));
        case JSQL_ML_STRING:
            // The language code takes part, so equal texts in two languages hash differently.
            return mix(hashBytes(v.LanguageCode(), SQLValueStore::kLanguageCodeLength),
                       hashBytes(v.Bytes(), unpadded(v.Bytes(), v.Length())));
        case JSQL_ARRAY: {
            uint64_t h = mix(JSQL_ARRAY, static_cast<uint64_t>(v.ElementCount()));
            for (int i = 0; i < v.ElementCount(); ++i) h = mix(h, HashValue(v.Element(i)));
            return h;
        }
        default:
            // Other types hash their full length; trailing blanks count here.
            return hashBytes(v.Bytes(), v.Length());
    }
}

// Reads only the first numCols values, so a row that carries its arrival number hashes as it did
// without it.
uint64_t SQLRSDistinctIndex::HashRow(const SQLValueStore *const *row, int numCols) {
    uint64_t h = 0x84222325CBF29CE4ull;
    for (int c = 0; c < numCols; ++c) h = mix(h, HashValue(*row[c]));
    return finish(h);
}

// Estimates the bytes one key takes, from which the limit on keys is derived. A string of length
// 30 adds one store and 46 bytes; an array of 5 such strings adds 6 stores and 230 bytes. Declared
// lengths count up to 4096, so one very long column does not push the limit down without bound.
std::size_t SQLRSDistinctIndex::KeyWidth(const std::vector<const SQLColumnDescriptor *> &columns, int numCols) {
    std::size_t width = 3 * sizeof(uint64_t);
    for (int c = 0; c < numCols; ++c) {
        const SQLColumnDescriptor &d = *columns[static_cast<std::size_t>(c)];
        const std::size_t depth = d.depth > 1 ? static_cast<std::size_t>(d.depth) : 1;
        const bool bytes = d.type == JSQL_STRING || d.type == JSQL_ML_STRING || d.type == JSQL_RAW;
        const std::size_t length = bytes ? (d.length < 4096 ? d.length : 4096) + 16 : 0;
        width += sizeof(SQLValueStore) * (depth > 1 ? depth + 1 : 1) + length * depth;
    }
    return width;
}

bool SQLRSDistinctIndex::SameValue(const SQLValueStore &a, const SQLValueStore &b) { return a.IsIdentical(&b); }

// Each level uses the next four bits from the top: a hash beginning with hex A3 goes to partition
// 10 at depth 0 and 3 at depth 1. Rows of one partition share the earlier bits, so a split needs
// fresh ones.
int SQLRSDistinctIndex::partitionOf(uint64_t hash, int depth) {
    return static_cast<int>((hash >> (64 - kPartitionBits * (depth + 1))) & (kPartitions - 1));
}

std::unique_ptr<SQLVSBuffer> SQLRSDistinctIndex::newPartBuffer() const {
    return std::make_unique<SQLVSBuffer>(columns, kPartCacheRows);
}

// True means the row is new and can be delivered now; false means a duplicate or a row put aside.
// With a limit of 2 and rows A, B, C, A, C, only A and B give true; both C rows are put aside and
// NextPutAside yields C once. A full set still recognises its keys, so no row put aside equals one
// already delivered.
bool SQLRSDistinctIndex::Offer(const SQLValueStore *const *row) {
    try {
        const uint64_t h = HashRow(row, numCols);
        std::size_t slot = 0;
        if (keys->Find(row, h, slot)) return false;
        if (!keys->Full()) {
            keys->Add(row, h, slot);
            if (keys->Count() > mostKeys) mostKeys = keys->Count();
            return true;
        }
        if (parts.empty()) parts.resize(kPartitions);
        auto &part = parts[static_cast<std::size_t>(partitionOf(h, 0))];
        if (!part) part = newPartBuffer();
        for (int c = 0; c < numCols; ++c) withArrival[static_cast<std::size_t>(c)] = row[c];
        arrival.SetTimestamp(arrivals++);
        withArrival[static_cast<std::size_t>(numCols)] = &arrival;
        part->Write(withArrival.data());
        return false;
    } catch (...) {
        // A failure drops all state and memory, including the keys already delivered, so the same
        // input cannot be continued afterwards.
        Empty();
        throw;
    }
}

// Returns the first row of each key in the partition, in arrival order. Keys beyond the limit are
// split one level deeper and resolved in turn; they never repeat a key in firsts, as those are
// caught by the search.
std::unique_ptr<SQLVSBuffer> SQLRSDistinctIndex::resolve(SQLVSBuffer &part, int depth) {
    auto firsts = newPartBuffer();
    std::vector<std::unique_ptr<SQLVSBuffer>> split;
    {
        // Lives only in this block, so its memory is gone before the recursion builds the next
        // set. At the deepest level it has no limit, which ends the splitting.
        KeySet seen(numCols, depth >= kDeepest ? SIZE_MAX : limit);
        part.Iterate();
        while (const SQLValueStore *stored = part.NextRowForRead()) {
            for (int c = 0; c <= numCols; ++c) withArrival[static_cast<std::size_t>(c)] = &stored[c];
            const uint64_t h = HashRow(withArrival.data(), numCols);
            std::size_t slot = 0;
            if (seen.Find(withArrival.data(), h, slot)) continue;
            if (!seen.Full()) {
                seen.Add(withArrival.data(), h, slot);
                if (seen.Count() > mostKeys) mostKeys = seen.Count();
                firsts->Write(withArrival.data());
                continue;
            }
            if (split.empty()) split.resize(kPartitions);
            auto &next = split[static_cast<std::size_t>(partitionOf(h, depth + 1))];
            if (!next) next = newPartBuffer();
            next->Write(withArrival.data());
        }
    }
    part.Empty();
    firsts->Settle();
    if (split.empty()) return firsts;
    // Waiting for their turn, the split partitions hold no buffers.
    for (auto &s : split)
        if (s) s->Settle();
    std::vector<std::unique_ptr<SQLVSBuffer>> pieces;
    pieces.push_back(std::move(firsts));
    for (auto &s : split)
        if (s) pieces.push_back(resolve(*s, depth + 1));
    split.clear();
    std::vector<SQLVSBuffer *> inputs;
    for (auto &p : pieces) inputs.push_back(p.get());
    auto merged = newPartBuffer();
    // Each piece is already in arrival order, so a merge suffices to restore the order of the
    // whole partition.
    Merge merge(inputs, numCols);
    while (const SQLValueStore *row = merge.Next()) {
        for (int c = 0; c <= numCols; ++c) withArrival[static_cast<std::size_t>(c)] = &row[c];
        merged->Write(withArrival.data());
    }
    merged->Settle();
    return merged;
}

// The first call does all the resolving, so it must come after the last Offer: the keys are
// cleared here, and an old key offered later would count as new. Without rows put aside it just
// returns false. The caller provides numCols stores.
bool SQLRSDistinctIndex::NextPutAside(SQLValueStore *out) {
    try {
        if (!resolved) {
            if (parts.empty()) return false;
            // The index has done its work: its memory goes to the partitions.
            keys->Clear();
            for (auto &p : parts)
                if (p) p->Settle();
            for (auto &p : parts)
                if (p) resolvedParts.push_back(resolve(*p, 0));
            parts.clear();
            std::vector<SQLVSBuffer *> inputs;
            for (auto &p : resolvedParts) inputs.push_back(p.get());
            resolved = std::make_unique<Merge>(inputs, numCols);
        }
        const SQLValueStore *row = resolved->Next();
        if (!row) return false;
        for (int c = 0; c < numCols; ++c) out[c].Copy(&row[c]);
        return true;
    } catch (...) {
        Empty();
        throw;
    }
}

void SQLRSDistinctIndex::Empty() {
    // The merge goes first because it points into the resolved buffers. Afterwards the index can
    // take a new input, with arrival numbers from 0.
    resolved.reset();
    resolvedParts.clear();
    parts.clear();
    keys->Clear();
    arrivals = 0;
    mostKeys = 0;
}
