// Moving an SQLString hands its buffer over without allocating, so an exception carrying a
// message can still travel when memory has run out.
#include <gtest/gtest.h>

#include <utility>

#include "failing_allocator.h"
#include "sql/Common/SQLString.h"

TEST(SQLStringMove, TakesTheBufferWithoutAllocating) {
    SQLString source("a message");
    const char *buffer = source.GetString();
    zamo_test::RefuseAllocations(true);
    SQLString moved(std::move(source));
    zamo_test::RefuseAllocations(false);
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
