// Trace lines of the protocol elements, read and written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "PrivateFile.h"
#include "Tracer.h"
#include "al_1/emergency.h"
#include "temp_dir.h"
#include "protocol_fixture.h"

using namespace std::string_literals;

namespace {

// Sends the trace of the process-wide tracer to a temporary file. The base SetUp runs before
// tracing is switched on, so the trace starts with the test's own elements. TearDown closes the
// tracer again, because it outlives the test and would otherwise go on tracing into the next one.
class TraceTest : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        trace_ = std::tmpfile();
        ASSERT_NE(trace_, nullptr);
        _tracer.SetTraceFile(trace_);
    }
    void TearDown() override { _tracer.Close(); }

    // Flushing first makes buffered text readable. The final seek puts the position back at the
    // end, so later trace text is appended, and C requires such a call between reading a stream
    // and writing to it.
    std::string traced() {
        std::fflush(trace_);
        long size = std::ftell(trace_);
        std::string text(static_cast<std::size_t>(size), '\0');
        std::rewind(trace_);
        text.resize(std::fread(text.data(), 1, text.size(), trace_));
        std::fseek(trace_, 0, SEEK_END);
        return text;
    }

    std::FILE *trace_ = nullptr;
};

}  // namespace

TEST_F(TraceTest, WrittenElementsAreTraced) {
    BufferedOutputFile &w = app_->Output();
    struct Case {
        const char *name;
        std::function<void()> write;
        const char *line;
    } cases[] = {
        {"char", [&] { w.WriteChar('!'); }, " >c:'!' "},
        {"integer", [&] { w.WriteInteger(-3); }, " >i:-3 "},
        {"long", [&] { w.WriteLong(-9000000000); }, " >l:-9000000000 "},
        {"string", [&] { w.WriteString("a\x7F"); }, " >c:'s'  >i:2  >s'\\00a\\00\\7f' "},
        {"real bytes", [&] { w.WriteReal(1.0); }, " >c:'r' ?\\f0\\00\\00\\00\\00\\00\\00"},
        {"error", [&] { w.WriteError("08004", 514, "x"); },
         " >c:'?'  >c:'s'  >i:1  >s'\\00x'  >c:'s'  >i:5  >s'\\000\\008\\000\\000\\004'  >i:514 "
         "State=08004 VendorCode=514 MessageText='x'\n"},
    };
    for (const Case &c : cases) {
        // The trace accumulates over the cases, so only the text behind this length belongs to the
        // current one.
        std::size_t before = traced().size();
        c.write();
        EXPECT_EQ(traced().substr(before), c.line) << c.name;
    }
}

TEST_F(TraceTest, ReadElementsAreTracedAndOptionTextCanStayOut) {
    feed("Vi\0\0\0\x07si\0\0\0\1\0zsi\0\0\0\1\0p"s);
    app_->ReadChar();
    app_->ReadInteger();
    app_->ReadString();
    EXPECT_EQ(traced(), " <c:'V'  <i:7  <c:'s'  <i:1  <s'\\00z' ");
    std::size_t before = traced().size();
    // With false the tag and the count are still traced and only the text is left out, which keeps
    // option text with secrets out of the trace.
    app_->ReadString(false);
    EXPECT_EQ(traced().substr(before), " <c:'s'  <i:1 ");
}

TEST_F(TraceTest, EndOfInputIsTraced) {
    feed("");
    EXPECT_THROW(app_->ReadChar(), Application::IOExceptionEOF);
    // Searching backwards from position 0 tests whether the trace starts with this text. The errno
    // value behind it is left open.
    EXPECT_EQ(traced().rfind("fread: feof = 1, ferror = 0, errno = ", 0), 0u) << traced();
}

namespace {
// A string element of the protocol for ASCII text.
std::string stringElement(const std::string &text) {
    // Fills only the two lower count bytes, so the text must stay below 65536 characters.
    std::string bytes =
        "si"s + std::string(2, '\0') + static_cast<char>(text.size() >> 8) + static_cast<char>(text.size());
    for (char c : text) bytes += "\0"s + c;
    return bytes;
}
}  // namespace

TEST_F(TraceTest, ClientTextCannotForgeTraceLinesOrSendTerminalSequences) {
    // The options carry a line feed with an imitated trace line, a screen-clearing sequence, a
    // title sequence ended by a bell, and a carriage return.
    const std::string options = "QVE=/q\nCommand Exit() returns successfully\n\x1b[2J;K\x1b]0;x\x07=v\r;";
    // The escape byte behind the string is not read by Init; the ReadChar below takes it, which
    // covers the trace of single characters too.
    feed("i\0\0\0\3,"s + stringElement(options) + "\x1b;"s);
    app_->Init();
    app_->ReadChar();
    const std::string trace = traced();
    EXPECT_EQ(trace.find('\x1b'), std::string::npos) << trace;
    EXPECT_EQ(trace.find('\x07'), std::string::npos) << trace;
    EXPECT_EQ(trace.find('\r'), std::string::npos) << trace;
    // The imitated words may appear in the trace, but not at the start of a line, where they would
    // pass for a real entry.
    EXPECT_EQ(trace.find("\nCommand Exit()"), std::string::npos) << trace;
    EXPECT_NE(trace.find("connectionOptions='QVE=/q\\0aCommand Exit() returns successfully\\0a\\1b[2J;"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" <c:'\\1b' "), std::string::npos) << trace;
}

TEST(TraceBuffering, BytesWaitForTheLineEndOrAnEmergency) {
    zamo_test::TempDir dir;
    const std::string path = dir.path() + "/trace";
    std::FILE *file = openPrivateFile(path.c_str(), true, _IOLBF);
    ASSERT_NE(file, nullptr);
    Tracer tracer;
    tracer.SetTraceFile(file);
    // Asks the file system and not the stream, so bytes still waiting in the buffer do not count.
    // A missing file gives -1.
    auto sizeOnDisk = [&] {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
    };
    const std::string bytes(1000, 'b');
    tracer.TraceBytes(bytes.data(), bytes.size());
    EXPECT_EQ(sizeOnDisk(), 0);  // one buffered write, not one system call per byte
    tracer.Trace("\n");
    // The line feed releases the buffer of the line-buffered stream: 1000 bytes and the line feed
    // itself.
    EXPECT_EQ(sizeOnDisk(), 1001);
    tracer.Close();

    // The process-wide trace is flushed by the emergency callbacks before a crash dump.
    std::FILE *again = openPrivateFile(path.c_str(), true, _IOLBF);
    ASSERT_NE(again, nullptr);
    _tracer.SetTraceFile(again);
    _tracer.TraceBytes("xyz", 3);
    EXPECT_EQ(sizeOnDisk(), 1001);
    // The three bytes have no line feed and are still buffered; the emergency call writes them
    // out, which takes the file from 1001 to 1004 bytes.
    do_emergency();
    EXPECT_EQ(sizeOnDisk(), 1004);
    _tracer.Close();
}
