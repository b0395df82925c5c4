// The reader on whole, cut and broken files: it never reads past what the file holds.
#include <fcntl.h>
#include <unistd.h>

#include "vorp/tests/vorp_test_fixture.h"

namespace {

class VorpReader : public vorp_test::VorpTest {
protected:
    // Reads the file with vorp_read; each result in order.
    std::vector<int> readAll(std::vector<int> *types = nullptr) {
        // Closing first makes the next vorp_read open the file anew, so the results start at the
        // first record whatever was read or written before.
        vorp_io_exit();
        std::vector<int> results;
        // The bound makes a reader that never reports an end fail the expectations instead of
        // hanging the test.
        for (int guard = 0; guard < 1000; ++guard) {
            int32_t host, pid;
            int type, length;
            unsigned char *record;
            int n = vorp_read(&host, &pid, &type, &record, &length);
            results.push_back(n);
            if (n > 0 && types) types->push_back(type);
            if (n == -2) {
                EXPECT_EQ(host, 0);
                EXPECT_EQ(pid, -1);
                EXPECT_EQ(type, 0xFFFF);
                EXPECT_EQ(length, 0);
                EXPECT_EQ(record, nullptr);
            }
            if (n <= 0) break;
        }
        return results;
    }
    // Leaves three records, headers included: session start 40 bytes, commit 36 and exit 24, so
    // they end at offsets 40, 76 and 100.
    void writeSample() {
        vorp_sess_start("S", 1);
        vorp_trans_commit(1);
        vorp_proc_exit();
        vorp_io_exit();
    }
};

TEST_F(VorpReader, ReadsBackInHostOrderAndSkipsTypesThatAreOff) {
    writeSample();
    // Transactions keep state 0, so the 36-byte commit record between the other two is passed over
    // and shows up in neither list.
    vorp_set_state(VORP_SESS, 1);
    vorp_set_state(VORP_PROC, 1);
    std::vector<int> types;
    EXPECT_EQ(readAll(&types), (std::vector<int>{40, 24, 0}));
    EXPECT_EQ(types, (std::vector<int>{VORP_SESS, VORP_PROC}));
    vorp_io_exit();
    int32_t host, pid;
    int type, length;
    unsigned char *record;
    ASSERT_EQ(vorp_read(&host, &pid, &type, &record, &length), 40);
    EXPECT_EQ(host, vorp_get_hid());
    EXPECT_EQ(pid, getpid());
    // 20 fixed bytes, then "S" with its NUL (2) and the location "-+-+-" with its NUL (6).
    EXPECT_EQ(length, 28);
    vorp_time *stamp = vorp_get_timestamp_from_buf(type, record, length);
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->seconds, 1700000000);
    EXPECT_STREQ(reinterpret_cast<char *>(record) + 20, "S");
}

TEST_F(VorpReader, EveryCutOfTheFileEndsCleanly) {
    writeSample();
    // With a type off its record would be skipped and the count of whole records below would not
    // hold.
    for (int t = 0; t < VORP_TYPES; ++t) vorp_set_state(t, 1);
    std::string whole = dir_.read("vorp.log");
    ASSERT_EQ(whole.size(), 40u + 36u + 24u);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        dir_.write("vorp.log", whole.substr(0, cut));
        std::vector<int> results = readAll();
        // With cut 50 one record is whole and 10 bytes follow offset 40: less than a 12-byte
        // header, so -1. With cut 52 the header is complete but its body is missing, so -2. With
        // cut 76 the file ends on a boundary, so 0.
        int whole_records = cut >= 100 ? 3 : cut >= 76 ? 2 : cut >= 40 ? 1 : 0;
        size_t boundary = whole_records == 3 ? 100 : whole_records == 2 ? 76 : whole_records == 1 ? 40 : 0;
        ASSERT_EQ(results.size(), static_cast<size_t>(whole_records + 1));
        int last = results.back();
        if (cut == boundary)
            EXPECT_EQ(last, 0);
        else if (cut - boundary < VORP_HEADER_SIZE)
            EXPECT_EQ(last, -1);
        else
            EXPECT_EQ(last, -2);
    }
}

TEST_F(VorpReader, BrokenHeadersStopTheReader) {
    for (int t = 0; t < VORP_TYPES; ++t) vorp_set_state(t, 1);
    // The byte strings carry NULs, so each is built with an explicit size. They hold a type one
    // past the last valid one, a length one above the limit of 65533, and a body of 2 bytes where
    // the header announces 28.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"type 5", std::string("\x7f\0\0\x01\0\0\0\x01\0\x05\0\x04\0\x01\0\0", 16)},
        {"length 65534", std::string("\x7f\0\0\x01\0\0\0\x01\0\x01\xff\xfe", 12)},
        {"short body", std::string("\x7f\0\0\x01\0\0\0\x01\0\x01\0\x1c\0\x03", 14)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("vorp.log", c.bytes);
        std::vector<int> results = readAll();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_LT(results[0], 0);
        int32_t host, pid;
        int type, length;
        unsigned char *record;
        EXPECT_LT(vorp_read(&host, &pid, &type, &record, &length), 0);  // no later record
    }
}

TEST_F(VorpReader, ShortRecordsAreConvertedOnlyWithinTheirLength) {
    // A driver-session record cut to 6 bytes: kind, reserved and half a time stamp.
    for (int t = 0; t < VORP_TYPES; ++t) vorp_set_state(t, 1);
    std::string bytes("\x7f\0\0\x01\0\0\0\x01\0\x01\0\x06\0\x03\0\0\x12\x34", 18);
    dir_.write("vorp.log", bytes);
    vorp_io_exit();
    int32_t host, pid;
    int type, length;
    unsigned char *record;
    ASSERT_EQ(vorp_read(&host, &pid, &type, &record, &length), 18);
    EXPECT_EQ(length, 6);
    uint16_t kind;
    std::memcpy(&kind, record, 2);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(record[4], 0x12);  // a field past the length is left as it is
    // The time stamp takes bytes 4 to 11 of the record, and only 6 bytes are there.
    EXPECT_EQ(vorp_get_timestamp_from_buf(type, record, length), nullptr);
}

TEST_F(VorpReader, OnlyRegularFilesAreRead) {
    std::string fifo = dir_.file("fifo");
    // Nobody writes to this FIFO, so a reader that waited for data or for a writer would hang
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    vorp_file_name(fifo.c_str());
    EXPECT_EQ(readAll(), std::vector<int>{-1});
}

}  // namespace
