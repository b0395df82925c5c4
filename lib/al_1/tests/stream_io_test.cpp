// Buffered stream I/O: modes, reads and writes across buffer sizes, seeking, lines,
// short writes, buffer sharing and closing.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "al_1/stream.h"
#include "stream_test_support.h"
#include "temp_dir.h"

namespace {

using stream_test::CountingStore;
using stream_test::open_counting;

// Drives the buffered stream layer through reads, writes, seeks and closes, mostly over an
// in-memory CountingStore whose contents and call counts can be inspected, and over real files
// where the system's behaviour matters. Small buffer sizes are chosen so that a few bytes are
// enough to cross a refill or a flush. Data written to a stream reaches its store only on a flush,
// an overflow or a close, so the order of those calls and the checks matters. The test text steps
// through the alphabet by seven (a, h, o, v, c) and repeats after 26 letters, so a slip by a few
// bytes shows up as a mismatch.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

TEST(StreamModes, TableOfModes) {
    // The middle column is the library's own flag encoding, not the system's O_ values;
    // stream_system_open_flags translates it. A '+' turns the last digit into 2 (or a) and the
    // stream flags into read plus write, 't' adds 0x100 to the stream flags, and 'b' gives the
    // same values as no letter.
    struct Case {
        const char *mode;
        int open_flags;
        int stream_flags;
    } cases[] = {
        {"r", 0x404, 0x001},   {"w", 0x701, 0x002},   {"x", 0x711, 0x002},   {"a", 0x509, 0x002},
        {"r+", 0x402, 0x003},  {"w+", 0x702, 0x003},  {"x+", 0x712, 0x003},  {"a+", 0x50a, 0x003},
        {"rt", 0x804, 0x101},  {"wt", 0xb01, 0x102},  {"xt", 0xb11, 0x102},  {"at", 0x909, 0x102},
        {"rt+", 0x802, 0x103}, {"wt+", 0xb02, 0x103}, {"xt+", 0xb12, 0x103}, {"at+", 0x90a, 0x103},
        {"rb", 0x404, 0x001},  {"wb", 0x701, 0x002},  {"xb", 0x711, 0x002},  {"ab", 0x509, 0x002},
        {"rb+", 0x402, 0x003}, {"wb+", 0x702, 0x003}, {"xb+", 0x712, 0x003}, {"ab+", 0x50a, 0x003},
    };
    for (const Case &c : cases) {
        int open_flags = 0, stream_flags = 0;
        // A failed lookup stops the test, since the two outputs would then not be worth comparing.
        ASSERT_EQ(0, stream_mode_lookup(c.mode, &open_flags, &stream_flags)) << c.mode;
        EXPECT_EQ(c.open_flags, open_flags) << c.mode;
        EXPECT_EQ(c.stream_flags, stream_flags) << c.mode;
    }
    for (const char *bad : {"wx", "", "r++", "rw", "R"})
        EXPECT_EQ(-1, stream_mode_lookup(bad, nullptr, nullptr)) << bad;
    EXPECT_EQ(O_WRONLY | O_CREAT | O_TRUNC, stream_system_open_flags(0x701));
    // 0x712 is the encoding of "x+", and the O_EXCL in its translation is what makes an existing
    // file an error.
    EXPECT_EQ(O_RDWR | O_CREAT | O_EXCL | O_TRUNC, stream_system_open_flags(0x712));
    EXPECT_EQ(O_WRONLY | O_APPEND | O_CREAT, stream_system_open_flags(0x509));
}

TEST(StreamModes, UnknownModeTouchesNothing) {
    zamo_test::TempDir dir;
    dir.write("f", "keep");
    errno = 0;
    // "wx" starts like a valid write mode. The mode has to be rejected before the file is opened,
    // or "keep" would already be truncated; for the same reason g must not come into being.
    EXPECT_EQ(nullptr, sopen(dir.file("f").c_str(), "wx"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ("keep", dir.read("f"));
    EXPECT_EQ(nullptr, sopen(dir.file("g").c_str(), "wx"));
    EXPECT_NE(0, access(dir.file("g").c_str(), F_OK));
}

TEST(StreamModes, ExclusiveAppendAndTruncate) {
    zamo_test::TempDir dir;
    dir.write("f", "abc");
    errno = 0;
    EXPECT_EQ(nullptr, sopen(dir.file("f").c_str(), "x+"));
    EXPECT_EQ(EEXIST, errno);
    Stream *s = sopen(dir.file("f").c_str(), "a");
    ASSERT_NE(nullptr, s);
    sputs("def", s);
    sclose(s);
    EXPECT_EQ("abcdef", dir.read("f"));
    // Opening with "w" empties the file at once, even though nothing is written before the close.
    s = sopen(dir.file("f").c_str(), "w");
    sclose(s);
    EXPECT_EQ("", dir.read("f"));
}

TEST(StreamIO, BlockReadsOfEverySizeDeliverTheFile) {
    zamo_test::TempDir dir;
    // 20000 is four times 4096 plus 3616, so the last fill of a 4096-byte buffer is a short one.
    std::string content = pattern(20000);
    dir.write("f", content);
    for (int buffer : {0, 1, 7, 4096, -1}) {
        // The sizes sit just below, on and above 4096 to hit the buffer boundary from each side,
        // and 30000 asks for more than the file holds.
        for (long chunk : {1L, 3L, 4095L, 4096L, 4097L, 9000L, 30000L}) {
            Stream *s = sopen_ex(dir.file("f").c_str(), "r", buffer);
            ASSERT_NE(nullptr, s);
            std::string got;
            std::string piece(static_cast<size_t>(chunk), '\0');
            long n;
            while ((n = sread_blok(piece.data(), chunk, s)) > 0) got.append(piece.data(), static_cast<size_t>(n));
            EXPECT_EQ(content, got) << "buffer " << buffer << " chunk " << chunk;
            // The loop would end on an error as well as at the end of data, so the flags have to
            // show which one it was.
            EXPECT_TRUE(s->flags & SF_EOF);
            EXPECT_FALSE(s->flags & SF_ERROR);
            sclose(s);
        }
    }
}

TEST(StreamIO, BlockWritesOfEverySizeArriveWhole) {
    std::string content = pattern(20000);
    for (int buffer : {0, 5, 4096}) {
        for (long chunk : {1L, 4095L, 4096L, 8193L}) {
            CountingStore store;
            Stream *s = open_counting(store, "w", buffer);
            for (long at = 0; at < static_cast<long>(content.size()); at += chunk) {
                // The last piece is usually shorter: with chunks of 8193, two full ones cover
                // 16386 bytes and 3614 remain.
                long n = std::min(chunk, static_cast<long>(content.size()) - at);
                ASSERT_EQ(n, swrite_blok(content.data() + at, n, s));
            }
            // The close comes before the comparison because it writes out whatever is still
            // buffered.
            EXPECT_EQ(0, sclose(s));
            EXPECT_EQ(content, store.data) << "buffer " << buffer << " chunk " << chunk;
        }
    }
}

TEST(StreamIO, ShortWritesAreRetriedUntilAllIsWritten) {
    CountingStore store;
    // At three bytes per call the store needs at least 34 calls for 100 bytes, while the caller
    // must see one complete write.
    store.max_write = 3;
    Stream *s = open_counting(store, "w", 16);
    std::string content = pattern(100);
    EXPECT_EQ(100, swrite_blok(content.data(), 100, s));
    EXPECT_EQ(0, sflush(s));
    EXPECT_EQ(content, store.data);
    EXPECT_EQ(0, sclose(s));
}

TEST(StreamIO, WriteErrorsAreReported) {
    CountingStore store;
    store.fail_writes = true;
    Stream *s = open_counting(store, "w", 8);
    EXPECT_EQ(4, swrite_blok("abcd", 4, s));  // buffered
    EXPECT_EQ(-1, sflush(s));
    EXPECT_TRUE(s->flags & SF_ERROR);
    // Sixteen bytes do not fit the eight-byte buffer, so this write reaches the store and fails at
    // once, unlike the four bytes above.
    EXPECT_EQ(-1, swrite_blok("0123456789abcdef", 16, s));
    // The error mark does not block later writes: four bytes fit the buffer and are accepted, and
    // the failure shows only at the close.
    EXPECT_EQ(4, swrite_blok("abcd", 4, s));
    EXPECT_EQ(-1, sclose(s));  // the final flush fails
}

TEST(StreamIO, WrongDirectionFailsWithEbadf) {
    CountingStore store;
    store.data = "abc";
    Stream *r = open_counting(store, "r", 8);
    errno = 0;
    EXPECT_EQ(-1, swrite_blok("x", 1, r));
    EXPECT_EQ(EBADF, errno);
    EXPECT_EQ(-1, sputc('x', r));
    // Flushing a stream opened only for reading is an error and marks it, whereas a read-write
    // stream holding read data flushes with 0.
    EXPECT_EQ(-1, sflush(r));
    EXPECT_TRUE(r->flags & SF_ERROR);
    sclose(r);
    Stream *w = open_counting(store, "w", 8);
    char buf[4];
    errno = 0;
    EXPECT_EQ(-1, sread_blok(buf, 1, w));
    EXPECT_EQ(EBADF, errno);
    EXPECT_EQ(-1, sgetc(w));
    // Skipping is done by reading, so it is refused on a write-only stream too.
    EXPECT_EQ(-1, sskip(w, 1));
    sclose(w);
}

TEST(StreamIO, SeekInsideReadDataMovesOnlyThePointer) {
    CountingStore store;
    store.data = pattern(100);
    Stream *s = open_counting(store, "r", 64);
    EXPECT_EQ(store.data[0], sgetc(s));
    // Taken after the first read, which filled the buffer with bytes 0 to 63; the seeks that
    // follow must not raise it.
    int seeks = store.seeks;
    EXPECT_EQ(10, sseek(s, 10, 0));
    EXPECT_EQ(store.data[10], sgetc(s));
    // Reading byte 10 left the position at 11, and 11 - 6 gives 5. The return value is the new
    // offset, not 0.
    EXPECT_EQ(5, sseek(s, -6, 1));
    EXPECT_EQ(store.data[5], sgetc(s));
    EXPECT_EQ(64, sseek(s, 64, 0));  // the end of the buffered data is inside too
    EXPECT_EQ(seeks, store.seeks);
    EXPECT_EQ(store.data[64], sgetc(s));
    // The end of the file is not known from the buffer, so a seek counted from there costs one
    // call to the store.
    EXPECT_EQ(90, sseek(s, -10, 2));
    EXPECT_EQ(seeks + 1, store.seeks);
    EXPECT_EQ(store.data[90], sgetc(s));
    EXPECT_EQ(91, stream_stell(s, 0));
    // An origin of 3 is invalid, and the next call would land at 91 - 1000, before the start; both
    // fail and leave the error mark.
    EXPECT_EQ(-1, sseek(s, 0, 3));
    EXPECT_EQ(-1, sseek(s, -1000, 1));
    EXPECT_TRUE(s->flags & SF_ERROR);
    EXPECT_EQ(0, sseek(s, 0, 0));  // a good seek clears the marks
    EXPECT_FALSE(s->flags & (SF_ERROR | SF_EOF));
    sclose(s);
}

TEST(StreamIO, SeekAfterReadsThatBypassedTheBuffer) {
    CountingStore store;
    store.data = pattern(100);
    Stream *s = open_counting(store, "r", 8);
    EXPECT_EQ(store.data[0], sgetc(s));
    char block[23];
    EXPECT_EQ(23, sread_blok(block, sizeof block, s));  // 7 from the buffer, 16 straight
    EXPECT_EQ(store.data.substr(1, 23), std::string(block, 23));
    EXPECT_EQ(24, stream_stell(s, 0));
    // The buffer still holds bytes 0 to 7 although the store stands at 24. Assuming that it held
    // the last eight bytes, 16 to 23, would place offset 20 at index 4 and return the wrong
    // character.
    EXPECT_EQ(20, sseek(s, 20, 0));
    EXPECT_EQ(store.data[20], sgetc(s));
    // Called directly, the refill function must hand out the next byte in order and skip nothing.
    EXPECT_EQ(store.data[21], _sfilbuf(s));
    sclose(s);
}

TEST(StreamIO, ReadThenWriteGoesBackToTheLogicalOffset) {
    zamo_test::TempDir dir;
    dir.write("f", "abcdef");
    Stream *s = sopen(dir.file("f").c_str(), "r+");
    ASSERT_NE(nullptr, s);
    EXPECT_EQ('a', sgetc(s));  // the whole file is now in the buffer
    // The file handle stands at 6 after the read, but the reader has consumed one byte. The write
    // has to seek back to 1 first, or the X would land at the end of the file.
    EXPECT_EQ(1, swrite_blok("X", 1, s));
    EXPECT_EQ(2, stream_stell(s, 0));
    EXPECT_EQ(0, sflush(s));
    EXPECT_EQ("aXcdef", dir.read("f"));
    // Reading resumes right after the written byte, at offset 2, without an explicit seek by the
    // caller.
    EXPECT_EQ('c', sgetc(s));
    EXPECT_EQ(0, sclose(s));
}

TEST(StreamIO, FlushOfReadDataKeepsThePosition) {
    zamo_test::TempDir dir;
    dir.write("f", "abcdef");
    Stream *s = sopen(dir.file("f").c_str(), "r+");
    EXPECT_EQ('a', sgetc(s));
    // The buffer was filled to the end of the file while only one byte was consumed; a flush that
    // simply dropped it would make the next read hit the end.
    EXPECT_EQ(0, sflush(s));
    EXPECT_EQ('b', sgetc(s));  // the unread data is not lost
    sclose(s);
}

TEST(StreamIO, TellCountsBufferedData) {
    CountingStore store;
    Stream *s = open_counting(store, "w+", 8);
    swrite_blok("abc", 3, s);
    // Origin 0 asks for the logical offset including unwritten bytes, origin 1 for the offset of
    // the handle alone.
    EXPECT_EQ(3, stream_stell(s, 0));
    EXPECT_EQ(0, stream_stell(s, 1));  // the handle has not seen the data yet
    swrite_blok("0123456789", 10, s);
    EXPECT_EQ(13, stream_stell(s, 0));
    // The seek must write out pending data before it moves, otherwise the read below would not
    // find all 13 bytes in the store.
    sseek(s, 0, 0);
    char buf[5];
    EXPECT_EQ(5, sread_blok(buf, 5, s));
    EXPECT_EQ(5, stream_stell(s, 0));
    sclose(s);
}

TEST(StreamIO, Ungetc) {
    CountingStore store;
    store.data = "xyz";
    Stream *s = open_counting(store, "r", 8);
    EXPECT_EQ('q', sungetc('q', s));  // no read data yet: nothing is put back
    EXPECT_EQ('x', sgetc(s));
    // The one consumed byte leaves exactly one free place. The character put back need not be the
    // one that was read, and it is delivered before reading goes on with 'y'.
    EXPECT_EQ('w', sungetc('w', s));
    EXPECT_EQ(-1, sungetc('v', s));  // no room before the start of the buffer
    EXPECT_EQ(-1, sungetc(-1, s));
    EXPECT_EQ('w', sgetc(s));
    EXPECT_EQ('y', sgetc(s));
    sclose(s);
    CountingStore raw;
    raw.data = "xyz";
    Stream *u = open_counting(raw, "r", 0);
    sgetc(u);
    // An unbuffered stream has nowhere to keep a character, so putting one back fails.
    EXPECT_EQ(-1, sungetc('x', u));
    sclose(u);
}

TEST(StreamIO, SkipStopsAtTheEnd) {
    CountingStore store;
    store.data = pattern(10000);
    Stream *s = open_counting(store, "r", 64);
    EXPECT_EQ(0, sskip(s, 9000));
    EXPECT_EQ(store.data[9000], sgetc(s));
    // After 9001 bytes only 999 remain, so the skip runs into the end, returns -1 and sets the end
    // mark.
    EXPECT_EQ(-1, sskip(s, 5000));
    EXPECT_TRUE(s->flags & SF_EOF);
    sclose(s);
}

TEST(StreamIO, UnbufferedAndLineBufferedOutput) {
    CountingStore store;
    Stream *s = open_counting(store, "w", 64, SF_NO_DESCRIPTOR | SF_LINE_BUFFERED);
    sputc('a', s);
    EXPECT_EQ("", store.data);
    // The newline pushes out the whole buffer, so the waiting 'a' arrives together with it.
    sputc('\n', s);
    EXPECT_EQ("a\n", store.data);
    sclose(s);
    CountingStore each;
    Stream *u = open_counting(each, "w", 64, SF_NO_DESCRIPTOR | SF_UNBUFFERED_OUT);
    // Each character goes straight to the store although a 64-byte buffer was requested.
    sputc('a', u);
    EXPECT_EQ("a", each.data);
    sclose(u);
}

TEST(StreamText, Lines) {
    // The size counts the terminator, so a size of 4 cuts "abcdefgh" into "abc", "def" and "gh".
    // The newline is dropped, an empty line is an empty string and not the null of the end, and a
    // '\r' is removed only directly before the newline.
    struct Case {
        std::string input;
        int size;
        bool drop_cr;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\r\ndef\n", 64, true, {"abc", "def"}},
        {"abc\r\ndef\n", 64, false, {"abc\r", "def"}},
        {"abc", 64, true, {"abc"}},
        {"\n\nx", 64, true, {"", "", "x"}},
        {"abcdefgh\n", 4, true, {"abc", "def", "gh"}},
        {"a\rb\n", 64, true, {"a\rb"}},
        {"", 64, true, {}},
    };
    for (const Case &c : cases) {
        CountingStore store;
        store.data = c.input;
        // A three-byte buffer makes lines run across refills: in the first case the '\r' arrives
        // in a later fill than "abc".
        Stream *s = open_counting(store, "r", 3);
        std::vector<std::string> got;
        char line[64];
        while (StreamSgets(line, c.size, s, c.drop_cr ? 1 : 0)) got.push_back(line);
        EXPECT_EQ(c.lines, got) << c.input;
        EXPECT_EQ(nullptr, sgets(line, sizeof line, s));  // refused after the end
        sclose(s);
    }
}

TEST(StreamText, PutsAndPrintf) {
    CountingStore store;
    Stream *s = open_counting(store, "w", 16);
    EXPECT_EQ(5, sputs("hello", s));
    EXPECT_EQ(8, stream_printf(s, " %d-%s", 42, "abcd"));
    std::string big(5000, 'x');
    // The return value is the number of bytes written, not the length the full text would have had
    // as in C's printf: 4096 less the terminator.
    EXPECT_EQ(4095, stream_printf(s, "%s", big.c_str()));  // cut to the formatting buffer
    sclose(s);
    EXPECT_EQ("hello 42-abcd" + std::string(4095, 'x'), store.data);
}

TEST(StreamBuffers, IdleStreamsLendTheirBuffer) {
    CountingStore a_store, b_store, c_store;
    a_store.data = "12";
    Stream *a = open_counting(a_store, "r", 32);
    EXPECT_EQ('1', sgetc(a));
    EXPECT_EQ('2', sgetc(a));  // a is idle now: all read data consumed
    unsigned char *a_buffer = a->base;
    ASSERT_NE(nullptr, a_buffer);
    // The size has to match a's, since only a buffer of equal size can change hands.
    Stream *b = open_counting(b_store, "w", 32);
    sputc('x', b);
    EXPECT_EQ(a_buffer, b->base);
    EXPECT_EQ(nullptr, a->base);
    // The result is -1 because both bytes were already read. The stream whose buffer was lent away
    // must still reach its store and find the end.
    EXPECT_EQ(-1, sgetc(a));  // a gets a buffer again when it needs one
    // b holds unwritten data, so c gets a buffer of its own.
    Stream *c = open_counting(c_store, "w", 32);
    sputc('y', c);
    EXPECT_NE(b->base, c->base);
    // A buffer of another size is never taken.
    Stream *d = open_counting(c_store, "w", 16);
    // The flush leaves c idle, so its buffer could be lent; only the different size, 32 against
    // 16, keeps d from taking it. It must happen before d's first write.
    sflush(c);
    sputc('z', d);
    EXPECT_NE(c->base, d->base);
    sclose(d);
    sclose(c);
    sclose(b);
    sclose(a);
    // The byte waiting in the borrowed buffer was neither overwritten nor lost, and arrived when b
    // was closed.
    EXPECT_EQ("x", b_store.data);
}

TEST(StreamClose, ClosingTwiceFreesNothing) {
    CountingStore store;
    Stream *s = open_counting(store, "w", 8);
    // A second open stream is kept so that the repeated close can be shown to leave it alone; its
    // own close must still succeed.
    Stream *other = open_counting(store, "r", 8);
    EXPECT_EQ(0, sclose(s));
    EXPECT_EQ(1, store.closes);
    // The repeated close is refused before the store is called, so its close count stays at 1.
    EXPECT_EQ(-1, sclose(s));
    EXPECT_EQ(1, store.closes);
    EXPECT_EQ(0, sclose(other));
}

TEST(StreamClose, HandleDecidesWhetherCloseRuns) {
    CountingStore store;
    Stream *s = screate_remote(0, "r", SF_NO_DESCRIPTOR, 8, stream_test::counting_read, nullptr, nullptr,
                               stream_test::counting_close, nullptr);
    EXPECT_EQ(0, sclose(s));  // a null handle of a descriptor-less kind: nothing to close
    int fd = open("/dev/null", O_RDONLY);
    Stream *local = sdopen(fd, "r");
    EXPECT_EQ(fd, sfileno(local));
    EXPECT_EQ(0, sclose(local));
    // The descriptor is no longer valid, which shows that the stream made by sdopen owns it and
    // closes it.
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));
}

// Adding 100 makes the result differ from the raw handle, so the test can tell that the hook was
// asked.
int channel_descriptor(intptr_t handle) { return static_cast<int>(handle) + 100; }

TEST(StreamDescriptors, FilenoByKind) {
    CountingStore store;
    Stream *memory = sopenVariableByteArray("w", 0, 0);
    EXPECT_EQ(-1, sfileno(memory));
    sclose(memory);
    Stream *channel = open_counting(store, "r", 8, SF_IPC_CHANNEL);
    // Without a hook a channel has no way to name its descriptor and reports -1.
    EXPECT_EQ(-1, sfileno(channel));
    stream_set_ipc_fileno_hook(channel_descriptor);
    EXPECT_EQ(channel_descriptor(channel->handle), sfileno(channel));
    // The hook is process-wide, so it is cleared as soon as it has been checked.
    stream_set_ipc_fileno_hook(nullptr);
    // A channel has no position: both seeking and telling fail.
    EXPECT_EQ(-1, sseek(channel, 0, 0));
    EXPECT_EQ(-1, stream_stell(channel, 0));
    EXPECT_EQ(0, stream_isBinModeCompatible(channel));
    sclose(channel);
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    EXPECT_EQ(0, set_close_on_exec(fds[0]));
    // A plain pipe starts without close-on-exec, so the flag seen here comes from the call above,
    // and the reset must take it off again.
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(0, reset_close_on_exec(fds[0]));
    EXPECT_FALSE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
