// Explosion of file names into candidates: variables, alternatives, remote and kind names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/credential_mask.h"
#include "al_1/file_names.h"
#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "al_1/stream_seams.h"
#include "al_1/user_info.h"
#include "config_fixture.h"

namespace {

// Collects the whole explosion of one name. The zeroed context makes the first call start at the
// first alternative, and the same context is handed back each time so that the next call goes on
// from there. The loop ends at the first zero result, so a name without candidates gives an empty
// list.
std::vector<std::string> candidates(const std::string &name) {
    FnameExplodeContext context{};
    std::vector<std::string> all;
    char out[FNAME_MAX];
    while (_explode_fname("test", name.c_str(), out, 0, &context)) all.push_back(out);
    return all;
}

using Paths = std::vector<std::string>;

}  // namespace

// Gives each test a fresh installation and a known user. user_info is global and some tests change
// it (user name "jan", company 40), so it is reset in full here. The package "pk" is why the tests
// write lib/fd6.2.pk, and language '2' is the digit that turns up in form paths such as
// okqfrm2/ofrm0012.
class FileNames : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        root_ = use_installation();
        user_info = UserInfo{};
        strcpy(user_info.pacc, "pk");
        strcpy(user_info.user_name, "joe");
        user_info.language = '2';
    }
    std::string root_;
};

TEST_F(FileNames, VariablesAndAlternatives) {
    setenv("SUB", "s", 1);
    // A semicolon separates alternatives, and the blanks after the last one are dropped.
    EXPECT_EQ(candidates("${QVE}/lib/x;${QVE}/lib/y  "), (Paths{root_ + "/lib/x", root_ + "/lib/y"}));
    // "$$" becomes the process number, while a "$" that starts no variable stays as it is.
    EXPECT_EQ(candidates("/a/${SUB}/$$/b$"), (Paths{"/a/s/" + std::to_string(getpid()) + "/b$"}));
    // Behind "host!" the variable stays unexpanded, since its value belongs to the other host. In
    // the next case the colon ends that protection: the first part keeps ${QVE} and the second
    // gets the local root, all within one candidate.
    EXPECT_EQ(candidates("host!${QVE}/f"), (Paths{"host!${QVE}/f"}));
    EXPECT_EQ(candidates("h!${QVE}/a:${QVE}/b"), (Paths{"h!${QVE}/a:" + root_ + "/b"}));
    // An unknown variable drops its own alternative and the explosion goes on with "/z". An
    // unclosed "${" or a name made of options alone gives nothing, and empty or blank alternatives
    // are passed over.
    EXPECT_EQ(candidates("/x/${UNKNOWN_VARIABLE}/y;/z"), (Paths{"/z"}));
    EXPECT_EQ(candidates("/x/${SUB"), Paths{});
    EXPECT_EQ(candidates("{nolog}"), Paths{});
    EXPECT_EQ(candidates("/a;; ;/b"), (Paths{"/a", "/b"}));
}

TEST_F(FileNames, ExpandResults) {
    char out[FNAME_MAX];
    // Result 2 marks a name with ${DYN_PATH_ELEMS}, which can stand for several directories, so
    // the text is handed back unexpanded. Result 0 means an unknown variable and 1 a finished
    // expansion.
    EXPECT_EQ(expand_fname("${DYN_PATH_ELEMS}/x", out), 2);
    EXPECT_STREQ(out, "${DYN_PATH_ELEMS}/x");
    EXPECT_EQ(expand_fname("/a/${NOT_THERE}/b", out), 0);
    // With 2 as the last argument an unknown variable is replaced by nothing instead of failing,
    // which leaves the double slash in "/a//b".
    EXPECT_EQ(_expand_fname("/a/${NOT_THERE}/b", out, 2), 1);
    EXPECT_STREQ(out, "/a//b");
    EXPECT_EQ(expand_fname("${QVE_TMP}", out), 1);
    EXPECT_EQ(std::string(out), root_ + "/tmp");
}

TEST_F(FileNames, PackageDirectoriesPerInstallationUser) {
    // The braces limit a line to the users listed. For joe the first line does not count and the
    // second gives two directories. For jan the first line matches and ends the search, so /p/b
    // and /p/c are not added. The path is built from the name: the first six characters name the
    // directory, and the file is the first character plus all from the fourth on, so okqiex1287
    // becomes okqiex/oiex1287.
    dir_.write("inst/lib/fd6.2.pk", "# comment\n{jan,piet}okq:/p/a\nokq:/p/b:/p/c\n");
    EXPECT_EQ(candidates("F_OBJ:okqiex1287"), (Paths{"/p/b/okqiex/oiex1287", "/p/c/okqiex/oiex1287"}));
    strcpy(user_info.user_name, "jan");
    EXPECT_EQ(candidates("F_OBJ:okqiex1287"), (Paths{"/p/a/okqiex/oiex1287"}));
}

TEST_F(FileNames, KindPathForms) {
    // Two package files with different directories for okq, so that the {package=other} case can
    // show which one was read. The "*" line serves the F_KRDD names of unlisted packages, but the
    // F_OBJ names zzzobj and xyz1 do not fall back to it.
    dir_.write("inst/lib/fd6.2.pk", "okq,bkq:/d\n*:/star\n");
    dir_.write("inst/lib/fd6.2.other", "okq:/o\n");
    struct Case {
        const char *name;
        Paths paths;
    };
    // Object names starting with rkq are looked up as okq, and a trailing X goes into the
    // directory name too. Forms get the user's language '2' after both directory and file, but the
    // menu name ending in E uses that letter instead. F_BRDD and F_KRDD keep the full name as the
    // file name. An object without a matching line, or with a slash in its name, is returned as
    // its own single candidate.
    const Case cases[] = {
        {"F_OBJ:rkqiex1287X", {"/d/okqiexX/oiex1287X"}},
        {"F_OBJ:rkqiex1287X.dbg", {"/d/okqiexX/oiex1287X.dbg"}},
        {"F_FORM:okqfrm001", {"/d/okqfrm2/ofrm0012"}},
        {"F_MENU:okqmenu0000000001E", {"/d/okqmenE/omenu0000000001E"}},
        {"F_BRDD:okqbrd", {"/d/okqbrd/okqbrd"}},
        {"F_KRDD:okqbrd", {"/d/okqbrd/okqbrd"}},
        {"F_KRDD:dpxcus010", {"/star/dpxcus/dpxcus010"}},
        {"F_KRDD:dpxcus010.new", {"/star/dpxcus/dpxcus010.new"}},
        {"F_KRDD:dpx.pd", {"/star/dpx.pd/dpx.pd"}},
        {"F_SRC:okqsrc9", {"/d/okqsrc/osrc9"}},
        {"F_ADDF:bkqadd1", {"/d/bkqadd/badd1"}},
        {"F_OBJ:zzzobj", {"zzzobj"}},
        {"F_OBJ:okq/abs", {"okq/abs"}},
        {"F_OBJ:xyz1", {"xyz1"}},
        {"{package=other}F_OBJ:okqiex1", {"/o/okqiex/oiex1"}},
        {"F_OBJ:aaa;F_OBJ:okqiex1", {"aaa", "/d/okqiex/oiex1"}},
    };
    for (const Case &c : cases) EXPECT_EQ(candidates(c.name), c.paths) << c.name;
}

TEST_F(FileNames, BangInTheNamePartKeepsEveryCandidate) {
    // Two directories, so that a candidate lost on the way would show. A '!' behind the kind
    // prefix is part of the object name and not the end of a host name. With a real host in front
    // no directory is looked up: the name is passed on with the package written into it.
    dir_.write("inst/lib/fd6.2.pk", "okq:/p/b:/p/c\n");
    EXPECT_EQ(candidates("F_OBJ:okqiex!x"), (Paths{"/p/b/okqiex/oiex!x", "/p/c/okqiex/oiex!x"}));
    EXPECT_EQ(candidates("h!F_OBJ:okqiex!x"), (Paths{"h!{package=pk}F_OBJ:okqiex!x"}));  // for the remote side
}

TEST_F(FileNames, CompanyDirectoriesAndSkippedOnes) {
    // The '#' is replaced by the company number in three digits, so company 5 turns "#/x" into
    // "005/x". A directory that ends in __SKIPDIR__ is left out of the listing.
    dir_.write("inst/lib/fd6.2.pk", "okq:a:#/x:b__SKIPDIR__\n");
    FnameDefinitions *definitions = nullptr;
    ASSERT_EQ(load_filedev(&definitions, "pk"), 0);
    char out[FNAME_MAX];
    Paths listed;
    // The third argument is 0 for the first directory and 1 for each one after it.
    for (int next = 0; find_path("okqiex", out, next, definitions, 5, 0); next = 1) listed.push_back(out);
    EXPECT_EQ(listed, (Paths{"a", "005/x"}));
}

TEST_F(FileNames, AuditAndTableDefinitions) {
    // A line holds names, a company number and directories, and "*" matches any name or company.
    // Company 123 takes its own line, 7 falls to the "*" line of kqaud, and zzaud with company 12
    // must pass the "bad" line, whose company fits but whose name does not.
    dir_.write("inst/lib/auditdef6.2", "kqaud:123:/aud\nkqaud:*:/all\n*:*:/fallback\nbad:12:/never\n");
    dir_.write("inst/lib/isamdef6.2", "tdsls,ttdsl:*:/tab:/second\n");
    char out[FNAME_MAX];
    EXPECT_EQ(explode_aname("kqaud110", out, 123), 1);
    // For kqaud110 the directory is 'a' plus the first five characters, and the file is 'a' plus
    // the name from the third character, the company in three digits and ".inf".
    EXPECT_STREQ(out, "/aud/akqaud/aaud110123.inf");
    EXPECT_EQ(explode_aname("kqaud110", out, 7), 1);
    EXPECT_STREQ(out, "/all/akqaud/aaud110007.inf");
    EXPECT_EQ(explode_aname("zzaud", out, 12), 1);
    EXPECT_STREQ(out, "/fallback/azzaud/aaud012.inf");
    // Table names take the company from user_info instead of an argument, hence the 040 at the end
    // of both paths. The F_TABL name lacks the leading 't' and still lands in ttdsls. The second
    // directory on the line gives no candidate of its own.
    user_info.compnr = 40;
    EXPECT_EQ(explode_tname("ttdsls040", out), 1);
    EXPECT_STREQ(out, "/tab/ttdsls/tsls040040");
    EXPECT_EQ(candidates("F_TABL:tdsls001"), (Paths{"/tab/ttdsls/tsls001040"}));
}

TEST_F(FileNames, DynamicPathElements) {
    // Each colon-separated element of the variable gives one directory, with "/x" added to each.
    // The value is looked up again for every explosion, so a change shows at once. When it is
    // unset, that entry gives nothing and the list goes on with /b.
    dir_.write("inst/lib/fd6.2.pk", "okq:${DYN_PATH_ELEMS}/x:/b\n");
    setenv("DYN_PATH_ELEMS", "/p1:/p2", 1);
    EXPECT_EQ(candidates("F_SRC:okqsrc"), (Paths{"/p1/x/okqsrc/osrc", "/p2/x/okqsrc/osrc", "/b/okqsrc/osrc"}));
    setenv("DYN_PATH_ELEMS", "/p3", 1);
    EXPECT_EQ(candidates("F_SRC:okqsrc"), (Paths{"/p3/x/okqsrc/osrc", "/b/okqsrc/osrc"}));
    unsetenv("DYN_PATH_ELEMS");
    EXPECT_EQ(candidates("F_SRC:okqsrc"), (Paths{"/b/okqsrc/osrc"}));
}

TEST_F(FileNames, RemoteDirectoriesGiveNamesForTheRemoteSide) {
    // A directory ending in '!' names a host. Its candidate is the logical name with the package
    // added, so that the far side can look it up in its own definitions, and it keeps its place
    // before the local /near.
    dir_.write("inst/lib/fd6.2.pk", "okq:far!:/near\n");
    EXPECT_EQ(candidates("F_OBJ:okqiex1"), (Paths{"far!{package=pk}F_OBJ:okqiex1", "/near/okqiex/oiex1"}));
    // The form name sent to the other host is filled up with blanks to 15 characters, followed by
    // the language digit.
    EXPECT_EQ(candidates("F_FORM:okqfrm"), (Paths{"far!{package=pk}F_FORM:okqfrm         2", "/near/okqfrm2/ofrm2"}));
    // Without an auditdef file and without a company option, the remote audit name gives nothing.
    // With both, the candidate is built and the {cnum=4} option moves behind the host.
    EXPECT_EQ(candidates("other!F_AUD:kqaud1"), (Paths{}));
    dir_.write("inst/lib/auditdef6.2", "kqaud:*:/aud\n");
    EXPECT_EQ(candidates("{cnum=4}other!F_AUD:kqaud1"), (Paths{"other!{cnum=4}F_AUD:kqaud1"}));
}

TEST_F(FileNames, ExhaustedNamesAreReportedUnlessSilenced) {
    dir_.write("inst/lib/fd6.2.pk", "okq:/d\n");
    // Both options must keep the message out of stderr. The last part shows that the same name is
    // reported without them, with the label "test" that the helper passed in.
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(candidates("{nolog}F_FORM:zzz"), Paths{});
    EXPECT_EQ(candidates("{nofdlog}F_FORM:zzz"), Paths{});
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("No definition"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(candidates("F_FORM:zzz"), Paths{});
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("No definition in definition file for test(F_FORM:zzz, )"), std::string::npos) << log;
}

TEST_F(FileNames, MissingDefinitionsFileIsLogged) {
    // No fd file is written here, so the open fails with error 2 (ENOENT). Unlike an object that
    // has no line in an existing file, the name is then not tried by itself.
    testing::internal::CaptureStderr();
    EXPECT_EQ(candidates("F_OBJ:okqiex"), Paths{});
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Can not open 'lib/fd6.2.pk' error 2"), std::string::npos) << log;
}

TEST(CredentialMask, PasswordFieldsAreHidden) {
    std::string password(40, 'P');
    struct Case {
        std::string name, shown;
    };
    // A leading colon marks the form with user, password, group and host. The password becomes
    // eight stars whatever its length, even when it contains ':' itself, as in the second case, or
    // has no colon after it, as in the last. "host!/path:with:colons" has no leading colon and
    // stays unchanged.
    const Case cases[] = {
        {":joe:" + password + ":qve@m!/f", ":joe:********:qve@m!/f"},
        {":joe:" + std::string(20, 'x') + ":y" + std::string(12, 'z') + ":qve@m!/f", ":joe:********:qve@m!/f"},
        {":joe:short:qve@m!/f", ":joe:********:qve@m!/f"},
        {"/plain;{nolog}:u:" + password + ":q@h!p", "/plain;{nolog}:u:********:q@h!p"},
        {"host!/path:with:colons", "host!/path:with:colons"},
        // Enciphered passwords hold any printable character, ';' included.
        {":joe:" + std::string(10, 'x') + ";" + std::string(21, 'y') + ":qve@m!/f;a!/b", ":joe:********:qve@m!/f;a!/b"},
        {":joe:" + std::string(10, 'x') + ";" + std::string(10, 'y'), ":joe:********"},
    };
    for (const Case &c : cases) EXPECT_EQ(mask_credential_name(c.name), c.shown) << c.name;
}

TEST_F(FileNames, PasswordsNeverReachTheLog) {
    std::string name = ":joe:" + std::string(40, 'S') + ":qve@m!F_FORM:zzz";
    testing::internal::CaptureStderr();
    errno = EACCES;
    FnameExplodeContext context{};
    char out[FNAME_MAX];
    // Unknown variables before and behind the password make both alternatives fail to expand, the
    // moment at which a name could be quoted in a message. Four S in a row are enough to show even
    // a part of the password. The loop body is empty because just the log matters.
    std::string bad = "/x/${NOPE};" + name + "/${NOPE}";
    while (_explode_fname("test", bad.c_str(), out, 0, &context)) {
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("SSSS"), std::string::npos) << log;
}

TEST_F(FileNames, ObjectsAreFoundWhereTheyOpen) {
    // The object exists under the second directory alone, so the search has to go past p1. The
    // result is the path that could be opened, not the first candidate.
    dir_.write("inst/lib/fd6.2.pk", "okq:" + dir_.file("p1") + ":" + dir_.file("p2") + "\n");
    dir_.write("p2/okqiex/oiex1287", "object");
    char out[FNAME_MAX];
    EXPECT_EQ(al_full_object_name("okqiex1287", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), dir_.file("p2/okqiex/oiex1287"));
    EXPECT_EQ(al_object_avail("okqiex1287"), 1);
    // A buffer that is too small still gives 1, and the path is cut to four characters plus the
    // end byte. The expected text relies on the temporary directory lying under /tmp.
    char small[5];
    EXPECT_EQ(al_full_object_name("okqiex1287", small, sizeof small), 1);
    EXPECT_STREQ(small, "/tmp");
    testing::internal::CaptureStderr();
    EXPECT_EQ(al_full_object_name("okqiex9999", out, sizeof out), 0);
    testing::internal::GetCapturedStderr();
    // A failed search empties the buffer, so the path from the earlier call does not stay in it.
    EXPECT_STREQ(out, "");
}

TEST_F(FileNames, RemoteRootPasswordIsMaskedWhenDefinitionsAreMissing) {
    std::string remote = ":joe:" + std::string(40, 'S') + ":qve@far";
    set_qve_rem(remote.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(candidates("F_OBJ:okqiex"), Paths{});
    std::string log = testing::internal::GetCapturedStderr();
    // The remote root is global and has to be cleared before the next test. The log must name the
    // definitions file but hold no part of the password.
    set_qve_rem(nullptr);
    EXPECT_NE(log.find("Can not open 'lib/fd6.2.pk'"), std::string::npos) << log;
    EXPECT_EQ(log.find("SSSS"), std::string::npos);
}

TEST_F(FileNames, StreamsOpenLogicalNamesThroughTheExplosion) {
    dir_.write("inst/lib/fd6.2.pk", "okq:" + dir_.file("p1") + ":" + dir_.file("p2") + "\n");
    dir_.write("p2/okqiex/oiex1287", "object");
    // The stream layer tries the candidates in turn: p1 has no such file and p2 opens. The last
    // exploded name is then the path that was opened.
    Stream *stream = sopen("{nolog}F_OBJ:okqiex1287", "r");
    ASSERT_NE(stream, nullptr);
    sclose(stream);
    EXPECT_EQ(std::string(get_last_exploded_fname_ptr()), dir_.file("p2/okqiex/oiex1287"));
    // A zero result lets the visits go on, so all three candidates are counted: two from the
    // definition line and "/x". A name that gives no candidate returns -1.
    auto count = [](const char *, void *argument) {
        ++*static_cast<int *>(argument);
        return 0;
    };
    int visited = 0;
    EXPECT_EQ(stream_explode_each("test", "{nolog}F_OBJ:okqiex1287;/x", count, &visited), 0);
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(stream_explode_each("test", "{nolog}/a/${NO_SUCH_VARIABLE}", count, &visited), -1);
}

namespace {

// A file server stand-in: serves "host!${QVE}/path" from the local installation.
std::string g_served_root;
// The candidate must contain a '!', because the path is taken from the character after it.
// "${QVE}" is six characters long and is replaced by the served root. SF_REMOTE marks the stream
// as coming from another host, although the file is local.
Stream *serve_remote(const char *candidate, const char *, const char *mode, int buffer_size) {
    std::string path = strchr(candidate, '!') + 1;
    if (path.rfind("${QVE}", 0) == 0) path = g_served_root + path.substr(6);
    Stream *stream = sopen_ex(path.c_str(), mode, buffer_size);
    if (stream != nullptr) stream->flags |= SF_REMOTE;
    return stream;
}

}  // namespace

TEST_F(FileNames, DefinitionsFromTheRemoteRootLeaveNamesToTheRemoteSide) {
    g_served_root = root_;
    StreamRemoteOps ops{};
    ops.open = serve_remote;
    stream_remote_ops = &ops;
    dir_.write("inst/lib/fd6.2.pk", "okq:/never/read\n");
    dir_.write("inst/lib/auditdef6.2", "kqaud:*:/aud\n");
    set_qve_rem("far");
    set_ignore_local_qve_files_flag(1);
    testing::internal::CaptureStderr();
    Paths objects = candidates("F_OBJ:okqiex1");
    Paths forms = candidates("F_FORM:okqfrm");
    Paths audits = candidates("{nolog}F_AUD:kqaud1");
    testing::internal::GetCapturedStderr();
    // The flag, the remote root and the operations are global. They are put back before the
    // checks, and stream_remote_ops must not keep pointing at ops, which ends with this test.
    set_ignore_local_qve_files_flag(0);
    set_qve_rem(nullptr);
    stream_remote_ops = nullptr;
    EXPECT_EQ(objects, (Paths{"far!{package=pk}F_OBJ:okqiex1"}));
    EXPECT_EQ(forms, (Paths{"far!{package=pk}F_FORM:okqfrm         2"}));
    EXPECT_EQ(audits, Paths{});  // audit definitions are never taken from another host
}
