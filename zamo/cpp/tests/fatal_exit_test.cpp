// The fatal message: its bytes, at most one per process, none from a child process and
// none without the application object or after a normal end.
#include <sys/wait.h>
#include <unistd.h>

#include "FatalExit.h"
#include "mb/uxs_convert_binding.h"
#include "temp_dir.h"
#include "protocol_fixture.h"

using namespace std::string_literals;

namespace {

std::string fatalAnswer(const std::string &text) {
    std::string bytes = "?si"s + std::string(3, '\0') + static_cast<char>(text.size());
    for (char c : text) bytes += "\0"s + c;
    return bytes + "si\0\0\0\5\0\x30\0\x38\0\x30\0\x30\0\x36i\0\0\x02\x0A;"s;
}

}  // namespace

TEST_F(ProtocolTest, FatalMessageIsSentOnceByTheServerProcessOnly) {
    markServerProcess();
    _exitIsUnexpected = 1;

    // No application object: nothing can be sent.
    _at_exit_handler();
    EXPECT_EQ(written(), "");

    _theApp = app_.get();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _at_exit_handler();  // a child that has not started its program stays silent
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(written(), "");

    // A half-collected row is dropped before the fatal answer.
    app_->Output().StartBuffering();
    app_->Output().WriteChar(':');
    _zamo_server_death();
    EXPECT_EQ(written(), fatalAnswer("Connection failure; lost connection with database driver"));

    // The at-exit handler then sends nothing more.
    _at_exit_handler();
    _zamo_server_death();
    EXPECT_EQ(written(), fatalAnswer("Connection failure; lost connection with database driver"));

    _theApp = nullptr;
    _exitIsUnexpected = 0;
}

TEST_F(ProtocolTest, FatalMessageStaysSilentWhenTheConverterCannotBeLoadedThen) {
    // The process ends with the status its caller gives: the handler neither ends it
    // itself nor writes, when the converter was never loaded and cannot be now.
    zamo_test::TempDir empty;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UxsConvertUninitialize();
        ::setenv("LD_LIBRARY_PATH", empty.path().c_str(), 1);
        markServerProcess();
        _exitIsUnexpected = 1;
        _theApp = app_.get();
        _at_exit_handler();
        bool silent = written().empty();
        ::_exit(silent ? 7 : 8);
    }
    int status;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}
