// The format's conversions and helpers: every layout converts to network order and back,
// the time stamp is found where the layout puts it, and the time and host helpers.
#include <arpa/inet.h>

#include <random>

#include "vorp/tests/vorp_test_fixture.h"

namespace {

// Converts a record of every listed layout to network order and back, then checks the time and
// host helpers against fixed values. The table states the expected length and stamp position
// independently of vorp_layout, so the format's own tables are checked against it. Each layout is
// tried bare and behind a wrapper, which shifts its offsets by the wrapper's size.
struct Layout {
    // A stamp of -1 means that the kind has no time stamp.
    int type, kind, length, stamp;
};

// Every kind of the format's tables with its length (the fixed part for texts) and where
// its time stamp is.
constexpr Layout kLayouts[] = {
    {0, 0, 18, 8},    {0, 1, 12, 4},    {0, 2, 12, -1},  {0, 3, 5, -1},  {0, 4, 17, 4},    {1, 0, 22, 4},
    {1, 1, 22, 4},    {1, 2, 16, 4},    {1, 3, 28, 4},   {1, 4, 28, 4},  {1, 5, 16, 4},    {1, 7, 16, 4},
    {2, 0, 28, 4},    {2, 1, 24, 4},    {3, 0, 19, 4},   {3, 1, 19, 4},  {3, 2, 8, -1},    {3, 3, 28, 4},
    {3, 4, 28, 4},    {3, 5, 16, 4},    {3, 6, 16, 4},   {4, 0, 18, -1}, {4, 1, 16, 4},    {4, 5, 16, 4},
    {4, 9, 16, 4},    {4, 101, 16, 4},  {4, 105, 16, 4}, {4, 8, 64, -1}, {4, 108, 64, -1}, {4, 10, 12, -1},
    {4, 208, 12, -1}, {4, 100, 18, -1},
};

TEST(VorpFormat, EveryLayoutConvertsToNetworkOrderAndBack) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (const Layout &l : kLayouts) {
        for (bool wrapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << l.type << " kind " << l.kind << (wrapped ? " wrapped" : ""));
            int room = wrapped ? VORP_WRAPPER_SIZE : 0;
            std::vector<unsigned char> record(static_cast<size_t>(room + l.length));
            for (unsigned char &b : record) b = static_cast<unsigned char>(random());
            // Kind and wrapper are written after the random fill and in host order, because
            // vorp_hton has to find the layout from them.
            uint16_t kind = static_cast<uint16_t>(l.kind), wrapper = VORP_WRAPPER_KIND;
            std::memcpy(record.data() + room, &kind, 2);
            if (wrapped) std::memcpy(record.data(), &wrapper, 2);
            std::vector<unsigned char> original = record;
            vorp_hton(l.type, record.data(), static_cast<int>(record.size()));
            EXPECT_EQ(vorp_get16(record.data() + room), l.kind);
            int stamp = -1;
            // A field of width 0 ends the list.
            for (const VorpField *f = vorp_layout(l.type, l.kind, &stamp); f->width != 0; ++f) {
                uint32_t native = 0;
                // Taken from the untouched copy, as record is already in network order here.
                // memcpy needs no alignment.
                std::memcpy(&native, original.data() + room + f->offset, f->width);
                uint32_t big = f->width == 2 ? vorp_get16(record.data() + room + f->offset)
                                             : vorp_get32(record.data() + room + f->offset);
                EXPECT_EQ(big, native) << "field at " << f->offset;
            }
            EXPECT_EQ(stamp, l.stamp);
            vorp_ntoh(l.type, record.data(), static_cast<int>(record.size()));
            // Comparing whole records also catches a changed byte that belongs to no listed field.
            EXPECT_EQ(record, original);
            vorp_time *found = vorp_get_timestamp_from_buf(l.type, record.data(), static_cast<int>(record.size()));
            // The pointer is turned into an offset: a stamp at 4 is expected at 4 in a bare record
            // and at VORP_WRAPPER_SIZE + 4 in a wrapped one.
            EXPECT_EQ(
                found == nullptr ? -1 : static_cast<int>(reinterpret_cast<unsigned char *>(found) - record.data()),
                l.stamp < 0 ? -1 : room + l.stamp);
        }
    }
}

TEST(VorpFormat, TimeHelpers) {
    vorp_time a{100, 999000}, b{102, 1000};
    // The second field is nanoseconds and the result microseconds: 2 s + 1 - 999 = 1999002.
    EXPECT_EQ(vorp_time_diff(&a, &b), 2000000 - 998);
    EXPECT_EQ(vorp_ticks_per_second, 1000000);
    EXPECT_DOUBLE_EQ(vorp_time_to_secs(250000), 0.25);
    EXPECT_EQ(vorp_secs_to_time(0.2), 200000);
    // Negative seconds give -1, not a scaled -500000.
    EXPECT_EQ(vorp_secs_to_time(-0.5), -1);
    vorp_time stamp{1700000007, 123456000};
    struct Case {
        // Lowercase %s is the fraction: three digits by default, otherwise as many as its width,
        // but no more than six. A doubled percent sign stays literal.
        const char *format, *expected;
    } cases[] = {
        {"%S.%s", "27.123"}, {"%S.%1s", "27.1"}, {"%S.%6s", "27.123456"}, {"%S.%9s", "27.123456"}, {"%%s", "%s"},
    };
    for (const Case &c : cases) EXPECT_STREQ(vorp_time_str(&stamp, c.format), c.expected) << c.format;
    // Only the length is compared, since the date and hour can depend on the local time zone.
    EXPECT_EQ(std::string(vorp_time_str(&stamp, nullptr)).size(), 23u);  // "YYYY/MM/DD HH:MM:SS.mmm"
}

TEST(VorpFormat, HostIds) {
    // An empty name and a null one both stand for the local host.
    EXPECT_EQ(vorp_get_hid_host(""), vorp_get_hid());
    EXPECT_EQ(vorp_get_hid_host(nullptr), vorp_get_hid());
    EXPECT_EQ(vorp_get_hid_host("127.0.0.1"), static_cast<int32_t>(htonl(INADDR_LOOPBACK)));
    EXPECT_NE(vorp_get_hid(), 0);
    // Four bytes are too few for a usual host name or address, so the result must be cut to three
    // characters and a terminator.
    char name[4];
    vorp_hid_to_hostname(static_cast<int32_t>(htonl(INADDR_LOOPBACK)), name, sizeof name);
    EXPECT_LE(std::strlen(name), 3u);
}

}  // namespace
