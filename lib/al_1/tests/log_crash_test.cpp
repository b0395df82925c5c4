// The crash notification: the stack trace as a log block and the crash mail, and standard
// error redirected into a trace file.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/resources.h"
#include "al_1/runtime_settings.h"
#include "al_1/tests/log_fixture.h"

namespace {

// Runs crash_notification and the redirection of standard error in forked children and judges them
// by the log, mail and trace files they leave behind. A child reports a failed step through its
// own exit code, and inChild accepts nothing but 0. A small shell script plays the mail program:
// it copies its standard input to the path given as its argument.
TEST_F(LogTest, CrashNotificationLogsTheTraceAndMailsIt) {
    std::string path = logDirectory + "/log.crashy";
    std::string mailFile = installation.file("mail.txt");
    installation.write("mail.sh", "#!/bin/sh\ncat > \"$1\"\n");
    // The script is run as a command, so it needs execute permission.
    std::filesystem::permissions(installation.file("mail.sh"), std::filesystem::perms::owner_all);
    installation.write("tmp/.keep", "");
    std::string command = installation.file("mail.sh") + " " + mailFile;
    inChild([this, command] {
        setenv("QVE_TMP", installation.file("tmp").c_str(), 1);
        setenv("KEEPSTACKTRACE", "1", 1);
        al_add_resources(al_resources);
        BaseInit("crashy");
        log_set_paths("crashy", 1);
        log_open_file();
        log_set_dest(LOG_DEST_FILE);
        // al_log_mailcmd points into this string, which must therefore live until the pointer is
        // cleared.
        std::string mail = command;
        al_log_mailcmd = mail.data();
        if (crash_notification(0) != 0) std::exit(2);
        al_log_mailcmd = nullptr;
        if (log_send_mail("x") != -1) std::exit(3);  // no mail command
    });
    std::string log = readFile(path);
    EXPECT_NE(log.find("keyword: stack trace"), std::string::npos) << log;
    std::string mail = readFile(mailFile);
    // The first 24 characters are the whole subject text, so the mail must begin with it and not
    // merely contain it.
    EXPECT_EQ(mail.compare(0, 24, "Subject: crashy crashed."), 0) << mail;
    EXPECT_NE(mail.find("Current directory is "), std::string::npos);
    EXPECT_NE(mail.find("Stack trace:\n"), std::string::npos);
    EXPECT_NE(mail.find("(default mail message)\n"), std::string::npos);
}

TEST_F(LogTest, StandardErrorIntoATraceFileAndBack) {
    std::string trace = installation.file("trace.txt");
    inChild([trace] {
        if (redirect_stderr_for_trace(trace.c_str(), nullptr) != 0) std::exit(2);
        std::fputs("into the trace\n", stderr);
        // A null path ends the redirection; the next line must then miss the trace file, which the
        // exact comparison below proves.
        redirect_stderr_for_trace(nullptr, nullptr);
        std::fputs("back on standard error\n", stderr);
        if (redirect_stderr_for_trace("/nonexistent/dir/x", "w") == 0) std::exit(3);
    });
    EXPECT_EQ(readFile(trace), "into the trace\n");
}

}  // namespace
