// GetVersion, Exit and end of input through the real program.
#include <elf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

#include "zamo_e2e.h"

using namespace zamo_client;
using namespace std::string_literals;

// Feeds zamo version requests, Exit, cut-off input, unknown commands and a broken environment, and
// checks replies, standard error and exit status together. Tests that talk in turns start the
// process and decode each reply as it comes; the others hand over the whole input at once and
// examine the output after the end. Status 0 stands for an orderly end, which includes input that
// stops in the middle of a request; status 1 goes with an unknown command, a failed write or a
// converter library that cannot be loaded.
TEST(GetVersion, AnswersReleaseStringAndKeepsServing) {
    auto zamo = e2e::startZamo();
    ReplyDecoder decoder(*zamo);
    // The second round shows that the first reply left both the loop and the stream ready for
    // another request.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(zamo->send(getVersionRequest(3)));
        e2e::Reply reply = e2e::readReplyHead(decoder);
        EXPECT_EQ(reply.command, 'V');
        ASSERT_TRUE(reply.success) << reply.error.message;
        std::string release = decoder.readString();
        EXPECT_LE(release.size(), 99u);
        // regex_match has to cover the whole string, so the release must read as some text, then a
        // part in parentheses with blanks inside them, and nothing after it.
        EXPECT_TRUE(std::regex_match(release, std::regex(".+ \\( .+ \\)"))) << release;
        decoder.expect(';', "end of reply");
    }
    ASSERT_TRUE(zamo->send(exitRequest()));
    EXPECT_EQ(zamo->readToEnd(), "X!;");
    EXPECT_TRUE(zamo->wait().exitedWith(0));
    EXPECT_EQ(zamo->standardError(), "");
}

TEST(GetVersion, RefusesEveryOtherProtocolVersion) {
    for (std::int32_t version : {0, 2, 4, -1, INT32_MAX}) {
        // A new process for each version makes every refusal the answer to a first request.
        auto zamo = e2e::startZamo();
        ReplyDecoder decoder(*zamo);
        ASSERT_TRUE(zamo->send(getVersionRequest(version)));
        e2e::Reply reply = e2e::readReplyHead(decoder);
        EXPECT_EQ(reply.command, 'V');
        ASSERT_FALSE(reply.success);
        EXPECT_EQ(reply.error.message, "Invalid protocol version " + std::to_string(version));
        EXPECT_EQ(reply.error.sqlState, "08004");
        EXPECT_EQ(reply.error.code, 514);
        decoder.expect(';', "end of reply");
        EXPECT_TRUE(zamo->wait().exitedWith(0));
    }
}

TEST(GetVersion, ClosingByteIsNotChecked) {
    // Z stands where ';' belongs. The byte must be consumed unexamined: left in the input, it
    // would be taken for the next command, and Z is an unknown one that ends zamo with status 1.
    std::string request = RequestEncoder().command('V').integer(3).character('Z').data();
    e2e::Run run = e2e::runZamo(request + getVersionRequest() + exitRequest());
    StringSource replies(run.output);
    ReplyDecoder decoder(replies);
    EXPECT_EQ(decoder.describeReply().substr(0, 4), "V ! ");
    EXPECT_EQ(decoder.describeReply().substr(0, 4), "V ! ");
    EXPECT_EQ(decoder.describeReply(), "X !");
    EXPECT_TRUE(replies.atEnd());
    EXPECT_TRUE(run.status.exitedWith(0));
}

TEST(Exit, AnswersAndEnds) {
    e2e::Run run = e2e::runZamo(exitRequest() + getVersionRequest());
    EXPECT_EQ(run.output, "X!;");  // nothing after Exit is read
    EXPECT_TRUE(run.status.exitedWith(0));
    EXPECT_EQ(run.standardError, "");
}

TEST(Exit, WithoutClosingByteCleansUpOnce) {
    // Input ends right after the command letter, yet the full answer is expected. The exact
    // comparison would also show a second answer if the end of input were handled as another exit.
    e2e::Run run = e2e::runZamo("X");
    EXPECT_EQ(run.output, "X!;");
    EXPECT_TRUE(run.status.exitedWith(0));
    EXPECT_EQ(run.standardError, "");
}

TEST(EndOfInput, EmptyInputEndsQuietly) {
    e2e::Run run = e2e::runZamo("");
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.status.exitedWith(0));
    EXPECT_EQ(run.standardError, "");
}

TEST(EndOfInput, RequestCutAtEveryByteIsEndOfInput) {
    const std::string requests[] = {getVersionRequest(), initRequest("QVE=/r;QVE_HOSTNAME=h"),
                                    RequestEncoder().command('I').integer(3).comma().string("").end().data()};
    for (const std::string &request : requests) {
        // The cut stays below the full size, so at least the closing ';' is missing in each run.
        for (std::size_t cut = 0; cut < request.size(); ++cut) {
            e2e::Run run = e2e::runZamo(request.substr(0, cut));
            SCOPED_TRACE("request '" + printableBytes(request) + "' cut at " + std::to_string(cut));
            EXPECT_TRUE(run.status.exitedWith(0));
            EXPECT_EQ(run.standardError, "");
            // At most the echo of the command (or the whole reply when only ';' is missing);
            // never a fatal message.
            if (cut == 0) {
                EXPECT_EQ(run.output, "");
            } else if (cut < request.size() - 1) {
                // From one byte up to two short of the full request, only the command letter comes
                // back: a version request cut after its first byte gives just V. With ';' alone
                // missing, the output may be the whole reply, so its text is left open.
                EXPECT_EQ(run.output, request.substr(0, 1));
            }
            EXPECT_EQ(run.output.find("08006"), std::string::npos);
        }
    }
}

TEST(UnknownCommand, EndsWithFailureAndWritesNothingForIt) {
    // The lower-case v and x show that command letters are matched by case, and the zero byte that
    // a command is a byte like others and not an end of text.
    for (char command : {'Z', '\0', ';', 'v', 'x'}) {
        // The Exit after the unknown command must stay unanswered, which the check for the end of
        // the replies confirms.
        e2e::Run run = e2e::runZamo(getVersionRequest() + std::string(1, command) + exitRequest());
        StringSource replies(run.output);
        ReplyDecoder decoder(replies);
        EXPECT_EQ(decoder.describeReply().substr(0, 4), "V ! ");
        EXPECT_TRUE(replies.atEnd()) << "something was written for command " << int(command);
        EXPECT_TRUE(run.status.exitedWith(1));
        // The s suffix makes this a std::string, so adding the char appends it, a zero byte
        // included. With a plain literal the char would be added to a pointer.
        EXPECT_EQ(run.standardError,
                  "zamo: Unknown command '"s + command + "'\nError: Processing of commands failed\n");
    }
}

TEST(VanishedClient, WriteFailureEndsWithStatusOneNotBySignal) {
    auto zamo = e2e::startZamo();
    zamo->closeOutput();
    zamo->send(getVersionRequest());
    ExitStatus status = zamo->wait();
    // Writing to a pipe without a reader raises SIGPIPE, whose default action kills the process.
    // Ending with a status shows that zamo got the failed write as an error instead; this check
    // comes first to print the signal number.
    EXPECT_FALSE(status.signalled) << "killed by signal " << status.value;
    EXPECT_TRUE(status.exitedWith(1));
    EXPECT_NE(zamo->standardError().find("zamo: IO exception while executing command 'V'\n"), std::string::npos)
        << zamo->standardError();
    EXPECT_NE(zamo->standardError().find("Error: Processing of commands failed\n"), std::string::npos);
}

TEST(ConverterLibrary, MissingLibraryEndsWithStatusOneAndNoFatalAnswer) {
    zamo_test::TempDir empty;
    // The search path names an empty directory, so the loader finds no converter library there.
    e2e::Run run = e2e::runZamo(getVersionRequest() + exitRequest(), {}, {{"LD_LIBRARY_PATH", empty.path()}});
    EXPECT_TRUE(run.status.exitedWith(1));
    EXPECT_NE(run.standardError.find("Fatal error: UxsConvertInitialize failed."), std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.output.find("08006"), std::string::npos);
    EXPECT_EQ(run.output.find("s"), std::string::npos)
        << "no string element can be written: " << printableBytes(run.output);
}

namespace {

// The end of the library's last program segment in its file: cuts before it lose code
// or data the loader maps.
size_t segmentsEnd(const std::string &image) {
    Elf64_Ehdr header;
    // The header is copied out as bytes because the string's buffer need not be aligned for the
    // ELF structures. The caller must have made sure that the image is at least this long.
    std::copy_n(image.data(), sizeof header, reinterpret_cast<char *>(&header));
    // Starting from the end of the program header table keeps the result from falling before the
    // table itself. The stride is the entry size the file states.
    size_t end = header.e_phoff + size_t{header.e_phnum} * header.e_phentsize;
    for (int k = 0; k < header.e_phnum; ++k) {
        Elf64_Phdr segment;
        std::copy_n(image.data() + header.e_phoff + size_t{header.e_phentsize} * k, sizeof segment,
                    reinterpret_cast<char *>(&segment));
        // The maximum is taken because the segment that ends last in the file need not be the last
        // entry. The size in the file counts, not the one in memory, since zero-filled data takes
        // no bytes in the file.
        end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

}  // namespace

TEST(ConverterLibrary, TruncatedLibraryIsRefusedWithTheFatalMessage) {
    std::ifstream in(std::string(UXSCONVERT_DIR) + "/libUxsConvert.so", std::ios::binary);
    std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
    size_t end = segmentsEnd(image);
    // The cuts run from little more than the 64-byte ELF header to a single missing byte of the
    // last segment. The subtraction is unsigned, so end has to be larger than 4096.
    for (size_t length : {size_t{100}, end / 8, end / 3, end / 2, end - end / 8, end - 4096, end - 1}) {
        SCOPED_TRACE(length);
        zamo_test::TempDir shlib;
        // The shortened copy keeps the library's own name, so the loader picks it up from the
        // search path.
        shlib.write("libUxsConvert.so", image.substr(0, length));
        e2e::Run run = e2e::runZamo(getVersionRequest() + exitRequest(), {}, {{"LD_LIBRARY_PATH", shlib.path()}});
        // Touching a mapped page that lies wholly past the end of its file raises SIGBUS, so a
        // library cut short could kill zamo while loading; it has to be refused before that.
        EXPECT_FALSE(run.status.signalled) << "killed by signal " << run.status.value;
        EXPECT_TRUE(run.status.exitedWith(1));
        EXPECT_NE(run.standardError.find("Load of shared library failed"), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find("Fatal error: UxsConvertInitialize failed."), std::string::npos)
            << run.standardError;
    }
}
