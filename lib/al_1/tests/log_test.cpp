// The log file: framed blocks with a header on every line, destinations, suppression,
// the error and log hooks, the whole-file lock and rotation by size.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "al_1/process_identity.h"
#include "al_1/resources.h"
#include "al_1/runtime_settings.h"
#include "al_1/tests/log_fixture.h"
#include "al_1/user_info.h"
#include "mb/uxs_locale.h"
#include "tz/kelo_time.h"

namespace {

// Drives the log in forked children, so that the process-wide state one test sets does not reach
// the next, and then reads the files they leave. openLog brings the log up in a fixed order:
// resources, program name, paths, file, default destinations; the program name becomes the suffix
// of the file, as in log.blocks. Children report through exit codes or through failed
// expectations, which inChild turns into status 1. For rotation, links and locking the tests also
// play another process that renames, replaces or locks the file.
void openLog(const char *program, int defaults) {
    al_add_resources(al_resources);
    BaseInit(program);
    log_set_paths(program, 1);
    log_open_file();
    log_set_dest(defaults);
}

// Writes messages until the log file at path has reached 1 KB.
void fillToOneKilobyte(const std::string &path) {
    // With 300 filler characters a message, four messages are enough to pass 1024 bytes. The
    // messages must reach the file at path: if they went elsewhere its size would stand still and
    // the loop would not end.
    std::string filler(300, 'x');
    while (std::filesystem::file_size(path) < 1024) log_mesg("f", 1, "k", 0, "filler %s", filler.c_str());
}

TEST_F(LogTest, BlockIsFramedAndEveryLineHasAHeader) {
    std::string path = logDirectory + "/log.blocks";
    inChild([] {
        openLog("blocks", LOG_DEST_FILE);
        std::strcpy(user_info.user_name, "jan");
        std::strcpy(user_info.locale, "de");
        // The process locale differs from the user's locale so that the user line has to show
        // both, as de/XX-LOCALE.
        static char current[] = "XX-LOCALE";
        locale.name = current;
        // Set after openLog, because the system calls made during start-up may change errno.
        errno = ENOENT;
        kfx_errno = 0;
        log_mesg("src/x.cpp", 42, "kw", LOG_WARNING, "first %d\n\nthird\n", 7);
        EXPECT_EQ(errno, ENOENT);
    });
    std::vector<std::string> t = texts(path);
    // Six lines come before the text, the text gives three, and an empty line and the end line
    // close the block: 6 + 3 + 2 = 11. The newline that ends the text adds no line of its own.
    ASSERT_EQ(t.size(), 11u) << readFile(path);
    EXPECT_EQ(t[0], "");
    EXPECT_EQ(t[1], "******* S T A R T of Warning message *******");
    EXPECT_EQ(t[2], "Log message called from src/x.cpp: #42 keyword: kw");
    // The process id changes from run to run, so the start of the line is compared and not the
    // whole.
    EXPECT_EQ(t[3].compare(0, 4, "Pid "), 0);
    EXPECT_NE(t[3].find(" Pset "), std::string::npos);
    EXPECT_EQ(t[4].compare(0, 10, "user_type "), 0);
    EXPECT_NE(t[4].find("user_name jan"), std::string::npos);
    EXPECT_EQ(t[4].substr(t[4].rfind(' ')), " de/XX-LOCALE");
    EXPECT_EQ(t[5], "Errno 2 (No such file or directory) kfx_errno 0");
    EXPECT_EQ(t[6], "Log_mesg: first 7");
    EXPECT_EQ(t[7], "");  // the empty line of the text keeps its header
    EXPECT_EQ(t[8], "third");
    EXPECT_EQ(t[9], "");
    EXPECT_EQ(t[10], "******* E N D of Warning message *******");
    LogLine first;
    ASSERT_TRUE(parseLogLine(lines(path)[1], first));
    EXPECT_EQ(first.level, 'W');
    EXPECT_EQ(first.user, "jan");
}

TEST_F(LogTest, DestinationsAreMaskedWithTheDefaults) {
    std::string path = logDirectory + "/log.dest";
    inChild([this] {
        openLog("dest", LOG_DEST_FILE);
        std::string err = stderrOf([] {
            // The destination asked for is masked with the defaults. The file alone is a default
            // here, so a message for standard error goes nowhere.
            log_mesg("f", 1, "k", LOG_DEST_STDERR, "to stderr only");  // not among the defaults
            // A destination of 0 means the defaults. Without a level flag the block is framed as
            // an Error message, which the parent looks for below.
            log_mesg("f", 2, "k", 0, "to the defaults");
            log_mesg("f", 3, "k", LOG_INFORMATION, "an information");
        });
        if (err != "") std::exit(2);
        log_set_dest(LOG_DEST_FILE | LOG_DEST_STDERR);
        err = stderrOf([] {
            errno = EACCES;
            // Standard error is now among the defaults, so the same flag gets through. The message
            // names that destination alone, which is why the parent must not find it in the file.
            log_mesg("f", 4, "k", LOG_DEST_STDERR | LOG_WITH_ERRNO, "with errno");
        });
        // On standard error a message is one line without a frame: program name, text and, with
        // LOG_WITH_ERRNO, the error number and its text.
        if (err != std::string("dest: with errno - error 13 (") + std::strerror(EACCES) + ")\n") std::exit(3);
    });
    std::string log = readFile(path);
    EXPECT_EQ(log.find("to stderr only"), std::string::npos);
    EXPECT_NE(log.find("Log_mesg: to the defaults"), std::string::npos);
    EXPECT_NE(log.find("S T A R T of Error message"), std::string::npos);
    EXPECT_NE(log.find("S T A R T of Information message"), std::string::npos);
    EXPECT_EQ(log.find("with errno"), std::string::npos);
}

TEST_F(LogTest, BeforeStartUpMessagesGoToStandardError) {
    inChild([this] {
        // openLog is left out on purpose: without a log file the message must still come out
        // somewhere.
        std::string err = stderrOf([] { log_mesg("f", 1, "k", 0, "early"); });
        if (err.find("early") == std::string::npos) std::exit(2);
    });
}

TEST_F(LogTest, UtcOffsetKeepsItsSignWithZeroHours) {
    std::string path = logDirectory + "/log.offset";
    inChild([] {
        openLog("offset", LOG_DEST_FILE);
        // In such a zone string a positive offset lies west of UTC. The hours are zero here, so
        // the sign must come from the whole offset: -30 minutes divided by 60 gives 0 hours and
        // would lose the minus.
        kelo_timezone_set("XST0:30");  // 30 minutes west of UTC
        log_mesg("f", 1, "k", 0, "west");
        kelo_timezone_set("YST-5:45");
        log_mesg("f", 2, "k", 0, "east");
    });
    std::vector<std::string> all = lines(path);
    // A message of one line takes nine: six before the text, the text, an empty line and the end
    // line. Two messages give 18.
    ASSERT_EQ(all.size(), 18u);
    LogLine west, east;
    ASSERT_TRUE(parseLogLine(all[0], west));
    // The last line belongs to the second block, so it was written after the change of zone.
    ASSERT_TRUE(parseLogLine(all.back(), east));
    EXPECT_EQ(west.offset, "-00:30");
    EXPECT_EQ(east.offset, "+05:45");
}

TEST_F(LogTest, DefaultZoneOffsetIsAmsterdams) {
    std::string path = logDirectory + "/log.amsterdam";
    std::filesystem::create_directories(installation.file("lib"));
    // The installation root is a temporary directory, so the zone files of the host are linked in
    // where the lookup under that root finds them.
    std::filesystem::create_directory_symlink("/usr/share/zoneinfo", installation.file("lib/zoneinfo"));
    inChild([] {
        unsetenv("KELOTZ");
        openLog("amsterdam", LOG_DEST_FILE);
        log_mesg("f", 1, "k", 0, "here");
    });
    LogLine line;
    ASSERT_TRUE(parseLogLine(lines(path).at(0), line));
    // Amsterdam is one hour ahead of UTC in winter and two in summer, and the test may run in
    // either.
    EXPECT_TRUE(line.offset == "+01:00" || line.offset == "+02:00") << line.offset;
}

TEST_F(LogTest, SuppressionNestsAndSmokeTestForcesStandardError) {
    std::string path = logDirectory + "/log.quiet";
    inChild([] {
        openLog("quiet", LOG_DEST_FILE);
        al_disable_log_mesg();
        al_disable_log_mesg();
        al_enable_log_mesg();
        // Two disables and one enable leave one disable open, so this message is still held back;
        // the second enable lets the next one out.
        log_mesg("f", 1, "k", 0, "suppressed");
        al_enable_log_mesg();
        log_mesg("f", 2, "k", 0, "written");
    });
    std::string log = readFile(path);
    EXPECT_EQ(log.find("suppressed"), std::string::npos);
    EXPECT_NE(log.find("written"), std::string::npos);

    std::string smokePath = logDirectory + "/log.smoke";
    inChild([this] {
        setenv("KELO_SMOKETEST", "1", 1);
        openLog("smoke", LOG_DEST_FILE);
        std::string err = stderrOf([] { log_mesg("f", 1, "k", 0, "smoke"); });
        // The smoke test setting overrides the file destination, and the message comes out in the
        // short one-line form.
        if (err != "smoke: smoke\n") std::exit(2);
    });
    // readFile gives an empty string for an absent file as well, so this holds whether or not the
    // log file was created.
    EXPECT_EQ(readFile(smokePath), "");
}

// Kept at namespace scope so that the hook, a lambda without captures, can append to it. The child
// fills its own copy after the fork.
std::vector<std::string> gHookTexts;

TEST_F(LogTest, LogHookAndErrorHookProgram) {
    std::string argsFile = installation.file("hook-args");
    std::string hook = installation.file("hook.sh");
    // Writes each argument on a line of its own, so an argument split at a blank or a quote would
    // change the number of lines.
    installation.write("hook.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile + "'\n");
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    inChild([hook] {
        openLog("hooks", LOG_DEST_FILE);
        log_set_log_hook([](const char *text) { gHookTexts.push_back(text); });
        // The blank in the name, like the quotes in the message, must reach the hook program
        // within one argument.
        std::strcpy(user_info.user_name, "a b");
        std::string hookPath = hook;
        al_log_errorhook = hookPath.data();
        log_mesg("src/y.cpp", 9, "kw", 0, "it's \"quoted\" text");
        al_log_errorhook = nullptr;
        log_set_log_hook(nullptr);
        log_mesg("f", 1, "k", 0, "no hook");
        // Compared after the second message, so the single entry also proves that a cleared hook
        // is no longer called.
        EXPECT_EQ(gHookTexts, std::vector<std::string>{"it's \"quoted\" text"});
    });
    std::vector<std::string> args = lines(argsFile);
    ASSERT_EQ(args.size(), 11u) << readFile(argsFile);
    EXPECT_EQ(args[0], "hooks");
    EXPECT_EQ(args[1], "src/y.cpp");
    EXPECT_EQ(args[2], "9");
    EXPECT_EQ(args[3], "kw");
    EXPECT_EQ(args[4], "a b");
    EXPECT_EQ(args[10], "it's \"quoted\" text");
}

TEST_F(LogTest, RotatesAtTheSizeAndFollowsAnotherProcesssRotation) {
    std::string path = logDirectory + "/log.rot";
    std::string old = logDirectory + "/olg.rot";
    inChild([&] {
        openLog("rot", LOG_DEST_FILE);
        al_log_size = 1;  // kilobytes
        auto fillToTheSize = [&] { fillToOneKilobyte(path); };
        fillToTheSize();
        // Reaching the size does not rotate by itself. The next message first moves the full file
        // to olg.rot and is then written to a new one, so it must be found there and not in the
        // old file.
        if (std::filesystem::exists(old)) std::exit(2);
        log_mesg("f", 10, "k", 0, "after rotation");
        if (!std::filesystem::exists(old)) std::exit(3);
        if (readFile(old).find("after rotation") != std::string::npos) std::exit(4);
        if (readFile(path).find("after rotation") == std::string::npos) std::exit(5);

        // Another process rotates the file this one still has open and starts a new one.
        fillToTheSize();
        std::string rotatedByOther = logDirectory + "/other-olg";
        // A rename leaves open descriptors on the same file, so this process would go on writing
        // to other-olg unless it noticed that the log path now names another file.
        std::filesystem::rename(path, rotatedByOther);
        installation.write("log/log.rot", "");
        log_mesg("f", 20, "k", 0, "in the other's file");
        if (readFile(path).find("in the other's file") == std::string::npos) std::exit(6);
        if (readFile(rotatedByOther).find("in the other's file") != std::string::npos) std::exit(7);
        // The earlier message moved along with the file now called other-olg; olg.rot still comes
        // from the first rotation, which took place before that message was written.
        if (readFile(old).find("after rotation") != std::string::npos) std::exit(8);
    });
}

// The log directory is shared: a link or special file that another user put at the log
// path must not make this process write elsewhere.
TEST_F(LogTest, OnlyARegularFileWithOneNameIsOpenedAsTheLog) {
    std::string victim = installation.file("private.txt");
    std::string path = logDirectory + "/log.links";
    struct Case {
        const char *name;
        std::function<void()> plant;
    } const cases[] = {
        {"link to a file", [&] { EXPECT_EQ(symlink(victim.c_str(), path.c_str()), 0); }},
        {"dangling link", [&] { EXPECT_EQ(symlink((victim + ".new").c_str(), path.c_str()), 0); }},
        {"second name of a file", [&] { EXPECT_EQ(link(victim.c_str(), path.c_str()), 0); }},
        {"fifo", [&] { EXPECT_EQ(mkfifo(path.c_str(), 0666), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts afresh: the content is restored, and what the case before planted at
        // the log path, or created through the dangling link, is removed.
        installation.write("private.txt", "mine\n");
        std::filesystem::remove(path);
        std::filesystem::remove(victim + ".new");
        c.plant();
        inChild([] {
            openLog("links", LOG_DEST_FILE);
            log_open_file();  // again, now that the defaults name the file
            // With nothing acceptable at the log path no file is open, so the file bit must be
            // missing from the answer.
            if ((log_set_dest(LOG_DEST_FILE) & LOG_DEST_FILE) != 0) std::exit(2);
            log_mesg("f", 1, "k", 0, "not for the victim");
        });
        EXPECT_EQ(readFile(victim), "mine\n");
        // Matters for the dangling link: creating a file through it would make the target appear.
        EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
    }
}

// Links planted in the shared directory are not followed by a rotation: one at the rotation
// path is replaced by the moved log, one at the log path is not opened when the process
// moves on after another process's rotation.
TEST_F(LogTest, RotationFollowsNoLink) {
    std::string victim = installation.file("private.txt");
    installation.write("private.txt", "mine\n");
    std::string path = logDirectory + "/log.rotlink";
    std::string rotated = logDirectory + "/olg.rotlink";
    ASSERT_EQ(symlink(victim.c_str(), rotated.c_str()), 0);
    inChild([&] {
        openLog("rotlink", LOG_DEST_FILE);
        al_log_size = 1;  // kilobytes
        auto fillToTheSize = [&] { fillToOneKilobyte(path); };
        fillToTheSize();
        log_mesg("f", 2, "k", 0, "after rotation");
        // A rename onto a link replaces the link itself and leaves its target alone, so
        // olg.rotlink must now be a plain file.
        if (std::filesystem::is_symlink(rotated)) std::exit(2);

        fillToTheSize();
        std::filesystem::rename(path, logDirectory + "/moved");
        if (symlink(victim.c_str(), path.c_str()) != 0) std::exit(3);
        log_mesg("f", 3, "k", 0, "not for the victim");
        // The link at the log path is refused, so the message stays with the file that is still
        // open, now called moved.
        if (readFile(logDirectory + "/moved").find("not for the victim") == std::string::npos) std::exit(4);
    });
    EXPECT_EQ(readFile(victim), "mine\n");
    // The planted link is neither opened nor moved away by a rotation.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST_F(LogTest, BusyLockIsWaitedForFiveTimesThenIgnored) {
    std::string path = logDirectory + "/log.lock";
    installation.write("log/log.lock", "");
    // The holder writes one byte once it has asked for the lock, so the clock below does not start
    // before that.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Record locks belong to a process and do not conflict within it, so the lock must be held by
    // a process other than the one that logs.
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(path.c_str(), O_RDWR);
        struct flock lock {};
        // The length stays 0, which makes the lock reach from the start to the end of the file
        // however far it grows.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_SETLK, &lock);
        ssize_t ignored = write(ready[1], "x", 1);
        (void)ignored;
        // Longer than the log is expected to wait, so the message gets written because the log
        // gives up and not because the lock is released.
        sleep(8);
        // Leaves at once, without running the exit handlers and the rest of the test program
        // copied by the fork.
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    auto start = std::chrono::steady_clock::now();
    inChild([] {
        openLog("lock", LOG_DEST_FILE);
        log_mesg("f", 1, "k", 0, "written without the lock");
    });
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // A lower bound only: it shows that the log did wait before writing, and leaves room for
    // timing differences.
    EXPECT_GE(waited, 3.5);
    EXPECT_NE(readFile(path).find("written without the lock"), std::string::npos);
}

TEST_F(LogTest, UnboundConverterCopiesUxsBytesAndKeepsPercentInside) {
    std::string path = logDirectory + "/log.uxs";
    inChild([] {
        openLog("uxs", LOG_DEST_FILE);
        // The literal is split after \x9B because the A would otherwise count as a further hex
        // digit. Behind that byte the doubled percent is no format escape and stays A%%B, while
        // the %s later in the text still takes its argument.
        log_mesg("f", 1, "k", 0,
                 "\x9B"
                 "A%%B and %s",
                 "arg");
    });
    EXPECT_NE(readFile(path).find("Log_mesg: \x9B"
                                  "A%%B and arg"),
              std::string::npos);
}

}  // namespace
