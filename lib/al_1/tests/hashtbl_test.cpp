// HashTbl: the hash function, slot choice, sorted chains, equal keys, walking and release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/hashtbl.h"
#include "al_1/mal.h"

namespace {

// An element with its key inline, a pointer to a key, and two links.
struct Item {
    // Tells elements with equal keys apart when a test has to know which one it got.
    int value;
    void *link;
    char key[16];
    const char *key_ptr;
    // An element needs one link field for each table it is in at the same time, because each table
    // chains through its own.
    void *second_link;
};

const char *item_key(void *e) { return static_cast<Item *>(e)->key; }

// Serves as a pattern for measuring: the table stores how far the link and key fields lie from the
// start of the element. It is not linked into any table itself.
Item sample;

HashTbl *inline_table(unsigned slots, int extra_flags = 0) {
    return creat_hash_tbl(&sample, &sample.link, sample.key, slots, HASH_KEY_INLINE | extra_flags, nullptr);
}

// The copy stops at 15 characters, and the zeroed item supplies the end byte.
Item make(const char *key, int value = 0) {
    Item it{};
    it.value = value;
    strncpy(it.key, key, sizeof it.key - 1);
    it.key_ptr = it.key;
    return it;
}

// Follows the link field directly, so it fits tables that chain through link, not those using
// second_link.
std::vector<std::string> chain_of(HashTbl *t, unsigned slot) {
    std::vector<std::string> keys;
    for (void *e = t->slots[slot]; e; e = static_cast<Item *>(e)->link) keys.push_back(static_cast<Item *>(e)->key);
    return keys;
}

TEST(HashTbl, HashValuesAndSlots) {
    // The hash doubles the first byte, then multiplies and adds in turn: "a" is 97 * 2 = 194, "ab"
    // 194 * 98 = 19012, "abc" 19012 + 99 = 19111, "abcd" 19111 * 100. The 0xFF byte gives 510, so
    // bytes count as unsigned. With true as second argument the result is the plain first byte.
    struct Case {
        const char *key;
        unsigned hash;
    } cases[] = {{"a", 194}, {"ab", 19012}, {"abc", 19111}, {"abcd", 1911100}, {"", 0}, {"\xff", 510}};
    for (const Case &c : cases) EXPECT_EQ(hash_key_value(c.key, false), c.hash) << c.key;
    EXPECT_EQ(hash_key_value("abc", true), 97u);
    // Wrapping arithmetic: a long key must not depend on wider integers.
    uint32_t h = 2u * 'z';
    std::string long_key(40, 'z');
    for (size_t i = 1; i < long_key.size(); ++i) h = (i % 2) ? h * 'z' : h + 'z';
    EXPECT_EQ(hash_key_value(long_key.c_str(), false), h);
    // The slot is the remainder: 19111 is 323 * 59 + 54. For a power of two this equals masking
    // the low bits, as with 194 & 127 = 66.
    struct SlotCase {
        unsigned hash, slots, slot;
    } slots[] = {{19111, 59, 54}, {19111, 32, 7}, {19111, 1, 0}, {194, 128, 66}, {1911100, 911, 1911100 % 911}};
    for (const SlotCase &c : slots) EXPECT_EQ(hash_slot_of(c.hash, c.slots), c.slot) << c.hash << "/" << c.slots;
}

TEST(HashTbl, CreationRecordsOffsetsAndSlotCounts) {
    HashTbl *t = inline_table(59);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->slot_count, 59u);
    EXPECT_EQ(t->link_offset, static_cast<int>(offsetof(Item, link)));
    EXPECT_EQ(t->key_offset, static_cast<int>(offsetof(Item, key)));
    EXPECT_EQ(t->flags, HASH_KEY_INLINE);
    for (unsigned i = 0; i < 59; ++i) EXPECT_EQ(t->slots[i], nullptr);
    clean_hash(t);
    // A first-character table has 128 slots whatever number is asked for, while a request for no
    // slots at all is refused.
    HashTbl *first = inline_table(10, HASH_FIRST_CHAR);
    EXPECT_EQ(first->slot_count, 128u);
    clean_hash(first);
    EXPECT_EQ(inline_table(0), nullptr);
}

// A table whose key is not described by exactly one way would fail at its first use.
TEST(HashTbl, CreationNeedsExactlyOneKeyDescription) {
    struct Case {
        int flags;
        const void *key;
    } cases[] = {
        {0, sample.key},
        {HASH_FIRST_CHAR, sample.key},
        {HASH_KEY_INLINE | HASH_KEY_POINTER, sample.key},
        {HASH_KEY_INLINE | HASH_KEY_FUNCTION, reinterpret_cast<const void *>(item_key)},
        {HASH_KEY_FUNCTION, nullptr},
    };
    // The cases give no key description, two at once, or a key function that is null.
    // HASH_FIRST_CHAR chooses how to hash and does not count as a description.
    for (const Case &c : cases)
        EXPECT_EQ(creat_hash_tbl(&sample, &sample.link, c.key, 7, c.flags, nullptr), nullptr) << c.flags;
    HashTbl *t =
        creat_hash_tbl(&sample, &sample.link, reinterpret_cast<const void *>(item_key), 7, HASH_KEY_FUNCTION, nullptr);
    ASSERT_NE(t, nullptr);
    clean_hash(t);
}

TEST(HashTbl, FirstCharTableSharesSlotPerFirstByte) {
    // The first byte is the slot number itself, so 'm' can index the slots directly. The whole-key
    // hash of "melon" is 2456096, which would lead to slot 32 instead of 109.
    HashTbl *t = inline_table(10, HASH_FIRST_CHAR);
    Item items[] = {make("mango"), make("melon"), make("m"), make("apple")};
    for (Item &it : items) hash_link(t, &it);
    EXPECT_EQ(chain_of(t, 'm'), (std::vector<std::string>{"m", "mango", "melon"}));
    EXPECT_EQ(chain_of(t, 'a'), (std::vector<std::string>{"apple"}));
    EXPECT_EQ(hash_search(t, "melon"), &items[1]);
    EXPECT_EQ(hash_asearch(t, "melon"), nullptr) << "the whole-key hash picks another slot";
    clean_hash(t);
}

TEST(HashTbl, ChainsAreSortedAndEqualKeysLastLinkedFirst) {
    // A single slot puts all keys into one chain, so the order depends on sorting alone.
    HashTbl *t = inline_table(1);
    Item b = make("b"), a = make("a"), c = make("c");
    for (Item *it : {&b, &a, &c}) hash_link(t, it);
    EXPECT_EQ(chain_of(t, 0), (std::vector<std::string>{"a", "b", "c"}));
    // An element with an equal key goes in front of the older one, so a search finds the newest
    // and hash_next leads back to the earlier ones.
    Item b2 = make("b", 2);
    hash_link(t, &b2);
    EXPECT_EQ(hash_search(t, "b"), &b2);
    EXPECT_EQ(hash_next(t, &b2), &b);
    EXPECT_EQ(hash_next(t, &b), nullptr) << "c follows but its key differs";
    EXPECT_EQ(hash_search(t, "bb"), nullptr);
    EXPECT_EQ(hash_search(t, "0"), nullptr) << "smaller than every key: stops at the first";
    EXPECT_EQ(hash_search(t, "\xe9"), nullptr) << "bytes compare unsigned";
    // As a signed char 0xE9 would be negative and sort before "a". It must come last.
    Item high = make("\xe9");
    hash_link(t, &high);
    EXPECT_EQ(chain_of(t, 0).back(), "\xe9");
    clean_hash(t);
}

TEST(HashTbl, UnlinkRemovesThatVeryElement) {
    HashTbl *t = inline_table(1);
    Item x1 = make("x", 1), x2 = make("x", 2), y = make("y");
    hash_link(t, &x1);
    hash_link(t, &x2);
    hash_link(t, &y);
    // Has the same key as two linked elements and a link that looks real, so an unlink that went
    // by key or by link would take out the wrong one. The address of the element decides.
    Item stranger = make("x", 3);
    stranger.link = &y;
    hash_unlink(t, &stranger);
    EXPECT_EQ(count_hash(t), 3) << "an element never linked changes nothing";
    EXPECT_EQ(stranger.link, &y);
    // The chain is x2, x1, y, so this takes an element out of the middle and has to join x2 to y.
    hash_unlink(t, &x1);
    EXPECT_EQ(count_hash(t), 2);
    EXPECT_EQ(hash_search(t, "x"), &x2);
    EXPECT_EQ(hash_next(t, &x2), nullptr);
    EXPECT_EQ(x1.link, &y) << "the element's own link is left as it was";
    clean_hash(t);
}

TEST(HashTbl, KeyPointerAndKeyFunctionTables) {
    // The two tables differ in key kind, slot count and link field. "abc" hashes to 19111, which
    // is slot 7 of 32 and slot 54 of 59. With a shared link field the second hash_link would
    // overwrite the chain of the first table.
    HashTbl *pt = creat_hash_tbl(&sample, &sample.link, &sample.key_ptr, 32, HASH_KEY_POINTER, nullptr);
    HashTbl *ft = creat_hash_tbl(&sample, &sample.second_link, reinterpret_cast<const void *>(&item_key), 59,
                                 HASH_KEY_FUNCTION, nullptr);
    Item a = make("abc"), a2 = make("abc"), d = make("def");
    for (Item *it : {&a, &a2, &d}) {
        hash_link(pt, it);
        hash_link(ft, it);  // one element in two tables through two link fields
    }
    EXPECT_EQ(pt->slots[7], &a2);
    EXPECT_EQ(ft->slots[54], &a2);
    EXPECT_EQ(hash_psearch(pt, "abc"), &a2);
    EXPECT_EQ(hash_pnext(pt, &a2), &a);
    EXPECT_EQ(hash_search(ft, "def"), &d);
    EXPECT_EQ(hash_next(ft, &a2), &a);
    clean_hash(pt);
    clean_hash(ft);
}

TEST(HashTbl, SequentialWalk) {
    HashTbl *t = inline_table(8);
    // An odd start value shows that the walk sets the index itself. On an empty table it ends at
    // once, with the index equal to the slot count.
    int slot = -5;
    EXPECT_EQ(hash_seq(t, nullptr, &slot), nullptr);
    EXPECT_EQ(slot, 8);
    Item items[] = {make("a"), make("b"), make("ab"), make("q")};
    for (Item &it : items) hash_link(t, &it);
    std::vector<std::string> seen;
    std::vector<int> slots;
    // A null element starts the walk, and passing the last result fetches the one after it. The
    // order is by slot and, within a slot, by key.
    for (void *e = hash_seq(t, nullptr, &slot); e; e = hash_seq(t, e, &slot)) {
        seen.push_back(static_cast<Item *>(e)->key);
        slots.push_back(slot);
    }
    // a: 194 & 7 = 2, ab: 19012 & 7 = 4, b: 196 & 7 = 4, q: 226 & 7 = 2.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "q", "ab", "b"}));
    EXPECT_EQ(slots, (std::vector<int>{2, 2, 4, 4}));
    EXPECT_EQ(slot, 8) << "after the last element the index is the slot count";
    clean_hash(t);
}

int visits;
// Zero ends the loop and any other result lets it go on, so 5 on the first two visits must not
// stop it.
int stop_at_third(void *, void *) { return ++visits == 3 ? 0 : 5; }
// Takes out the very element being visited. The walk must still reach the next one after that.
int unlink_each(void *e, void *table) {
    hash_unlink(static_cast<HashTbl *>(table), e);
    ++visits;
    return 1;
}

TEST(HashTbl, LoopResults) {
    HashTbl *t = inline_table(4);
    visits = 0;
    // With nothing to visit, be it an empty table, no table or no callback, the result is 1, as
    // after a full loop.
    EXPECT_EQ(loop_hash_ext(t, stop_at_third, nullptr), 1) << "empty table";
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(loop_hash_ext(nullptr, stop_at_third, nullptr), 1);
    EXPECT_EQ(loop_hash_ext(t, nullptr, nullptr), 1);
    Item items[] = {make("a"), make("b"), make("c"), make("d"), make("e")};
    for (Item &it : items) hash_link(t, &it);
    // The zero from the third visit is also the loop's own result, and the last two elements are
    // not visited.
    EXPECT_EQ(loop_hash_ext(t, stop_at_third, nullptr), 0);
    EXPECT_EQ(visits, 3);
    visits = 0;
    EXPECT_EQ(loop_hash_ext(
                  t, [](void *, void *) { return ++visits == 5 ? 9 : 1; }, nullptr),
              9)
        << "the last callback's result";
    visits = 0;
    // This callback returns nothing, so it cannot stop the loop and the result is 1.
    EXPECT_EQ(loop_hash(t, [](void *) { ++visits; }), 1);
    EXPECT_EQ(visits, 5);
    visits = 0;
    EXPECT_EQ(loop_hash_ext(t, unlink_each, t), 1) << "the callback may unlink what it is given";
    EXPECT_EQ(visits, 5);
    EXPECT_EQ(count_hash(t), 0);
    clean_hash(t);
}

int released;

TEST(HashTbl, DestroyFreesElementsAndCallerMemoryStaysTheCallers) {
    HashTbl *t = inline_table(16);
    for (const char *k : {"one", "two", "three"}) {
        // hash_destroy frees the elements themselves, so they have to come from this allocator and
        // be freeable. The local items of the other tests could not be used here. The callback
        // just counts and must not free anything.
        Item *it = static_cast<Item *>(mal_allocater(sizeof(Item), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0));
        strcpy(it->key, k);
        hash_link(t, it);
    }
    released = 0;
    hash_destroy(t, [](void *) { ++released; });
    EXPECT_EQ(released, 3);

    // Room for the table head and its eight slots in one block. It is static so that the lambda,
    // which must be a plain function pointer, can use it without a capture.
    static char arena[sizeof(HashTbl) + 8 * sizeof(void *)];
    HashTbl *own = creat_hash_tbl(&sample, &sample.link, sample.key, 8, HASH_KEY_INLINE | HASH_CALLER_MEMORY,
                                  [](size_t size) -> void * { return size <= sizeof arena ? arena : nullptr; });
    ASSERT_EQ(static_cast<void *>(own), static_cast<void *>(arena));
    EXPECT_EQ(own->flags, HASH_KEY_INLINE) << "the caller-memory bit is not kept";
    clean_hash(own);  // must not hand the caller's memory to the runtime allocator
    // When the caller's allocator has no memory to give, creation returns null as well.
    EXPECT_EQ(creat_hash_tbl(&sample, &sample.link, sample.key, 64, HASH_KEY_INLINE | HASH_CALLER_MEMORY,
                             [](size_t) -> void * { return nullptr; }),
              nullptr);
}

}  // namespace
