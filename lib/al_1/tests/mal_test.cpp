// The allocator: groups, bump and freeable blocks, freeing, resizing, release and reset of ids.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "al_1/mal_log.h"
#include "al_1/mal_state.h"

namespace {

// A reserved group released at the end of the test.
class Group {
public:
    // With want 0 the allocator's counter picks the id; any other value asks for exactly that id
    // and yields 0 if it is taken.
    explicit Group(long block_size = 4096, MalId want = 0) : id_(mal_reserve_id(want, block_size, nullptr, "test")) {}
    // A refused reservation leaves id_ at 0 and nothing to release. Otherwise the release also
    // takes the blocks a test did not free.
    ~Group() {
        if (id_ > 0) mal_free_id(id_);
    }
    MalId id() const { return id_; }
    mal_group *record() const { return mal_lookup(id_); }

private:
    MalId id_;
};

// Headers and chunks are poisoned for the sanitizer: tests read them the allocator's way.
MAL_INTERNAL size_t chunk_size(const MalChunk *c) { return c->size; }
MAL_INTERNAL const MalChunk *chunk_next(const MalChunk *c) { return c->link; }
MAL_INTERNAL uint64_t header_tag(void *p) { return mal_block_of(p)->tag; }
// The size field also carries the free mark, which is masked off so that the helper works for live
// and free blocks alike.
MAL_INTERNAL size_t header_size(const MalBlock *b) { return b->size & ~MAL_FREE_MARK; }
MAL_INTERNAL const MalBlock *block_next(const MalBlock *b) { return b->next; }

bool aligned8(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 7) == 0; }

std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MalReserve, ExplicitIdTwiceGivesZeroAndCounterSkipsIdsInUse) {
    // Ids 1 and 2 are taken explicitly first, so the counter has to step over them when it is
    // asked for an id afterwards.
    ASSERT_EQ(mal_reserve_id(1, 0, nullptr, "one"), 1);
    ASSERT_EQ(mal_reserve_id(2, 0, nullptr, "two"), 2);
    EXPECT_EQ(mal_reserve_id(2, 0, nullptr, "again"), 0);
    MalId next = mal_reserve_id(0, 0, nullptr, "counted");
    EXPECT_GT(next, 2);
    MalId after = mal_reserve_id(0, 0, nullptr, "counted");
    EXPECT_GT(after, next);
    // Each successful reservation is released once; the refused one gave 0 and has nothing to
    // release.
    for (MalId id : {1, 2, next, after}) EXPECT_EQ(mal_free_id(id), 0);
    EXPECT_EQ(mal_reserve_id(2, 0, nullptr, "reused"), 2) << "a released id can be reserved again";
    mal_free_id(2);
}

TEST(MalReserve, LargeIdsSurviveInBlockHeaders) {
    // The tag holds the id together with a four-bit colour. 0x10000001 needs 29 bits, so the two
    // together take at least 33 and no longer fit a 32-bit field.
    for (MalId want : {0x7ffffff0, 0x10000001, 1 << 27}) {
        ASSERT_EQ(mal_reserve_id(want, 0, nullptr, "large"), want);
        void *p = mal_allocater_c(9, 24, 0x14, want);
        ASSERT_NE(p, nullptr);
        void *q = mal_realloc(p, 400);
        mal_free(q);  // a header that lost the id's high bits would be a memory error here
        EXPECT_EQ(mal_free_id(want), 0);
    }
}

TEST(MalReserve, BlockSizeRounding) {
    // Sizes are rounded up, so 1000 gives 1024 and 1025 gives 2048, while 1024 and 131072 stay as
    // they are. Zero and negative sizes select 4096.
    struct Case {
        long requested;
        size_t expected;
    } cases[] = {{1000, 1024}, {1024, 1024}, {0, 4096}, {1025, 2048}, {-5, 4096}, {131072, 131072}};
    for (const Case &c : cases) {
        Group g(c.requested);
        EXPECT_EQ(g.record()->block_size, c.expected) << "reserve " << c.requested;
        // Changing the size of an existing group must round in the same way as reserving it.
        ASSERT_EQ(mal_change_block_size_of_id(g.id(), c.requested), 0);
        EXPECT_EQ(g.record()->block_size, c.expected) << "change " << c.requested;
    }
    EXPECT_EQ(mal_change_block_size_of_id(999999, 1024), -1);
}

TEST(MalReserve, Descriptions) {
    struct Case {
        const char *format;
        const char *expected;
    } cases[] = {{nullptr, "<none>"}, {"", "<none>"}, {"dlock:%s", "dlock:%s"}, {"xml:", "xml:"}};
    for (const Case &c : cases) {
        // A format with a conversion needs a matching argument; the other cases pass a 0 that no
        // conversion reads. A null format must be tested before strchr looks into it.
        MalId id = c.format && strchr(c.format, '%') ? mal_reserve_id(0, 0, nullptr, c.format, "t1")
                                                     : mal_reserve_id(0, 0, nullptr, c.format, 0);
        // The table entry "dlock:%s" stands for the formatted result, "dlock:t1".
        std::string expected = std::string(c.expected) == "dlock:%s" ? "dlock:t1" : c.expected;
        EXPECT_STREQ(mal_lookup(id)->description, expected.c_str());
        mal_free_id(id);
    }
    // With the callbacks set, the description "xml:" is extended by the process number and the
    // location they return. In the table above, without callbacks, the same text stayed as it was.
    mal_set_m_help_callbacks([] { return 42; }, [] { return "here"; });
    MalId id = mal_reserve_id(0, 0, nullptr, "xml:");
    EXPECT_STREQ(mal_lookup(id)->description, "xml:proc 42:loc here");
    mal_free_id(id);
    // The callbacks are global, so they are cleared again for the tests that follow.
    mal_set_m_help_callbacks(nullptr, nullptr);
    std::string longest(2000, 'd');
    id = mal_reserve_id(0, 0, nullptr, "%s", longest.c_str());
    // A description is cut to 1023 characters, which with the closing NUL makes 1024 bytes.
    EXPECT_EQ(strlen(mal_lookup(id)->description), 1023u);
    mal_free_id(id);
}

TEST(MalAllocate, LengthAndFlagEdges) {
    Group g;
    // Zero length gives a block if it is freeable and null if it is not. A negative length, flags
    // without a group bit and an unknown id give null in both forms.
    struct Case {
        long len;
        int flags;
        MalId id;
        bool expect_block;
    } cases[] = {
        {0, 0x12, 0, true},  {0, 0x02, 0, false},      {-1, 0x12, 0, false},     {-1, 0x02, 0, false},
        {8, 0x00, 0, false}, {8, 0x14, 999999, false}, {8, 0x04, 999999, false}, {1, 0x01, 0, true},
        {13, 0x31, 0, true}, {13, 0x04, g.id(), true}, {13, 0x14, g.id(), true}, {5, 0x04, 0, true},
    };
    for (const Case &c : cases) {
        void *p = mal_allocater(c.len, c.flags, c.id);
        EXPECT_EQ(p != nullptr, c.expect_block) << "len " << c.len << " flags " << c.flags;
        if (p) {
            EXPECT_TRUE(aligned8(p));
        }
        // Blocks without the freeable bit have no header to free by; they stay with their group.
        if (p && (c.flags & MAL_FREEABLE)) mal_free(p);
    }
}

TEST(MalAllocate, FirstGroupBitWins) {
    Group g;
    // The group bits are tested from the lowest up: 0x07 holds 1, 2 and 4 and selects base, 0x06
    // selects deflt, and 0x0C falls to the group of the id. 0x08 alone names no group and gives
    // null.
    struct Case {
        int flags;
        mal_group *expected;
    } cases[] = {
        {0x07, &mal_state.base},
        {0x06, &mal_state.deflt},
        {0x0C, nullptr},
        {0x08, nullptr},
    };
    // The reserved group's record is known at run time only, so the null in the table is replaced
    // here.
    cases[2].expected = g.record();
    for (const Case &c : cases) {
        EXPECT_EQ(mal_choose_group(c.flags, g.id(), nullptr), c.expected) << c.flags;
    }
}

TEST(MalAllocate, FreeableBlocksAreZeroFilledAndDistinct) {
    Group g;
    std::vector<unsigned char *> blocks;
    // The lengths run 1, 8, 15 up to 295, mixing multiples of 8 with others. They add up to 6364
    // bytes, more than the group's block size of 4096.
    for (long len = 1; len <= 300; len += 7) {
        auto *p = static_cast<unsigned char *>(mal_allocater(len, 0x34, g.id()));
        ASSERT_NE(p, nullptr);
        for (long i = 0; i < len; ++i) ASSERT_EQ(p[i], 0);
        // Dirties the memory so that the zero check after the frees below means something.
        memset(p, 0xAB, static_cast<size_t>(len));
        blocks.push_back(p);
    }
    for (size_t i = 1; i < blocks.size(); ++i) {
        // Rebuilds the length of the block before: for i = 2 it is 1 + 7 * 1 = 8.
        long prev_len = 1 + 7 * static_cast<long>(i - 1);
        EXPECT_GE(blocks[i], blocks[i - 1] + prev_len + MAL_BLOCK_HEADER) << "blocks follow each other with a header";
    }
    for (unsigned char *p : blocks) mal_free(p);
    // Memory filled with 0xAB has been given back by now, so a reused block has to be cleared when
    // it is handed out.
    auto *again = static_cast<unsigned char *>(mal_allocater(64, 0x34, g.id()));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(again[i], 0);
    mal_free(again);
}

TEST(MalAllocate, NonFreeableIsBumpAllocatedFromTheTail) {
    Group g;
    char *a = static_cast<char *>(mal_allocater(5, 0x04, g.id()));
    char *b = static_cast<char *>(mal_allocater(16, 0x04, g.id()));
    char *c = static_cast<char *>(mal_allocater(1, 0x04, g.id()));
    // Five bytes are rounded up to 8 and no header lies between the two, unlike with freeable
    // blocks.
    EXPECT_EQ(b, a + 8);
    EXPECT_EQ(c, b + 16);
    // The last byte also takes 8, so the tail stands 8 behind c and stays aligned for the next
    // request.
    EXPECT_EQ(g.record()->tail, c + 8);
}

TEST(MalAllocate, LargeRequestGetsItsOwnChunkSize) {
    // The block size is far below the request, which shows that it is a minimum for a chunk and
    // not a limit.
    Group g(1024);
    void *p = mal_allocater(100000, 0x14, g.id());
    ASSERT_NE(p, nullptr);
    // Writes the full length, so a chunk that is too small would show up as damage or a fault.
    memset(p, 1, 100000);
    EXPECT_GE(chunk_size(g.record()->chunks), 100000u + MAL_BLOCK_HEADER);
    mal_free(p);
}

TEST(MalStrings, EmptyStringsAndStringArea) {
    char *shared1 = mal_strsave("", 0x02, 0);
    char *shared2 = mal_strsave("", 0x02, 0);
    EXPECT_EQ(shared1, shared2) << "non-freeable empty strings share one static text";
    // The caller will pass this string to mal_free, so it needs a block of its own and cannot be
    // the static text.
    char *fresh = mal_strsave("", 0x12, 0);
    EXPECT_NE(fresh, shared1);
    EXPECT_STREQ(fresh, "");
    mal_free(fresh);
    EXPECT_EQ(mal_strsave("", 0x11, 0), shared1) << "freeable in the base group still shares";
    // With an unknown group mal_strsave still returns a usable empty string and not null, although
    // the text "text" is not stored.
    EXPECT_EQ(mal_strsave("text", 0x04, 999999), shared1) << "unknown group";

    Group g;
    char *s1 = mal_strsave("abc", 0x04, g.id());
    char *s2 = mal_strsave("defgh", 0x04, g.id());
    EXPECT_STREQ(s1, "abc");
    EXPECT_STREQ(s2, "defgh");
    // Three characters and the NUL make 4 bytes. Strings are not rounded up to 8 as other
    // allocations are.
    EXPECT_EQ(s2, s1 + 4) << "string area copies are packed";
    // A long string must arrive whole as well; where it is placed is left open.
    std::string big(600, 'x');
    char *s3 = mal_strsave(big.c_str(), 0x04, g.id());
    EXPECT_EQ(big, s3);
    char *f = new_char_string("freeable");
    EXPECT_STREQ(f, "freeable");
    mal_free(f);
    // Zero bytes give null here, although a freeable allocation of length 0 returns a block.
    EXPECT_EQ(mal_memsave("abc", 0, 0x12, 0), nullptr);
    // The copy goes by length and not by NUL, so the byte behind the zero has to arrive too.
    char *m = static_cast<char *>(mal_memsave("a\0b", 3, 0x12, 0));
    EXPECT_EQ(memcmp(m, "a\0b", 3), 0);
    mal_free(m);
}

TEST(MalRealloc, ShrinkGrowAndNull) {
    auto *p = static_cast<unsigned char *>(mal_allocater(100, 0x12, 0));
    memset(p, 7, 100);
    // The block holds 104 bytes after rounding; asking for 80 would free 24, which is too little
    // to split off.
    EXPECT_EQ(mal_realloc(p, 80), p) << "within 32 bytes: unchanged";
    auto *q = static_cast<unsigned char *>(mal_realloc(p, 300));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(q[i], 7);
    // Starts at 104 because the block kept its rounded size when 80 was asked for. Bytes 80 to 103
    // are old contents and are left unchecked; the growth behind them must be zero.
    for (int i = 104; i < 300; ++i) ASSERT_EQ(q[i], 0) << i;
    const MalBlock *b = mal_block_of(q);
    EXPECT_EQ(header_size(b), mal_round8(300) + MAL_BLOCK_HEADER);
    // From 304 bytes down to 8 there is enough left over to split off. The address stays, and the
    // header b points to shows the new size.
    EXPECT_EQ(mal_realloc(q, 8), q) << "a large shrink keeps the block";
    EXPECT_EQ(header_size(b), 8 + MAL_BLOCK_HEADER);
    // A negative size gives null and leaves the block alone: q is still valid and is freed next.
    EXPECT_EQ(mal_realloc(q, -1), nullptr);
    mal_free(q);
    // A null pointer turns the call into a fresh allocation, zero-filled like any other freeable
    // block.
    auto *z = static_cast<unsigned char *>(mal_realloc(nullptr, 50));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(z[i], 0);
    mal_free(z);
}

TEST(MalRealloc, KeepsGroupAndColourAndCounts) {
    Group g;
    void *p = mal_allocater_c(6, 40, 0x14, g.id());
    void *q = mal_realloc(p, 400);
    EXPECT_EQ(mal_tag_id(header_tag(q)), g.id());
    EXPECT_EQ(header_tag(q) & 0xF, 6u);
    // The reference stays valid because the statistics are updated in place for as long as the
    // group exists.
    const MalColour &c = g.record()->stats->colours[6];
    EXPECT_EQ(c.realloc_count, 1u);
    // Growing from 40 to 400 replaces the old block, so the count stays at one and the bytes are
    // those of the new block alone.
    EXPECT_EQ(c.live_count, 1u);
    EXPECT_EQ(c.bytes, mal_round8(400) + MAL_BLOCK_HEADER);
    // The result can be ignored since a shrink keeps the address, and q is freed through the old
    // pointer.
    mal_realloc(q, 16);
    EXPECT_EQ(c.bytes, 16 + MAL_BLOCK_HEADER) << "the split-off excess leaves the colour's bytes";
    mal_free(q);
    EXPECT_EQ(c.bytes, 0u);
    EXPECT_EQ(c.live_count, 0u);
}

// Released memory is read where it lies: the heap keeps its chunks mapped.
__attribute__((no_sanitize_address)) bool allZero(const char *at, std::size_t size) {
    // A plain loop is used because a library call such as memcmp does its own sanitizer checks,
    // which the attribute on this function does not switch off.
    for (std::size_t i = 0; i < size; ++i)
        if (at[i] != 0) return false;
    return true;
}

// Covers each place where contents can lie when a group is released: a live block, a freed one, a
// bump allocation and a block larger than the group's block size.
TEST(MalFree, AWipedGroupLeavesNoByteOfItsBlocks) {
    MalId id = mal_reserve_id(0, 4096, nullptr, "secrets");
    const char secret[] = "a ticket of the CAS server";
    auto *live = static_cast<char *>(mal_allocater(sizeof secret, MAL_ID | MAL_FREEABLE, id));
    auto *freed = static_cast<char *>(mal_allocater(sizeof secret, MAL_ID | MAL_FREEABLE, id));
    auto *bump = static_cast<char *>(mal_allocater(sizeof secret, MAL_ID, id));
    auto *large = static_cast<char *>(mal_allocater(20000, MAL_ID | MAL_FREEABLE, id));  // a chunk of its own
    for (char *p : {live, freed, bump, large}) std::memcpy(p, secret, sizeof secret);
    // Freed before the release, so the wipe has to reach memory that is no longer in use as well.
    mal_free(freed);
    ASSERT_EQ(mal_free_id_wiped(id), 0);
    // The pointers are stale after the release and are passed only to allZero, which reads without
    // sanitizer checks.
    for (char *p : {live, freed, bump, large}) EXPECT_TRUE(allZero(p, sizeof secret));
    EXPECT_EQ(mal_free_id_wiped(id), -1);  // released like any freed id
}

TEST(MalFree, BlockBelowTheTailJoinsTheTail) {
    Group g;
    void *keep = mal_allocater(64, 0x14, g.id());
    void *last = mal_allocater(64, 0x14, g.id());
    // Tail and length are noted before the free, so that the growth can be compared with the
    // distance the tail moved.
    char *tail = g.record()->tail;
    size_t tail_len = g.record()->tail_len;
    mal_free(last);
    // The tail moves back to the header of the freed block and not to its data, so the header's
    // bytes can be used again too.
    EXPECT_EQ(g.record()->tail, reinterpret_cast<char *>(mal_block_of(last)));
    EXPECT_EQ(g.record()->tail_len, tail_len + static_cast<size_t>(tail - g.record()->tail));
    // A block absorbed by the tail must not be on the free list as well, or the same memory could
    // be handed out twice.
    EXPECT_EQ(g.record()->free, nullptr);
    mal_free(keep);
}

TEST(MalFree, EmptiedChunkGoesToTheGlobalList) {
    Group g(4096);
    std::vector<void *> blocks;
    for (int i = 0; i < 10; ++i) blocks.push_back(mal_allocater(100, 0x14, g.id()));
    ASSERT_NE(g.record()->chunks, nullptr);
    // Noted while the group still holds its chunk, so an increase afterwards shows that the chunk
    // was passed on.
    size_t free_before = mal_state.free_chunk_bytes;
    // Reverse order: every block ends where the tail begins.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) mal_free(*it);
    // The last free leaves the tail covering the whole chunk, and the group gives it up instead of
    // keeping it empty.
    EXPECT_EQ(g.record()->chunks, nullptr);
    EXPECT_GT(mal_state.free_chunk_bytes, free_before);
}

TEST(MalFree, FreeListMergesAndServesLargerRequests) {
    Group g(65536);
    std::vector<void *> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(mal_allocater(40, 0x14, g.id()));
    void *guard = mal_allocater(40, 0x14, g.id());  // keeps the run away from the tail
    // Every other block first, then the rest: only the sort and merge joins them all.
    for (size_t i = 0; i < blocks.size(); i += 2) mal_free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2) mal_free(blocks[i]);
    size_t sys_before = mal_state.sys_bytes;
    // A small block size lets the free list's bytes ask for a merge.
    ASSERT_EQ(mal_change_block_size_of_id(g.id(), 1024), 0);
    void *big = mal_allocater(2000, 0x14, g.id());
    // No single freed block of 40 bytes could serve 2000; the 64 together span at least 64 * 40 =
    // 2560.
    EXPECT_EQ(big, blocks[0]) << "the merged run starts at the first block";
    // The request was met from the free list alone, without asking the system for more.
    EXPECT_EQ(mal_state.sys_bytes, sys_before);
    mal_free(big);
    mal_free(guard);
}

TEST(MalFree, MergeWithHeadOnEitherSide) {
    Group g;
    void *a = mal_allocater(32, 0x14, g.id());
    void *b = mal_allocater(32, 0x14, g.id());
    void *c = mal_allocater(32, 0x14, g.id());
    // d stays live until the end, so that c does not border on the tail and goes to the free list
    // when freed.
    void *d = mal_allocater(32, 0x14, g.id());
    // With c behind it, b goes to the free list and becomes its head.
    mal_free(b);
    mal_free(a);  // a lies before the head b
    EXPECT_EQ(g.record()->free, mal_block_of(a));
    // The headers of joined blocks count as part of the merged size, so two blocks of 32 give
    // twice 32 plus header.
    EXPECT_EQ(header_size(g.record()->free), 2 * (32 + MAL_BLOCK_HEADER));
    mal_free(c);  // c follows the merged head
    EXPECT_EQ(header_size(g.record()->free), 3 * (32 + MAL_BLOCK_HEADER));
    // The three blocks have become one entry; nothing else is left on the list.
    EXPECT_EQ(block_next(g.record()->free), nullptr);
    mal_free(d);
}

TEST(MalIds, FreeAndResetResults) {
    // Zero, a negative id and an id nobody reserved are refused with -1 by release and reset
    // alike.
    struct Case {
        MalId id;
        int expected;
    } cases[] = {{0, -1}, {-1, -1}, {987654, -1}};
    for (const Case &c : cases) {
        EXPECT_EQ(mal_free_id(c.id), c.expected) << c.id;
        EXPECT_EQ(mal_reset_id(c.id), c.expected) << c.id;
    }
    // Totals report an unknown id as -1, which differs from the 0 of a group that has no memory
    // yet.
    EXPECT_EQ(malloc_totals(987654, 0), -1);
}

TEST(MalIds, ResetKeepsOneChunkAndNeedsNoNewMemory) {
    Group g(4096);
    Group other(4096);
    // The other group's requests come in between, so the chunks of g are not contiguous.
    for (int i = 0; i < 20; ++i) {
        mal_allocater(1000, 0x04, g.id());
        mal_allocater(3000, 0x04, other.id());
    }
    // This block is not freed: the reset takes it back with everything else, and p must not be
    // used after it.
    void *p = mal_allocater(100, 0x14, g.id());
    ASSERT_NE(chunk_next(g.record()->chunks), nullptr);
    EXPECT_TRUE(mal_id_is_in_use(g.id()));
    (void)p;
    ASSERT_EQ(mal_reset_id(g.id()), 0);
    int chunks = 0;
    for (const MalChunk *c = g.record()->chunks; c; c = chunk_next(c)) ++chunks;
    EXPECT_EQ(chunks, 1);
    EXPECT_FALSE(mal_id_is_in_use(g.id()));
    // The chunk that is kept becomes tail entirely, apart from its own header.
    EXPECT_EQ(g.record()->tail_len, chunk_size(g.record()->chunks) - MAL_CHUNK_HEADER);
    for (const MalColour &c : std::vector<MalColour>(g.record()->stats->colours, g.record()->stats->colours + 16))
        EXPECT_EQ(c.nonfree_count + c.live_count + c.bytes, 0u);
    // Both counters are noted after the reset. The 3000 bytes fit the kept chunk, so neither the
    // system nor the global list should be asked.
    size_t sys_before = mal_state.sys_bytes;
    size_t global_before = mal_state.free_chunk_bytes;
    mal_allocater(3000, 0x04, g.id());
    EXPECT_EQ(mal_state.sys_bytes, sys_before);
    EXPECT_EQ(mal_state.free_chunk_bytes, global_before);
}

TEST(MalIds, ReleasedMemoryIsReusedByTheNextGroup) {
    MalId first = mal_reserve_id(0, 8192, nullptr, "first");
    for (int i = 0; i < 100; ++i) ASSERT_NE(mal_allocater(200, 0x04, first), nullptr);
    ASSERT_EQ(mal_free_id(first), 0);
    EXPECT_EQ(mal_lookup(first), nullptr);
    // Lookup fails for a released id, so the allocation gives null and does not bring the group
    // back.
    EXPECT_EQ(mal_allocater(8, 0x04, first), nullptr) << "a released id allocates nothing";
    // Noted after the release. The second group asks for the same 100 times 200 bytes, which the
    // chunks given back can cover.
    size_t sys_before = mal_state.sys_bytes;
    Group second(8192);
    for (int i = 0; i < 100; ++i) ASSERT_NE(mal_allocater(200, 0x04, second.id()), nullptr);
    EXPECT_EQ(mal_state.sys_bytes, sys_before);
}

TEST(MalIds, TotalsAndColours) {
    Group g;
    // A reserved group holds no chunk until its first allocation, so its total starts at 0.
    EXPECT_EQ(malloc_totals(g.id(), 0), 0);
    mal_allocater(24, 0x04, g.id());
    // Sets the colour for the next allocation and gives the colour back. The block p takes it, and
    // q falls back to colour 0.
    EXPECT_EQ(MAL_SET_COLOR(4), 4);
    void *p = mal_allocater(40, 0x14, g.id());
    void *q = mal_allocater(40, 0x14, g.id());
    EXPECT_EQ(header_tag(p) & 0xF, 4u);
    EXPECT_EQ(header_tag(q) & 0xF, 0u) << "the colour applies to one allocation";
    // The sum counts the chunk's header once and a block header for each freeable block; the 24
    // bump bytes have none.
    EXPECT_EQ(malloc_totals(g.id(), 0), static_cast<long>(MAL_CHUNK_HEADER + 24 + 2 * (40 + MAL_BLOCK_HEADER)));
    const MalColour &c4 = g.record()->stats->colours[4];
    EXPECT_EQ(c4.live_count, 1u);
    EXPECT_EQ(c4.peak, 40 + MAL_BLOCK_HEADER);
    mal_free(p);
    EXPECT_EQ(c4.bytes, 0u);
    // Freeing lowers the current bytes to 0 but leaves the peak where it was.
    EXPECT_EQ(c4.peak, 40 + MAL_BLOCK_HEADER);
    // This is the 24-byte allocation made before the colour was set; q counts as a live block and
    // not here.
    EXPECT_EQ(g.record()->stats->colours[0].nonfree_count, 1u);
    mal_free(q);
}

TEST(MalExports, MemInterfaceAndSymbolList) {
    // The percent sign is part of the text: mem_alloc_id has to store the name as given and not
    // treat it as a format.
    MalId id = mem_alloc_id("100% literal", 2048);
    ASSERT_GT(id, 0);
    EXPECT_STREQ(mal_lookup(id)->description, "100% literal");
    void *p = mem_alloc(77, id, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(header_tag(p) & 0xF, 3u);
    mem_free(p);
    EXPECT_EQ(mem_reset_id(id), 0);
    EXPECT_EQ(mem_free_id(id), 0);
    EXPECT_EQ(mem_free_id(id), -1);
    EXPECT_EQ(mem_all_ids_freed(), 1);
    int arg = 0;
    // The pointer comes back unchanged even for a local variable that the allocator did not hand
    // out.
    EXPECT_EQ(mem_p_in_block(&arg), &arg);
    // The list ends with a null entry, which is what stops the count.
    size_t n = 0;
    while (list_of_alloc_symbols[n]) ++n;
    EXPECT_GT(n, 50u);
    bool has_free = false;
    for (size_t i = 0; i < n; ++i) has_free |= list_of_alloc_symbols[i] == reinterpret_cast<void *>(&mal_free);
    EXPECT_TRUE(has_free);
    // The overleap forms take the caller's file and line first; the remaining arguments follow the
    // order of mal_reserve_id.
    MalId o = overleap_mal_reserve_id(__FILE__, __LINE__, 0, 0, nullptr, "ov %d", 5);
    EXPECT_STREQ(mal_lookup(o)->description, "ov 5");
    EXPECT_EQ(overleap_mem_free_id(__FILE__, __LINE__, o), 0);
}

// Global because the hooks are plain function pointers. It records the order of the calls as well
// as their number.
std::vector<std::string> hook_calls;

TEST(MalLowMemory, WarnsThroughXmlHookThenErrorHookThenStops) {
    hook_calls.clear();
    set_alloc_error_hook([](const char *) { hook_calls.push_back("error"); });
    set_alloc_error_hook_xmlhand([](const char *) { hook_calls.push_back("xml"); });
    // The limit is so high that any request to the system counts as low memory.
    mal_low_memory_mb = 1u << 30;
    testing::internal::CaptureStderr();
    // Each group keeps its memory, so every round asks the system for more.
    std::vector<std::unique_ptr<Group>> groups;
    for (int round = 0; round < 3; ++round) {
        groups.push_back(std::make_unique<Group>(1 << 20));
        // The constant is widened to long before the shift; each round asks for 314572800 bytes.
        mal_allocater(long{300} << 20, 0x04, groups.back()->id());
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Running low on memory"), std::string::npos);
    // Three rounds give two calls, first the XML hook and then the error hook. After that the
    // limit is 0 and the warnings have ended.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"xml", "error"}));
    EXPECT_EQ(mal_low_memory_mb, 0u);
    // The hooks are global and are removed so that later tests do not add to hook_calls.
    set_alloc_error_hook(nullptr);
    set_alloc_error_hook_xmlhand(nullptr);
}

using MalDeath = testing::Test;

TEST(MalDeath, BadFreesEndTheProcessAfterWritingTheLog) {
    // Computed before the children fork, so that they write the file read below.
    const std::string log_name = mal_log_name();
    struct Case {
        const char *name;
        void (*act)();
    } cases[] = {
        {"unaligned", [] { mal_free(static_cast<char *>(mal_allocater(16, 0x12, 0)) + 1); }},
        {"double free",
         [] {
             // Stays allocated so that freeing p does not empty the chunk.
             void *keep = mal_allocater(16, 0x12, 0);
             void *p = mal_allocater(16, 0x12, 0);
             mal_free(p);
             (void)mal_allocater(16, 0x12, 0);
             // Wherever the block before was placed, the call after this one frees p again with no
             // allocation in between, which is the error meant here.
             mal_free(p);
             mal_free(p);
             (void)keep;
         }},
        {"foreign pointer", [] { mal_free(static_cast<char *>(malloc(64)) + 16); }},
        {"released group",
         [] {
             MalId id = mal_reserve_id(0, 0, nullptr, "gone");
             void *p = mal_allocater(16, 0x14, id);
             mal_free_id(id);
             // The header of p names a group that no longer exists, so resizing has to be refused
             // just like a bad free.
             mal_realloc(p, 8);
         }},
    };
    for (const Case &c : cases) {
        // Each case runs in a child process, so the damage and the exit leave the allocator of the
        // test itself untouched.
        EXPECT_DEATH(c.act(), "Memory error - more information is in file") << c.name;
    }
    // Read once after the loop, when the children have written their reports to this file.
    std::string log = file_text(log_name);
    EXPECT_NE(log.find("ERROR:bad memory"), std::string::npos);
    EXPECT_NE(log.find("*** m_help start:"), std::string::npos);
    remove(log_name.c_str());
}

TEST(MalDeath, ExhaustedMemoryEndsTheProcess) {
    // Fixed in the parent for the same reason as in the test above: the name contains a process
    // id, and a child would compute its own.
    const std::string log_name = mal_log_name();
    struct Case {
        const char *name;
        void (*act)();
        // A regular expression matched against what the child wrote to stderr. The first one spans
        // several lines, hence the group that accepts newlines.
        const char *message;
    } cases[] = {
        {"beyond the heap's end", [] { mal_allocater(1L << 50, 0x04, mal_reserve_id(0, 0, nullptr, "huge")); },
         "sbrk errno: 12 size [0-9]+ first_time [01] brk_ret 0x[0-9a-f]+\r\nsbrk errno: most possible no more "
         "space\r\n(.|\n)*No more memory available!"},
        {"a request past the address range", [] { mal_allocater(LONG_MAX - 64, 0x12, 0); }, "allocate negative"},
    };
    // The first request is far larger than the heap can grow, so the system refuses it with errno
    // 12. The second is positive but so close to LONG_MAX that the sizes added to it leave the
    // range.
    for (const Case &c : cases) EXPECT_DEATH(c.act(), c.message) << c.name;
    EXPECT_NE(file_text(log_name).find("flags 0010"), std::string::npos) << "the report of exhausted memory";
    remove(log_name.c_str());
}

#ifdef MAL_WITH_ASAN
// Needs a sanitizer build, since the writes below stay inside the allocator's own memory and would
// otherwise go unnoticed.
TEST(MalDeath, SanitizerSeesBlockBounds) {
    struct Case {
        const char *name;
        void (*act)();
    } cases[] = {
        {"past the end of a freeable block",
         [] {
             // 13 bytes occupy 16 after rounding. Index 13 lies in that padding and must be
             // reported, so the bound is the length asked for.
             char *p = static_cast<char *>(mal_allocater(13, 0x12, 0));
             p[13] = 1;
         }},
        {"after free",
         [] {
             char *p = static_cast<char *>(mal_allocater(40, 0x12, 0));
             // Keeps p away from the tail, so the write hits a block that was freed in the middle
             // of a chunk.
             char *keep = static_cast<char *>(mal_allocater(40, 0x12, 0));
             mal_free(p);
             p[0] = 1;
             (void)keep;
         }},
        {"past a shrunk block",
         [] {
             char *p = static_cast<char *>(mal_allocater(200, 0x12, 0));
             // After the shrink to 10 bytes, index 12 was valid before and still lies within the
             // rounded 16, yet it has to be reported.
             p = static_cast<char *>(mal_realloc(p, 10));
             p[12] = 1;
         }},
    };
    for (const Case &c : cases) EXPECT_DEATH(c.act(), "AddressSanitizer") << c.name;
}
#endif

}  // namespace
