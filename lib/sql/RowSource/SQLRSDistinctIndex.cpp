// Hashing and equality of DISTINCT rows.
#include "sql/RowSource/SQLRSDistinctIndex.h"

#include <cmath>
#include <cstring>

#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {
constexpr uint64_t kNullHash = 0x9E3779B97F4A7C15ull;

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

uint64_t hashBytes(const unsigned char *p, std::size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Trailing blanks never make two strings different.
std::size_t unpadded(const unsigned char *p, std::size_t n) {
    while (n > 0 && p[n - 1] == ' ') --n;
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

SQLRSDistinctIndex::SQLRSDistinctIndex(int numCols, const SQLColumnDescriptor *const *descriptors, int cacheRows)
    : numCols(numCols), slots(64) {
    auto **columns = new SQLColumnDescriptor *[numCols > 0 ? numCols : 1];
    for (int i = 0; i < numCols; ++i) columns[i] = const_cast<SQLColumnDescriptor *>(descriptors[i]);
    buffer = std::make_unique<SQLVSBuffer>(numCols, columns, cacheRows);
}

uint64_t SQLRSDistinctIndex::HashValue(const SQLValueStore &v) {
    if (v.IsNull()) return kNullHash;
    switch (v.type) {
        case JSQL_INTEGER:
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
            return mix(hashBytes(v.LanguageCode(), SQLValueStore::kLanguageCodeLength),
                       hashBytes(v.Bytes(), unpadded(v.Bytes(), v.Length())));
        case JSQL_ARRAY: {
            uint64_t h = mix(JSQL_ARRAY, static_cast<uint64_t>(v.ElementCount()));
            for (int i = 0; i < v.ElementCount(); ++i) h = mix(h, HashValue(v.Element(i)));
            return h;
        }
        default:
            return hashBytes(v.Bytes(), v.Length());
    }
}

bool SQLRSDistinctIndex::SameValue(const SQLValueStore &a, const SQLValueStore &b) { return a.IsIdentical(&b); }

bool SQLRSDistinctIndex::sameRow(const SQLValueStore *const *probe, uint32_t row) const {
    const SQLValueStore *stored = keysOf(row);
    for (int c = 0; c < numCols; ++c)
        if (!SameValue(*probe[c], stored[c])) return false;
    return true;
}

void SQLRSDistinctIndex::remember(const SQLValueStore *const *row) {
    buffer->Write(row);
    if (rowCount % kChunkRows == 0)
        chunks.push_back(std::make_unique<SQLValueStore[]>(kChunkRows * static_cast<std::size_t>(numCols)));
    SQLValueStore *keys = &chunks[rowCount / kChunkRows][(rowCount % kChunkRows) * static_cast<std::size_t>(numCols)];
    for (int c = 0; c < numCols; ++c) keys[c].Copy(row[c]);
    ++rowCount;
}

bool SQLRSDistinctIndex::InsertIfNew(const SQLValueStore *const *row) {
    uint64_t h = 0x84222325CBF29CE4ull;
    for (int c = 0; c < numCols; ++c) h = mix(h, HashValue(*row[c]));
    const std::size_t mask = slots.size() - 1;
    std::size_t i = h & mask;
    for (; slots[i].used; i = (i + 1) & mask)
        if (slots[i].hash == h && sameRow(row, slots[i].row)) return false;
    remember(row);
    slots[i] = Slot{h, rowCount - 1, true};
    if (++used * 2 > slots.size()) grow();
    return true;
}

void SQLRSDistinctIndex::grow() {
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

void SQLRSDistinctIndex::Empty() {
    buffer->Empty();
    slots.assign(64, Slot{});
    used = 0;
    chunks.clear();
    rowCount = 0;
}
