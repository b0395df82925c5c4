// The machine type of library files, and the loader passing over those of another processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "al_1/debug_level.h"
#include "al_1/pe_header.h"
#include "al_1/shared_library.h"
#include "al_1/stream.h"
#include "temp_dir.h"

namespace {

// Writes value in little-endian order, low byte first, as PE headers store it: 34404 is 0x8664 and
// becomes 0x64, 0x86. The value must fit 16 bits and both bytes must already lie inside the
// string.
void put16(std::string &bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A DOS header pointing at a PE signature at offset 128, with the machine and magic given.
std::string peImage(unsigned machine, unsigned magic, size_t size = 256) {
    // The size must be at least 154, since the magic is written at 152 and 153; the rest stays
    // zero.
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put16(bytes, 24, 64);
    put16(bytes, 60, 128);
    // The explicit length keeps the two NULs of the signature, where a string built from the bare
    // literal would end after "PE".
    bytes.replace(128, 4, std::string("PE\0\0", 4));
    put16(bytes, 132, machine);
    // The magic opens the optional header, behind the signature and the 20-byte file header: 128 +
    // 4 + 20 = 152.
    put16(bytes, 152, magic);
    return bytes;
}

int machineOf(const std::string &bytes) {
    return pe_machine_from_bytes(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

TEST(PeMachine, HeadersMadeByHand) {
    std::string past_end = peImage(34404, 0x20B);
    put16(past_end, 60, 250);  // 26 bytes from 250 pass the end of 256
    std::string low_relocation = peImage(332, 0x10B);
    // 63 is one less than the 64 that peImage writes, so this case differs from the accepted I386
    // image in that field alone.
    put16(low_relocation, 24, 63);
    // The 154-byte case is the counterpart of past_end: 128 + 26 = 154 just fits and is accepted.
    // A result of -1 stands for bytes not taken as a library header.
    const struct {
        const char *name;
        std::string bytes;
        int machine;
    } cases[] = {
        {"AMD64", peImage(34404, 0x20B), 34404},
        {"I386", peImage(332, 0x10B), 332},
        {"text", std::string(300, 'x'), -1},
        {"63 bytes", peImage(34404, 0x20B).substr(0, 63), -1},
        {"header offset past the end", past_end, -1},
        {"header ends exactly at the end", peImage(34404, 0x20B, 154), 34404},
        {"relocation offset below 64", low_relocation, -1},
        {"ROM image magic", peImage(34404, 0x107), -1},
    };
    for (const auto &c : cases) EXPECT_EQ(machineOf(c.bytes), c.machine) << c.name;
}

TEST(PeMachine, Names) {
    EXPECT_STREQ(pe_machine_name(34404), "IMAGE_FILE_MACHINE_AMD64");
    EXPECT_STREQ(pe_machine_name(332), "IMAGE_FILE_MACHINE_I386");
    EXPECT_STREQ(pe_machine_name(0), "IMAGE_FILE_MACHINE_UNKNOWN");
    EXPECT_STREQ(pe_machine_name(49390), "IMAGE_FILE_MACHINE_CEE");
    // -1 is what the readers return for a file they reject, so it shares its name with unlisted
    // numbers such as 333, while 0 has a name of its own.
    EXPECT_STREQ(pe_machine_name(-1), "BAD_IMAGE_FILE_MACHINE");
    EXPECT_STREQ(pe_machine_name(333), "BAD_IMAGE_FILE_MACHINE");
}

TEST(PeMachine, FilesAndTheProgramItself) {
    zamo_test::TempDir dir;
    dir.write("amd64.dll", peImage(34404, 0x20B));
    dir.write("text.dll", "not a library\n");
    dir.write("empty.dll", "");
    EXPECT_EQ(pe_machine_type(dir.file("amd64.dll").c_str()), 34404);
    EXPECT_EQ(pe_machine_type(dir.file("text.dll").c_str()), -1);
    EXPECT_EQ(pe_machine_type(dir.file("empty.dll").c_str()), -1);
    EXPECT_EQ(pe_machine_type(dir.file("missing.dll").c_str()), -1);
    // The expected value ties this test to an AMD64 build of the test program.
    EXPECT_EQ(pe_own_machine_type(), 34404);
    EXPECT_EQ(pe_machine_type(std::string(UXS_CONVERT_LIBRARY_DIR "/UxsConvert.dll").c_str()), 34404);
}

// The trace hook is a lambda without captures, so the lines it receives are gathered here.
std::vector<std::string> g_trace;

TEST(PeMachine, TheLoaderSkipsLibrariesOfAnotherProcessor) {
    zamo_test::TempDir i386, text;
    i386.write("UxsConvert.dll", peImage(332, 0x10B));
    text.write("UxsConvert.dll", "text\n");
    // The real library's folder comes last, so the search meets the I386 image and the text file
    // first and has to pass over both to succeed.
    std::string folders = i386.path() + ";" + text.path() + ";" + UXS_CONVERT_LIBRARY_DIR;
    setenv("QVE_SHLIB", folders.c_str(), 1);
    int saved = DEBUG_LEVEL;
    // Adds the trace bit to whatever levels are already on; the saved value is put back after the
    // load.
    DEBUG_LEVEL |= FILE_TRACE_NAMES;
    file_set_trace_fun_hook([](const char *line) { g_trace.emplace_back(line); });
    void *handle = sli_open("UxsConvert", nullptr);
    // Hook and level are reset before the first ASSERT, which leaves the test at once on failure
    // and would otherwise keep both in force for later tests.
    file_set_trace_fun_hook(nullptr);
    DEBUG_LEVEL = saved;
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(sli_sym(handle, "UxsGetConverterCount"), nullptr);
    sli_close(handle);
    std::string skipped_i386 = "Skipped '" + i386.file("UxsConvert.dll") +
                               "', because its type (IMAGE_FILE_MACHINE_I386) differs from current binary's type "
                               "(IMAGE_FILE_MACHINE_AMD64)\n";
    std::string skipped_text = "Skipped '" + text.file("UxsConvert.dll") +
                               "', because its type (BAD_IMAGE_FILE_MACHINE) differs from current binary's type "
                               "(IMAGE_FILE_MACHINE_AMD64)\n";
    // Whole lines are compared, with path, both type names and newline; other trace lines may
    // stand between them.
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), skipped_i386), g_trace.end());
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), skipped_text), g_trace.end());
}

}  // namespace
