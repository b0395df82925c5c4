// Moving an SQLString hands its buffer over without allocating, so an exception carrying a
// message can still travel when memory has run out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "sql/Common/SQLString.h"

namespace {
bool refuseAllocations = false;
}

// Every allocation of this test program passes here; while refused it fails as on exhaustion.
void *operator new(std::size_t size) {
    if (refuseAllocations) throw std::bad_alloc();
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

TEST(SQLStringMove, TakesTheBufferWithoutAllocating) {
    SQLString source("a message");
    const char *buffer = source.GetString();
    refuseAllocations = true;
    SQLString moved(std::move(source));
    refuseAllocations = false;
    EXPECT_EQ(moved.GetString(), buffer);
    EXPECT_EQ(moved.Length(), 9u);
    // The emptied source is a valid empty text that takes new values.
    EXPECT_EQ(source.Length(), 0u);
    EXPECT_STREQ(source.GetString(), "");
    source += SQLString("again");
    EXPECT_STREQ(source.GetString(), "again");
    SQLString other(std::move(source));
    source = SQLString("assigned");
    EXPECT_STREQ(source.GetString(), "assigned");
}
