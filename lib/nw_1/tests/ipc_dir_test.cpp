// The chunk stream: a whole read empties it, the limit refuses a write whole and logs, the
// pending result set follows the chunk bytes and moves in pieces before the next write, and
// the second close of a library connection clears ComboStarted.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "al_1/log.h"
#include "al_1/stream.h"
#include "nw_1/ipc_dir.h"
#include "temp_dir.h"

namespace {

// A result set's bytes and the reads made of them.
std::string g_set;
// Offset and length of each call in the order made. Failing calls are listed too, as fake_read
// records before it checks.
std::vector<std::pair<uint32_t, uint32_t>> g_reads;
bool g_fail_reads = false;

// Stands in for the reader of a result set: it ignores the RDS pointer and serves g_set. A request
// past the end fails instead of being shortened, so a wrong length shows up in the test.
int fake_read(RDS *, uint32_t offset, void *buffer, uint32_t length) {
    g_reads.emplace_back(offset, length);
    if (g_fail_reads || offset + length > g_set.size()) return -1;
    memcpy(buffer, g_set.data() + offset, length);
    return 0;
}

// Byte i is (7 * i + seed) % 251, so seed 1 begins 1, 8, 15. As 251 is prime, values repeat only
// every 251 bytes, and a lost or doubled piece shows unless its length is a multiple of that.
std::string pattern(long n, int seed) {
    std::string s(static_cast<size_t>(n), '\0');
    for (long i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char>((i * 7 + seed) % 251);
    return s;
}

class ChunkStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The chunk stream is one per process, so it is emptied before and after each test.
        ipc_dir_release();
        g_set.clear();
        g_reads.clear();
        g_fail_reads = false;
    }
    void TearDown() override { ipc_dir_release(); }
    // Calls the chunk function directly, below the buffering of Stream, so that a test sees the
    // result of each single write.
    static long write(const std::string &bytes) {
        return do_dir_fd_write(nullptr, bytes.data(), static_cast<long>(bytes.size()));
    }
    // The result has the length really read. A failing read and an empty stream both come out as
    // an empty string.
    static std::string read(long n) {
        std::string out(static_cast<size_t>(n), '\0');
        long got = do_dir_fd_read(nullptr, out.data(), n);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    }
};

TEST_F(ChunkStream, AWholeReadEmptiesItSoTheNextRequestStartsAgain) {
    // Three full chunks and 17 bytes of a fourth, so the reads below have to cross chunk borders.
    std::string first = pattern(3 * IPC_DIR_CHUNK_SIZE + 17, 1);
    ASSERT_EQ(write(first), static_cast<long>(first.size()));
    EXPECT_EQ(read(0), "");
    EXPECT_EQ(read(5000), first.substr(0, 5000));
    EXPECT_EQ(ipc_dir_available(), static_cast<long>(first.size()) - 5000);
    // Asking for more than is left gives what there is.
    EXPECT_EQ(read(1 << 20), first.substr(5000));
    EXPECT_EQ(ipc_dir_available(), 0);
    EXPECT_EQ(read(10), "");
    // Only an emptied stream has room for the most a stream holds.
    std::string full = pattern(IPC_DIR_LIMIT - 1, 2);
    ASSERT_EQ(write(full), static_cast<long>(full.size()));
    EXPECT_EQ(read(IPC_DIR_LIMIT), full);
}

TEST_F(ChunkStream, AWriteThatWouldReachTheLimitAppendsNothingAndIsLogged) {
    zamo_test::TempDir dir;
    setenv("QVE_LOG", dir.path().c_str(), 1);
    log_set_paths("chunks", 1);
    int old = log_set_dest(LOG_DEST_FILE);
    log_open_file();
    // The total has to stay below the limit: 10 more bytes would make it exactly IPC_DIR_LIMIT and
    // are refused, while 9 bring it to IPC_DIR_LIMIT - 1 and fit.
    ASSERT_EQ(write(pattern(IPC_DIR_LIMIT - 10, 3)), IPC_DIR_LIMIT - 10);
    EXPECT_EQ(write(std::string(10, 'x')), -1);
    EXPECT_EQ(ipc_dir_available(), IPC_DIR_LIMIT - 10);
    ASSERT_EQ(write(std::string(9, 'y')), 9);
    // Positions go back only when emptied: a partly read stream keeps its bound.
    EXPECT_EQ(read(100).size(), 100u);
    EXPECT_EQ(write("z"), -1);
    // Of IPC_DIR_LIMIT - 1 bytes 100 are gone. The nine 'y' began at IPC_DIR_LIMIT - 10, so they
    // now begin at IPC_DIR_LIMIT - 110 and end the text, which shows that neither refused write
    // left a byte.
    EXPECT_EQ(read(IPC_DIR_LIMIT).substr(IPC_DIR_LIMIT - 110), std::string(9, 'y'));
    log_set_dest(old);
    unsetenv("QVE_LOG");
    std::string log = dir.read("log.chunks");
    EXPECT_NE(log.find("keyword: dir_fd_write"), std::string::npos) << log;
    EXPECT_NE(log.find("Buffer overflow in combined Qshell/driver."), std::string::npos) << log;
}

class PendingSet : public ChunkStream {
protected:
    void SetUp() override {
        ChunkStream::SetUp();
        channel = creat_ipc_connect(IPC_CLIENT | IPC_INPROCESS, nullptr, dir_fd_read, dir_fd_write, dir_fd_close);
        ASSERT_NE(channel, nullptr);
    }
    void TearDown() override {
        // The channel is closed before the base class releases the chunks, so the release comes
        // last and the next test meets an empty stream.
        sclose(channel->input);
        sclose(channel->output);
        ChunkStream::TearDown();
    }
    // Only a non-null value to pass along. fake_read does not look at it.
    RDS *set() { return reinterpret_cast<RDS *>(&g_set); }
    ipc_connect *channel = nullptr;
};

TEST_F(PendingSet, ItsBytesFollowTheChunksAndMoveInPiecesBeforeTheNextWrite) {
    g_set = pattern(3000, 4);
    // These four bytes wait in the buffer of the Stream. Registering has to flush them first, or
    // they would come out behind the set: 4 + 3000 gives the 3004 below.
    sputs("head", channel->output);
    ASSERT_EQ(ipc_dir_register_rds(channel->output, set(), 3000, fake_read), 1);
    EXPECT_EQ(ipc_dir_available(), 3004);                                         // the stream was flushed first
    EXPECT_EQ(ipc_dir_register_rds(channel->output, set(), 3000, fake_read), 0);  // one at a time
    EXPECT_TRUE(g_reads.empty());

    // Four bytes come from the chunks and six from the set, fetched with a single read of exactly
    // that length.
    EXPECT_EQ(read(10), "head" + g_set.substr(0, 6));
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0], std::make_pair(0u, 6u));
    EXPECT_EQ(ipc_dir_offset_in_rds, 6u);

    g_reads.clear();
    // New bytes must not overtake the set, so its remaining 2994 bytes are first copied into the
    // chunks: 1024 from 6, 1024 from 1030 and 946 from 2054.
    ASSERT_EQ(write("tail"), 4);
    std::vector<std::pair<uint32_t, uint32_t>> pieces = {{6, 1024}, {1030, 1024}, {2054, 946}};
    EXPECT_EQ(g_reads, pieces);
    EXPECT_EQ(ipc_dir_bytes_in_rds, 0u);
    EXPECT_EQ(read(5000), g_set.substr(6) + "tail");
    EXPECT_EQ(ipc_dir_offset_in_rds, 0u);
    EXPECT_EQ(ipc_dir_available(), 0);
}

TEST_F(PendingSet, ASetReadWholeLeavesTheStreamEmpty) {
    g_set = pattern(700, 5);
    ASSERT_EQ(ipc_dir_register_rds(channel->output, set(), 700, fake_read), 1);
    EXPECT_EQ(read(700), g_set);
    EXPECT_EQ(ipc_dir_bytes_in_rds, 0u);
    EXPECT_EQ(ipc_dir_offset_in_rds, 0u);
    // Free again.
    EXPECT_EQ(ipc_dir_register_rds(channel->output, set(), 700, fake_read), 1);
    EXPECT_EQ(read(1000), g_set);
}

TEST_F(PendingSet, OnlyAnInProcessChannelTakesASetAndAFailingReaderFailsTheCall) {
    // It has the same three functions as the fixture's channel, so the missing in-process flag
    // alone causes the refusal. A refusal gives 0.
    ipc_connect *pipe = creat_ipc_connect(IPC_CLIENT | IPC_PIPE, nullptr, dir_fd_read, dir_fd_write, dir_fd_close);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(ipc_dir_register_rds(pipe->output, set(), 10, fake_read), 0);
    char bytes[4];
    // A Stream over plain memory has no connection behind it and is refused in the same way.
    Stream *memory = sopenFixedByteArray(bytes, sizeof bytes, "w");
    EXPECT_EQ(ipc_dir_register_rds(memory, set(), 10, fake_read), 0);
    sclose(memory);
    sclose(pipe->input);
    sclose(pipe->output);

    g_set = pattern(2000, 6);
    ASSERT_EQ(ipc_dir_register_rds(channel->output, set(), 2000, fake_read), 1);
    g_fail_reads = true;
    EXPECT_EQ(read(10), "");
    // The write has to move the pending set first. That read fails, so the whole call fails.
    EXPECT_EQ(write("x"), -1);
}

TEST(ChunkStreamClose, TheSecondCloseOfALibraryConnectionClearsComboStarted) {
    int library = 0;
    // The address of library only has to be non-null here. Without a library the closes leave
    // ComboStarted at 1, which is why it is reset after the loop.
    for (bool with_library : {true, false}) {
        SCOPED_TRACE(with_library);
        ComboStarted = 1;
        ipc_connect *c = creat_ipc_connect(IPC_CLIENT | IPC_INPROCESS, with_library ? &library : nullptr, dir_fd_read,
                                           dir_fd_write, dir_fd_close);
        ASSERT_NE(c, nullptr);
        sclose(c->input);
        EXPECT_EQ(ComboStarted, 1);
        sclose(c->output);
        EXPECT_EQ(ComboStarted, with_library ? 0 : 1);
    }
    ComboStarted = 0;
}

}  // namespace
