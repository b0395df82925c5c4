// Hash and Recycler: prime slot counts, duplicates, counters, eviction order.
#include "sql/Templates/Instances/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sql/Templates/Instances/Recycler.h"

// Checks the hash table and the bounded pool through their public calls, from slot arithmetic up
// to whole-container behaviour. The slot tests fix how a requested size and a hash value become a
// slot. The table tests use identity hashes so that chain and walk order can be worked out by
// hand. The pool tests hand over heap objects and read the order of destruction from a static
// vector, which each of them must clear first because it is shared.
TEST(HashSlots, SmallestPrimeNotLessThanTwiceTheRequest) {
    struct Case {
        int request;
        int slots;
    };
    // The request is doubled and rounded up to the next listed prime: 6 gives 12 and so 13, 7
    // gives 14 and so 23, 100 gives 200 and so 383. The last three rows double past 805306357, the
    // largest count, and must stop there, even where the doubled value no longer fits an int.
    const Case cases[] = {{1, 13},
                          {5, 13},
                          {6, 13},
                          {7, 23},
                          {10, 23},
                          {100, 383},
                          {330, 769},
                          {0, 13},
                          {402653189, 805306357},
                          {500000000, 805306357},
                          {0x7FFFFFFF, 805306357}};
    for (const auto &c : cases) EXPECT_EQ(numHashSlots(c.request), c.slots) << c.request;
}

TEST(HashSlots, PowerOfTwoCountsAreMasked) {
    // Masking with 16 - 1 keeps the low four bits, 15. For 13 slots a mask would give wrong slots,
    // so the remainder is taken, here 8.
    EXPECT_EQ(hashSlotOf(0xFFFFFFFFu, 16), 15u);
    EXPECT_EQ(hashSlotOf(0xFFFFFFFFu, 13), 0xFFFFFFFFu % 13);
}

TEST(Hash, LookupDeleteAndDuplicates) {
    Hash<int, std::string> hash(100);
    EXPECT_EQ(hash.SlotCount(), 383);
    EXPECT_EQ(hash.Efficiency(), 0.0);
    EXPECT_THROW(hash.Lookup(1), HashExNotExists);
    EXPECT_EQ(hash.Efficiency(), 0.0);  // one lookup, no hit
    hash.Insert(1, "older");
    hash.Insert(1, "newer");
    EXPECT_EQ(hash.Lookup(1), "newer");
    // Insert puts an equal key in front of the older one, so Delete removes "newer" and uncovers
    // "older".
    hash.Delete(1);
    EXPECT_EQ(hash.Lookup(1), "older");
    hash.Delete(1);
    EXPECT_THROW(hash.Delete(1), HashExNotExists);
    // Deletes count as searches, inserts do not. The six searches are three lookups and three
    // deletes; the first lookup and the last delete miss, which leaves four hits.
    EXPECT_DOUBLE_EQ(hash.Efficiency(), 4.0 / 6.0);
}

TEST(Hash, DefaultHashIsTheCrcOfTheKeyBytes) {
    const int key = 0x01020304;
    EXPECT_EQ(defaultKeyHash(key), calc_crc(0, reinterpret_cast<const unsigned char *>(&key), 4));
}

TEST(Hash, IteratesSlotBySlotNewestFirst) {
    // Identity hash: the slot is the key modulo 13.
    Hash<int, int> hash(5, [](const int &k) { return static_cast<unsigned>(k); });
    // 14, 1 and 27 all fall in slot 1 and 3 falls in slot 3. Each insert goes to the head of its
    // chain, so slot 1 reads 27, 1, 14.
    for (int key : {14, 1, 27, 3}) hash.Insert(key, key * 10);
    std::vector<int> keys;
    for (bool more = hash.First(); more; more = hash.Next()) keys.push_back(hash.GetCurrentKey());
    EXPECT_EQ(keys, (std::vector<int>{27, 1, 14, 3}));
    // The named instances (statement, session and schema tables) read the value as GetCurrent.
    std::vector<int> values;
    for (bool more = hash.First(); more; more = hash.Next()) values.push_back(hash.GetCurrent());
    EXPECT_EQ(values, (std::vector<int>{270, 10, 140, 30}));
}

// A walk that deletes the entry it stands on still meets every other entry, in its order.
TEST(Hash, DeletingTheCurrentEntryKeepsTheWalkGoing) {
    struct Case {
        std::vector<int> keys;  // identity hash: the slot is the key modulo 13
        std::vector<int> deleted;
    };
    const Case cases[] = {
        {{1, 14, 27, 2}, {27, 14, 1, 2}},  // every entry, head of its slot each time
        {{1, 14, 27, 2}, {14}},            // the middle of a chain
        {{1, 14, 27, 2}, {1}},             // the tail of a chain
        {{3}, {3}},
    };
    for (const auto &c : cases) {
        Hash<int, int> hash(5, [](const int &k) { return static_cast<unsigned>(k); });
        for (int key : c.keys) hash.Insert(key, key);
        std::vector<int> visited;
        for (bool more = hash.First(); more; more = hash.Next()) {
            // The key is copied to a local so that it can still be used once its entry is deleted.
            const int key = hash.GetCurrentKey();
            visited.push_back(key);
            if (std::find(c.deleted.begin(), c.deleted.end(), key) != c.deleted.end()) hash.Delete(key);
        }
        // Deleted entries count too, since each key is recorded before its deletion.
        EXPECT_EQ(visited.size(), c.keys.size());
        for (int key : c.keys) {
            const bool gone = std::find(c.deleted.begin(), c.deleted.end(), key) != c.deleted.end();
            if (gone)
                EXPECT_THROW(hash.Lookup(key), HashExNotExists) << key;
            else
                EXPECT_EQ(hash.Lookup(key), key);
        }
    }
}

namespace {
// Hashes the characters, not the bytes of the string object, so that equal texts in different
// objects reach the same slot.
unsigned textHash(const std::string &s) {
    return calc_crc(0, reinterpret_cast<const unsigned char *>(s.data()), static_cast<int>(s.size()));
}
Bool textEqual(const std::string &a, const std::string &b) { return a == b; }
// Records its id on destruction, which shows both that an object was deleted and in which order.
struct Tracked {
    static inline std::vector<int> destroyed;
    int id;
    ~Tracked() { destroyed.push_back(id); }
};
}  // namespace

TEST(Recycler, FullPoolEvictsTheOldestEntry) {
    Tracked::destroyed.clear();
    Recycler<std::string, Tracked> pool(2, textHash, textEqual);
    EXPECT_EQ(pool.SlotCount(), 13);
    pool.Insert(new std::string("k1"), new Tracked{1});
    pool.Insert(new std::string("k2"), new Tracked{2});
    // The pool holds two entries, so the third insert must first delete k1, the oldest.
    pool.Insert(new std::string("k3"), new Tracked{3});
    EXPECT_EQ(Tracked::destroyed, std::vector<int>{1});
    EXPECT_EQ(pool.Size(), 2);
    EXPECT_THROW(pool.Extract("k1"), RecyclerExNotExists);
    // Extract takes the entry out and passes ownership to the caller, so the test deletes it,
    // which adds 2 to the record.
    Tracked *two = pool.Extract("k2");
    EXPECT_EQ(two->id, 2);
    delete two;
    // Extracting re-ages nothing else: k3 is now the oldest and goes first.
    pool.Insert(new std::string("k4"), new Tracked{4});
    // k3 and k4 fill the pool again, so k5 pushes out k3.
    pool.Insert(new std::string("k5"), new Tracked{5});
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{1, 2, 3}));
    // One of the two Extract calls found its key.
    EXPECT_DOUBLE_EQ(pool.Efficiency(), 0.5);
}

TEST(Recycler, DestructorDeletesWhatIsLeft) {
    Tracked::destroyed.clear();
    {
        // The inner scope ends the pool's life before the record is read.
        Recycler<std::string, Tracked> pool(4, textHash, textEqual);
        pool.Insert(new std::string("a"), new Tracked{1});
        pool.Insert(new std::string("a"), new Tracked{2});
        Tracked *first = pool.Extract("a");  // the first of its chain: the newer one
        EXPECT_EQ(first->id, 2);
        delete first;
    }
    // 2 was deleted by the test after Extract, 1 by the pool's destructor.
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{2, 1}));
}
