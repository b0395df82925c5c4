// The .Z compressor and expander against the standard compress tool and gzip, on files and
// streams, with broken input, the driver's file handling and the argument parser.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "al_1/compress.h"
#include "al_1/lzw_codec.h"
#include "al_1/stream.h"
#include "temp_dir.h"

namespace {

using zamo_test::TempDir;

// The low bits of the flags hold the largest code width, here 16; the options are or-ed on top.
constexpr int kDefaultFlags = COMPRESS_BLOCK_MODE | 16;

// mt19937 gives the same sequence for a seed on each platform, so a failing case can be repeated
// exactly.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto &c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The number after each phrase varies with the length so far, which keeps the text compressible
// without being one plain cycle.
std::string repetitive(size_t n) {
    std::string s;
    const std::string phrase = "SELECT name, city FROM customers WHERE company = 001;\n";
    while (s.size() < n) s += phrase + std::to_string(s.size() % 97) + "\n";
    return s.substr(0, n);
}

// Text first and then noise: the table fills on the text and the noise spoils the ratio, so
// the compressor clears the table.
std::string text_then_noise(size_t n) { return repetitive(n / 2) + random_bytes(n - n / 2, 7); }

// Runs a shell command; returns its exit status.
int run(const std::string &command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The list needs writable, NUL-terminated names and a closing null pointer, so the path is copied
// into a local vector. The default of no confirmation suits cases in which no question is expected
// to matter.
int process_one(const std::string &path, int flags, int mode, CompressConfirm confirm = nullptr) {
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    char *list[] = {name.data(), nullptr};
    return process_compress_filelist(list, flags, mode, confirm);
}

struct Sample {
    const char *name;
    std::string data;
    int width;
};

// The widths set how soon the table is full: 10 bits allow 1024 codes, 16 bits 65536. Random bytes
// and the single byte do not shrink, so callers have to force these samples through.
std::vector<Sample> samples() {
    return {
        {"random", random_bytes(100000, 1), 16},
        {"repetitive", repetitive(300000), 16},
        {"table fills at 16 bits with clears", text_then_noise(600000), 16},
        {"table fills at 12 bits", repetitive(200000) + random_bytes(30000, 3), 12},
        {"table fills at 10 bits", text_then_noise(40000), 10},
        {"single byte", "x", 16},
        {"long run of one byte", std::string(70000, 'a'), 16},
    };
}

// The standard tools read a table that is full at 9 bits as if it widened to 10, and the
// tool's own -C output does not expand with either tool; those forms round-trip here only.
TEST(Compress, OurFilesExpandWithTheStandardTools) {
    for (const auto &s : samples()) {
        // The cast keeps both elements int, because a braced list in a range-for needs a single
        // element type.
        for (int mode : {int{COMPRESS_BLOCK_MODE}, 0}) {
            SCOPED_TRACE(testing::Message() << s.name << (mode ? "" : " without block mode"));
            TempDir dir;
            dir.write("data", s.data);
            // Forcing is needed for the samples that grow. On success the input is replaced, so
            // only data.Z may be left.
            ASSERT_EQ(process_one(dir.file("data"), COMPRESS_FORCE | mode | s.width, 0), COMPRESS_OK);
            EXPECT_FALSE(exists(dir.file("data")));
            std::string z = dir.read("data.Z");
            ASSERT_GE(z.size(), 3u);
            EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x1F);
            EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x9D);
            // The third header byte combines the block mode bit 0x80 with the width, so 16 bits in
            // block mode give 0x90.
            EXPECT_EQ(static_cast<unsigned char>(z[2]), mode | s.width);
            // Files without block mode are checked with gzip alone.
            if (mode != 0) {
                ASSERT_EQ(run("compress -d -c < " + dir.file("data.Z") + " > " + dir.file("by_compress")), 0);
                EXPECT_TRUE(dir.read("by_compress") == s.data);
                ASSERT_EQ(run("uncompress -c " + dir.file("data.Z") + " > " + dir.file("by_uncompress")), 0);
                EXPECT_TRUE(dir.read("by_uncompress") == s.data);
            }
            ASSERT_EQ(run("gzip -dc < " + dir.file("data.Z") + " > " + dir.file("by_gzip")), 0);
            EXPECT_TRUE(dir.read("by_gzip") == s.data);
            // Flags of 0 suffice for expanding, since width and mode come from the header.
            ASSERT_EQ(process_one(dir.file("data.Z"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
            EXPECT_FALSE(exists(dir.file("data.Z")));
            EXPECT_TRUE(dir.read("data") == s.data);
        }
    }
}

TEST(Compress, ToolFilesExpandHere) {
    for (const auto &s : samples()) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        dir.write("data", s.data);
        ASSERT_EQ(
            run("compress -c -f -b" + std::to_string(s.width) + " < " + dir.file("data") + " > " + dir.file("tool.Z")),
            0);
        // The name is given without its suffix; the expander looks for tool.Z and writes tool.
        ASSERT_EQ(process_one(dir.file("tool"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
        EXPECT_TRUE(dir.read("tool") == s.data);
    }
}

// Nine bits leave room for 512 codes, so the table is full after a few hundred strings and most of
// the data is coded with a full table.
TEST(Compress, NineBitsAndPlainModeRoundTrip) {
    for (int mode : {int{COMPRESS_BLOCK_MODE}, 0}) {
        for (const std::string &data : {text_then_noise(40000), random_bytes(20000, 5)}) {
            TempDir dir;
            dir.write("data", data);
            ASSERT_EQ(process_one(dir.file("data"), COMPRESS_FORCE | mode | 9, 0), COMPRESS_OK);
            ASSERT_EQ(process_one(dir.file("data.Z"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
            EXPECT_TRUE(dir.read("data") == data);
        }
    }
}

TEST(Compress, EveryWidthAndHashSize) {
    // sizes fall into each of the hash sizes chosen by the input's size
    for (size_t size : {1000u, 5000u, 10000u, 20000u, 40000u, 60000u}) {
        for (int width = 9; width <= 16; ++width) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << width << " bits");
            TempDir dir;
            std::string data = text_then_noise(size);
            dir.write("data", data);
            ASSERT_EQ(process_one(dir.file("data"), COMPRESS_FORCE | COMPRESS_BLOCK_MODE | width, 0), COMPRESS_OK);
            // At 9 bits gzip would misread the full table, so that width is checked only by the
            // round trip below.
            if (width > 9) {
                ASSERT_EQ(run("gzip -dc < " + dir.file("data.Z") + " > " + dir.file("by_gzip")), 0);
                EXPECT_TRUE(dir.read("by_gzip") == data);
            }
            ASSERT_EQ(process_one(dir.file("data.Z"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
            EXPECT_TRUE(dir.read("data") == data);
        }
    }
}

// An input that grows after its size was taken outgrows the small hash table chosen for it.
TEST(Compress, SmallHashTableHoldsALargerInput) {
    std::string data = random_bytes(300000, 11);
    Stream *in = sopenFixedByteArray(data.data(), static_cast<long>(data.size()), "r");
    Stream *out = sopenVariableByteArray("w", 4096, 0);
    lzw::Counts counts;
    // The hash size of 5003 is passed although 16-bit codes allow far more strings than that, so
    // the codec must cope with more entries than the given size can hold.
    ASSERT_EQ(lzw::compress_stream(in, out, COMPRESS_BLOCK_MODE | COMPRESS_FORCE | 16, 5003, counts), COMPRESS_OK);
    void *start = nullptr;
    long size = 0;
    // The bytes belong to the stream, so they are copied into a string before sclose.
    getByteArrayProperties(out, &start, &size);
    std::string z(static_cast<char *>(start), static_cast<size_t>(size));
    sclose(in);
    sclose(out);
    TempDir dir;
    dir.write("grown.Z", z);
    ASSERT_EQ(run("gzip -dc < " + dir.file("grown.Z") + " > " + dir.file("grown")), 0);
    EXPECT_TRUE(dir.read("grown") == data);
}

TEST(Compress, TableFullCompressionClearsAndWidensToTheLargestCode) {
    TempDir dir;
    std::string data = text_then_noise(600000);
    dir.write("data", data);
    // Without COMPRESS_FORCE this also requires the result to be smaller than the input.
    ASSERT_EQ(process_one(dir.file("data"), kDefaultFlags, 0), COMPRESS_OK);
    // the expander's code listing shows every width change
    ASSERT_EQ(process_one(dir.file("data.Z"), COMPRESS_DEBUG, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
    std::string listing = dir.read("data");
    EXPECT_NE(listing.find("Change to 16 bits"), std::string::npos);
    // Widths grow from 9 upwards, so a change back to 9 bits can only follow a clear; code 256,
    // looked for next, is the clear code itself.
    EXPECT_NE(listing.find("Change to 9 bits"), std::string::npos);
    EXPECT_NE(listing.find("  256 "), std::string::npos);
}

TEST(Compress, EmptyFiles) {
    TempDir dir;
    dir.write("empty", "");
    // nothing to gain: kept unless forced
    EXPECT_EQ(process_one(dir.file("empty"), kDefaultFlags, 0), COMPRESS_NOT_SMALLER);
    EXPECT_TRUE(exists(dir.file("empty")));
    EXPECT_FALSE(exists(dir.file("empty.Z")));
    ASSERT_EQ(process_one(dir.file("empty"), kDefaultFlags | COMPRESS_FORCE, 0), COMPRESS_OK);
    // Forced output for no input is the header alone, without a single code.
    EXPECT_EQ(dir.read("empty.Z"), std::string("\x1f\x9d\x90", 3));
    ASSERT_EQ(run("uncompress -c " + dir.file("empty.Z") + " > " + dir.file("out")), 0);
    EXPECT_EQ(dir.read("out"), "");
    ASSERT_EQ(run("compress -c -f < /dev/null > " + dir.file("tool.Z")), 0);
    ASSERT_EQ(process_one(dir.file("tool.Z"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
    EXPECT_EQ(dir.read("tool"), "");
}

TEST(Compress, SmallFileDoesNotShrinkAndStays) {
    TempDir dir;
    dir.write("few", "abc");
    // Three different bytes need three 9-bit codes, 27 bits or 4 bytes; with the 3 header bytes
    // that makes 7 for an input of 3.
    EXPECT_EQ(process_one(dir.file("few"), kDefaultFlags, 0), COMPRESS_NOT_SMALLER);
    EXPECT_EQ(dir.read("few"), "abc");
    EXPECT_FALSE(exists(dir.file("few.Z")));
}

TEST(Compress, KnownCodesMatchTheTool) {
    TempDir dir;
    dir.write("abab", "ababab");
    ASSERT_EQ(process_one(dir.file("abab"), kDefaultFlags | COMPRESS_FORCE, 0), COMPRESS_OK);
    // The codes are 97 for a (adding ab as 257), 98 for b (adding ba as 258), then 257 twice for
    // ab. Four codes of 9 bits fill 5 bytes, lowest bit first: 97 gives 0x61, and 98 shifted by 9
    // bits gives 0xC400, hence the 0xC4.
    EXPECT_EQ(dir.read("abab.Z"), std::string("\x1f\x9d\x90\x61\xc4\x04\x0c\x08", 8));
    // With COMPRESS_DEBUG the expander writes the list of codes to the output file in place of the
    // data.
    ASSERT_EQ(process_one(dir.file("abab.Z"), COMPRESS_DEBUG, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
    EXPECT_EQ(dir.read("abab"), "   97    98   257   257 \n");
}

TEST(Compress, DebugListingWithTheStringTable) {
    TempDir dir;
    // Control characters show how strings are escaped in the listing. The codes are 9, 10, 257 for
    // the repeated pair, then 1 twice, and each code after the first completes one table entry,
    // 257 to 260.
    dir.write("ctl", std::string("\t\n\t\n\x01\x01", 6));
    ASSERT_EQ(process_one(dir.file("ctl"), kDefaultFlags | COMPRESS_FORCE, 0), COMPRESS_OK);
    testing::internal::CaptureStderr();
    // COMPRESS_VERBOSE together with COMPRESS_DEBUG adds the string table after the codes.
    // Standard error is captured only to keep the verbose report out of the test's output.
    ASSERT_EQ(process_one(dir.file("ctl.Z"), COMPRESS_DEBUG | COMPRESS_VERBOSE, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dir.read("ctl"),
              "    9    10   257     1     1 \n"
              "  257: \"\\t\\n\"\n"
              "  258: \"\\n\\t\"\n"
              "  259: \"\\t\\n\\001\"\n"
              "  260: \"\\001\\001\"\n");
}

TEST(Compress, VerboseReport) {
    TempDir dir;
    // In a run of one byte each code can cover one byte more than the last: 140 codes cover 9870
    // bytes and one more the remaining 130. These 141 codes of 9 bits take 159 bytes, 162 with the
    // header, which saves a little over 98 percent.
    dir.write("v", std::string(10000, 'v'));
    testing::internal::CaptureStderr();
    ASSERT_EQ(process_one(dir.file("v"), kDefaultFlags | COMPRESS_VERBOSE, 0), COMPRESS_OK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(dir.file("v") + ": Compression: 98.", 0), 0u) << err;
    EXPECT_NE(err.find("% -- replaced with " + dir.file("v.Z") + "\n"), std::string::npos) << err;
    dir.write("w", "w");
    testing::internal::CaptureStderr();
    EXPECT_EQ(process_one(dir.file("w"), kDefaultFlags | COMPRESS_VERBOSE, 0), COMPRESS_NOT_SMALLER);
    // One byte becomes 3 header bytes and 2 for the code; growing from 1 to 5 is a saving of -400
    // percent.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), dir.file("w") + ": Compression: -400.00% -- file unchanged\n");
}

TEST(Compress, NoHeaderRoundTrip) {
    TempDir dir;
    std::string data = repetitive(50000);
    dir.write("raw", data);
    // Both directions get the same flags, because without a header the file does not tell its
    // width or mode.
    int flags = kDefaultFlags | COMPRESS_NO_HEADER;
    ASSERT_EQ(process_one(dir.file("raw"), flags, 0), COMPRESS_OK);
    std::string z = dir.read("raw.Z");
    EXPECT_NE(z.substr(0, 2), std::string("\x1f\x9d"));
    ASSERT_EQ(process_one(dir.file("raw.Z"), flags, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
    EXPECT_TRUE(dir.read("raw") == data);
}

// Expands bytes held in memory; the result code and the output.
int expand_bytes(std::string z, std::string &out) {
    Stream *in = sopenFixedByteArray(z.data(), static_cast<long>(z.size()), "r");
    Stream *o = sopenVariableByteArray("w", 4096, 0);
    int width = 0;
    bool block = false;
    // The header is read from the same stream first, so expand_stream starts at the first code; it
    // is skipped when the header is refused.
    int result = lzw::read_header(in, width, block);
    if (result == COMPRESS_OK) result = lzw::expand_stream(in, o, width, block, false, false);
    void *start = nullptr;
    long size = 0;
    // The output is fetched after a failure too, and before the streams are closed, as it lies in
    // the stream's memory.
    getByteArrayProperties(o, &start, &size);
    out.assign(static_cast<char *>(start), static_cast<size_t>(size));
    sclose(in);
    sclose(o);
    return result;
}

TEST(Compress, BrokenInputIsRefused) {
    struct Case {
        const char *name;
        std::string bytes;
        int result;
    } cases[] = {
        {"one byte", "\x1f", COMPRESS_NOT_COMPRESSED},
        {"gzip magic", std::string("\x1f\x8b\x08\x00", 4), COMPRESS_NOT_COMPRESSED},
        {"17 bits", "\x1f\x9d\x91", COMPRESS_TOO_MANY_BITS},
        {"8 bits", "\x1f\x9d\x88", COMPRESS_NOT_COMPRESSED},
        // first code 0x1FF is not a byte
        {"first code not a byte", std::string("\x1f\x9d\x90\xff\x01", 5), COMPRESS_INVALID_CODE},
        // 'a' then code 300 while the next free code is 257
        {"code beyond the table", std::string("\x1f\x9d\x90\x61\x58\x02", 6), COMPRESS_INVALID_CODE},
    };
    // In the last case the bytes 61 58 02 form 0x025861, lowest byte first: the low 9 bits are 97,
    // and shifting by 9 gives 300. In the one before, FF 01 gives 511. The widths are bounded on
    // both sides with different results: 17 has its own code, 8 counts as not compressed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(expand_bytes(c.bytes, out), c.result);
    }
}

TEST(Compress, BrokenFileLeavesNoOutput) {
    TempDir dir;
    dir.write("bad.Z", std::string("\x1f\x9d\x90\x61\x58\x02", 6));
    testing::internal::CaptureStderr();
    EXPECT_EQ(process_one(dir.file("bad.Z"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_INVALID_CODE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("corrupt input"), std::string::npos);
    // The partly written output has to be removed and the input kept, since it is then the only
    // copy.
    EXPECT_FALSE(exists(dir.file("bad")));
    EXPECT_TRUE(exists(dir.file("bad.Z")));
    dir.write("wide.Z", "\x1f\x9d\x91");
    testing::internal::CaptureStderr();
    EXPECT_EQ(process_one(dir.file("wide.Z"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_TOO_MANY_BITS);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("compressed with 17 bits, can only handle 16 bits"),
              std::string::npos);
}

TEST(Compress, DamagedStreamsNeverCrash) {
    TempDir dir;
    dir.write("data", text_then_noise(60000));
    ASSERT_EQ(process_one(dir.file("data"), COMPRESS_BLOCK_MODE | 12, 0), COMPRESS_OK);
    // One valid file serves as the base of all rounds; each round damages a fresh copy of it.
    const std::string good = dir.read("data.Z");
    std::mt19937 gen(42);
    for (int round = 0; round < 300; ++round) {
        std::string z = good;
        int changes = 1 + static_cast<int>(gen() % 8);
        // One to eight bytes are overwritten, from offset 3 on, so the header stays valid and the
        // damage hits the codes. That is why only success or an invalid code can be the result.
        for (int i = 0; i < changes; ++i) z[3 + gen() % (z.size() - 3)] = static_cast<char>(gen());
        // One round in three also cuts the data short, at the least to the bare header.
        if (round % 3 == 0) z.resize(3 + gen() % (z.size() - 3));
        std::string out;
        int result = expand_bytes(z, out);
        EXPECT_TRUE(result == COMPRESS_OK || result == COMPRESS_INVALID_CODE) << result;
    }
}

TEST(Compress, NameRules) {
    TempDir dir;
    dir.write("a.Z", "x");
    testing::internal::CaptureStderr();
    EXPECT_EQ(process_one(dir.file("a.Z"), kDefaultFlags, 0), COMPRESS_HAS_SUFFIX);
    EXPECT_EQ(process_one(dir.file("missing"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_CANNOT_OPEN);
    // A name that is nothing but the suffix leaves no name for the output.
    EXPECT_EQ(process_one(dir.file(".Z"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_NO_SUFFIX);
    EXPECT_EQ(process_one(dir.file("missing"), kDefaultFlags, 0), COMPRESS_CANNOT_OPEN);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("already has .Z suffix -- no change"), std::string::npos);
    // The message names missing.Z although "missing" was asked for, because the suffix is added
    // before the open.
    EXPECT_NE(err.find("Could not open " + dir.file("missing.Z")), std::string::npos);
    // names are expanded: variables, and a clear error for an unknown one
    setenv("ZAMO_COMPRESS_TEST_DIR", dir.path().c_str(), 1);
    dir.write("v", repetitive(20000));
    // No shell is involved here, so the variable reaches process_compress_filelist unexpanded and
    // must be replaced there.
    EXPECT_EQ(process_one("${ZAMO_COMPRESS_TEST_DIR}/v", kDefaultFlags, 0), COMPRESS_OK);
    EXPECT_TRUE(exists(dir.file("v.Z")));
    unsetenv("ZAMO_COMPRESS_TEST_DIR");
    testing::internal::CaptureStderr();
    EXPECT_EQ(process_one("${ZAMO_NO_SUCH_VARIABLE}/v", kDefaultFlags, 0), COMPRESS_CANNOT_OPEN);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to expand ${ZAMO_NO_SUCH_VARIABLE}/v\n");
    // a name in double quotes; the ".Z" is added for expansion
    dir.write("q", repetitive(20000));
    ASSERT_EQ(process_one("\"" + dir.file("q") + "\"", kDefaultFlags, 0), COMPRESS_OK);
    // get_ofile gives the name of the last output: with the suffix after compressing, without it
    // after expanding, and in both cases without the quotes.
    EXPECT_STREQ(get_ofile(), dir.file("q.Z").c_str());
    ASSERT_EQ(process_one(dir.file("q"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
    EXPECT_STREQ(get_ofile(), dir.file("q").c_str());
}

TEST(Compress, DirectoryIsNotCompressed) {
    TempDir dir;
    mkdir(dir.file("d").c_str(), 0755);
    testing::internal::CaptureStderr();
    EXPECT_EQ(process_one(dir.file("d"), kDefaultFlags, 0), COMPRESS_CANNOT_OPEN);
    // Only regular files are opened for reading: the directory fails at its open.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open " + dir.file("d")), std::string::npos);
    EXPECT_FALSE(exists(dir.file("d.Z")));
}

// Standard input to standard output, in a child whose streams are files.
int filter_in_child(const std::string &in, const std::string &out, int flags, int mode) {
    // The redirection happens in a child so that the test program keeps its own standard streams.
    pid_t pid = fork();
    if (pid == 0) {
        // Status 99 marks a failed redirection, apart from the results of the compressor.
        if (!freopen(in.c_str(), "rb", stdin) || !freopen(out.c_str(), "wb", stdout)) _exit(99);
        freopen("/dev/null", "w", stderr);
        // A null list selects standard input and output. Since _exit does not flush stdio, the
        // output must have been written out completely before the call returns.
        _exit(process_compress_filelist(nullptr, flags, mode, nullptr));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Compress, StandardInputToStandardOutput) {
    TempDir dir;
    std::string data = text_then_noise(100000);
    dir.write("in", data);
    EXPECT_EQ(filter_in_child(dir.file("in"), dir.file("in.Z"), kDefaultFlags, 0), COMPRESS_OK);
    ASSERT_EQ(run("gzip -dc < " + dir.file("in.Z") + " > " + dir.file("by_gzip")), 0);
    EXPECT_TRUE(dir.read("by_gzip") == data);
    EXPECT_EQ(filter_in_child(dir.file("in.Z"), dir.file("out"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_OK);
    EXPECT_TRUE(dir.read("out") == data);
    // a full disk is a write error, not success
    EXPECT_EQ(filter_in_child(dir.file("in"), "/dev/full", kDefaultFlags, 0), COMPRESS_WRITE_ERROR);
    EXPECT_EQ(filter_in_child(dir.file("in.Z"), "/dev/full", 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_WRITE_ERROR);
    // not compressed data on standard input
    EXPECT_EQ(filter_in_child(dir.file("in"), dir.file("junk"), 0, COMPRESS_OPT_DECOMPRESS), COMPRESS_NOT_COMPRESSED);
}

TEST(Compress, OutputTakesTheInputsStatus) {
    TempDir dir;
    dir.write("f", repetitive(20000));
    chmod(dir.file("f").c_str(), 0640);
    // The first entry is the access time and the second the modification time; the old, fixed
    // value cannot be mistaken for the time at which the output was made.
    struct timespec times[2] = {{1000000, 0}, {2000000, 0}};
    utimensat(AT_FDCWD, dir.file("f").c_str(), times, 0);
    ASSERT_EQ(process_one(dir.file("f"), kDefaultFlags, 0), COMPRESS_OK);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("f.Z").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000000);
}

TEST(Compress, LinkedFileIsKept) {
    TempDir dir;
    dir.write("f", repetitive(20000));
    // The second hard link raises the link count to 2; the file is then refused and no output
    // stays behind.
    ASSERT_EQ(link(dir.file("f").c_str(), dir.file("g").c_str()), 0);
    EXPECT_EQ(process_one(dir.file("f"), kDefaultFlags, 0), COMPRESS_OTHER_LINKS);
    EXPECT_TRUE(exists(dir.file("f")));
    EXPECT_FALSE(exists(dir.file("f.Z")));
}

TEST(Compress, ConfirmationCanRefuse) {
    TempDir dir;
    dir.write("f", repetitive(20000));
    // The lambdas must convert to a plain function pointer and so cannot capture; a static
    // variable is how they pass the name out.
    static std::string asked;
    auto refuse = [](const char *name) -> int {
        asked = name;
        return 'n';
    };
    // The question is asked with the output's name, even though no f.Z exists yet. Any refusal
    // leaves the input in place.
    EXPECT_EQ(process_one(dir.file("f"), kDefaultFlags, 0, refuse), COMPRESS_NOT_OVERWRITTEN);
    EXPECT_EQ(asked, dir.file("f.Z"));
    EXPECT_TRUE(exists(dir.file("f")));
    asked.clear();
    auto accept = [](const char *name) -> int {
        asked = name;
        return 'y';
    };
    // forcing asks nothing
    EXPECT_EQ(process_one(dir.file("f"), kDefaultFlags | COMPRESS_FORCE, 0, accept), COMPRESS_OK);
    EXPECT_EQ(asked, "");
}

TEST(Compress, ListStopsAtTheFirstFailure) {
    TempDir dir;
    dir.write("a", repetitive(20000));
    // Two bytes cannot shrink: 3 header bytes and two 9-bit codes make 6. The failure in the
    // middle leaves a compressed and c untouched.
    dir.write("b", "ab");
    dir.write("c", repetitive(20000));
    std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    char *list[] = {a.data(), b.data(), c.data(), nullptr};
    EXPECT_EQ(process_compress_filelist(list, kDefaultFlags, 0, nullptr), COMPRESS_NOT_SMALLER);
    EXPECT_TRUE(exists(a + ".Z"));
    EXPECT_TRUE(exists(b));
    EXPECT_FALSE(exists(c + ".Z"));
}

// One command line without the program name, and what the parser must make of it. A result of 1
// means refused; flags, options and files are then not compared.
struct ArgCase {
    std::vector<std::string> args;
    int result;
    int flags;
    int options;
    std::vector<std::string> files;
    const char *message;
};

// The width may be attached to -b or follow it as the next argument, and is limited to 9 to 16: 3
// becomes 9 and 20 becomes 16. -C takes the block mode out of the defaults. -V and -h end the
// parsing, so in "-Vd f" neither the d nor the file name takes effect.
TEST(CompressArguments, Table) {
    const ArgCase cases[] = {
        {{}, 0, COMPRESS_BLOCK_MODE | 16, 0, {}, ""},
        {{"-b12", "f"}, 0, COMPRESS_BLOCK_MODE | 12, 0, {"f"}, ""},
        {{"-b", "12", "f"}, 0, COMPRESS_BLOCK_MODE | 12, 0, {"f"}, ""},
        {{"-b"}, 1, 0, 0, {}, "Missing maxbits\n"},
        {{"-b20"}, 0, COMPRESS_BLOCK_MODE | 16, 0, {}, ""},
        {{"-b3"}, 0, COMPRESS_BLOCK_MODE | 9, 0, {}, ""},
        {{"-cdf", "x", "y"}, 0, COMPRESS_BLOCK_MODE | COMPRESS_TO_STDOUT | COMPRESS_FORCE | 16, 1, {"x", "y"}, ""},
        {{"-C", "-n"}, 0, COMPRESS_NO_HEADER | 16, 0, {}, ""},
        {{"-D", "-q"}, 0, COMPRESS_BLOCK_MODE | COMPRESS_DEBUG | 16, 0, {}, ""},
        {{"-u"}, 0, COMPRESS_BLOCK_MODE | COMPRESS_VERBOSE | 16, 0, {}, ""},
        {{"-Vd", "f"}, 0, COMPRESS_BLOCK_MODE | 16, COMPRESS_OPT_VERSION, {}, ""},
        {{"-h"}, 0, COMPRESS_BLOCK_MODE | 16, COMPRESS_OPT_HELP, {}, ""},
        {{"-x"}, 1, 0, 0, {}, "Unknown flag: 'x'; "},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"compress"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::Message() << (c.args.empty() ? "" : c.args[0]));
        std::vector<char *> argv;
        // The pointers lead into the strings of args, which must not be changed or resized from
        // here on.
        for (auto &a : args) argv.push_back(a.data());
        // At worst each argument is a file name, so one slot per argument and one for the closing
        // null are enough.
        std::vector<char *> files(args.size() + 1, nullptr);
        int flags = 0, options = 0;
        char message[COMPRESS_MESSAGE_SIZE];
        int result = parse_compress_arguments(static_cast<int>(argv.size()), argv.data(), files.data(), &flags,
                                              &options, message);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(message, c.message);
        if (result != 0) continue;
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(options, c.options);
        std::vector<std::string> got;
        for (char **f = files.data(); *f != nullptr; ++f) got.push_back(*f);
        EXPECT_EQ(got, c.files);
    }
}

}  // namespace
