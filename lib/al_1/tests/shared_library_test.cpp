// Loading libraries by logical name from fixture installations, and their symbols.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "al_1/process_identity.h"
#include "al_1/shared_library.h"
#include "config_fixture.h"

namespace {

// A small fixture library is copied into temporary directories and loaded by logical name
// ("slifix" for libslifix.so), by path or through an environment variable. Tests of the search
// order use names that are not found and read the searched path from the trace on stderr. The path
// is built from the program's directory, the installation, LD_LIBRARY_PATH and directories added
// by calls, so these are set before the library is opened. Symbols come back untyped and are cast
// to the function types here before they are called.
typedef int (*AnswerFn)(void);
typedef const char *(*VersionFn)(int);

}  // namespace

class SharedLibrary : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        root_ = use_installation();
        // Opening a library puts the library directory into this variable, so a value left from
        // the environment or an earlier test would show up in the expected paths.
        unsetenv("LD_LIBRARY_PATH");
    }
    // Copies the fixture library into a directory of the temporary tree, readable only.
    std::string install_library(const std::string &relative, const std::string &file = "libslifix.so") {
        std::filesystem::create_directories(dir_.file(relative));
        std::string target = dir_.file(relative + "/" + file);
        // Without this option copy_file throws when the target is already there.
        std::filesystem::copy_file(SLI_FIXTURE_LIBRARY, target, std::filesystem::copy_options::overwrite_existing);
        // There is no execute bit: read permission has to be enough for loading.
        chmod(target.c_str(), 0644);
        return target;
    }
    // Turns on just the file-name trace for a single sli_open and returns what was logged.
    // DEBUG_LEVEL is set to 0 afterwards, not to its earlier value. The handle may be null, which
    // sli_close accepts.
    std::string traced_search(const char *name) {
        DEBUG_LEVEL = FILE_TRACE_NAMES;
        testing::internal::CaptureStderr();
        void *handle = sli_open(name, nullptr);
        std::string trace = testing::internal::GetCapturedStderr();
        DEBUG_LEVEL = 0;
        sli_close(handle);
        return trace;
    }
    // The installation is the directory "inst" of the temporary tree, so a file put into
    // inst/shlib is found under root_ + "/shlib".
    std::string root_;
};

TEST_F(SharedLibrary, LoadsAReadableLibraryFromTheInstallationByLogicalName) {
    install_library("inst/shlib");
    void *handle = sli_open("slifix", nullptr);
    ASSERT_NE(handle, nullptr);
    auto answer = reinterpret_cast<AnswerFn>(sli_fun_sym(handle, "sli_fixture_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // The file name selects the version function: the fixture's own name leads to the one
    // answering "own", another name still gets a function, the one answering "generic".
    auto version = reinterpret_cast<VersionFn>(sli_get_version_fun_sym(handle, "libslifix.so"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(0), "own");
    auto generic = reinterpret_cast<VersionFn>(sli_get_version_fun_sym(handle, "libother.so"));
    ASSERT_NE(generic, nullptr);
    EXPECT_STREQ(generic(0), "generic");
    EXPECT_EQ(sli_close(handle), 0);
    EXPECT_EQ(sli_close(nullptr), 0);
}

TEST_F(SharedLibrary, MissingSymbolIsLogged) {
    install_library("inst/shlib");
    void *handle = sli_open("slifix", nullptr);
    ASSERT_NE(handle, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sli_fun_sym(handle, "no_such_function"), nullptr);
    // A null symbol name is not an error for the caller to avoid; it gives null and is logged as
    // 'NULL'.
    EXPECT_EQ(sli_sym(handle, nullptr), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Load of function symbol failed 'no_such_function';"), std::string::npos);
    EXPECT_NE(log.find("Load of symbol failed 'NULL';"), std::string::npos);
    sli_close(handle);
}

TEST_F(SharedLibrary, SearchOrderOfTheStandardPath) {
    // The program file can be empty, since just its location matters for the search.
    dir_.write("prog/bin/zamo", "");
    set_program_fullpath(dir_.file("prog/bin/zamo").c_str());
    setenv("LD_LIBRARY_PATH", "/ld1:/ld2", 1);
    sli_addlibpath("/added");
    std::string trace = traced_search("UxsConvert");
    // The order is the shlib directory beside the program's bin, the installation's shlib, the
    // LD_LIBRARY_PATH entries and last the added directories. The "/../" stays in the text as it
    // is.
    std::string expected = dir_.file("prog/bin") + "/../shlib:" + root_ + "/shlib:/ld1:/ld2:/added";
    EXPECT_NE(trace.find("SearchAndLoad(libUxsConvert.so), searching with path '" + expected + "'"), std::string::npos)
        << trace;
    // Since no libUxsConvert.so is found, the search goes on to the archive name, and the trace
    // holds both.
    EXPECT_NE(trace.find("SearchAndLoad(libUxsConvert.a), searching with path '"), std::string::npos) << trace;
    // The library directory was put in front for the processes this one starts.
    EXPECT_EQ(std::string(getenv("LD_LIBRARY_PATH")), root_ + "/shlib:/ld1:/ld2");
}

TEST_F(SharedLibrary, LibraryDirectoryStandsOnceWhenAlreadyInFront) {
    std::string ld = root_ + "/shlib:/ld";
    setenv("LD_LIBRARY_PATH", ld.c_str(), 1);
    // This directory comes before the whole rest of the path, including the installation's own.
    sli_1st_libpath("/first");
    std::string trace = traced_search("x");
    EXPECT_NE(trace.find("searching with path '/first:" + ld + "'"), std::string::npos) << trace;
}

TEST_F(SharedLibrary, ConfiguredLibraryDirectories) {
    struct Case {
        const char *lib_path, *shlib, *expected;
    };
    // QVE_SHLIB goes in front of QVE_LIB_PATH, equal values are taken once and an empty one is
    // left out. The first row therefore searches "/b:/a:/ld".
    const Case cases[] = {{"/a", "/b", "/b:/a"}, {"/a", "/a", "/a"}, {"", "/b", "/b"}, {"/a", "", "/a"}};
    for (const Case &c : cases) {
        setenv("QVE_LIB_PATH", c.lib_path, 1);
        setenv("QVE_SHLIB", c.shlib, 1);
        // Set anew in each round, because the search before it has put its own directories in
        // front.
        setenv("LD_LIBRARY_PATH", "/ld", 1);
        std::string trace = traced_search("x");
        EXPECT_NE(trace.find(std::string("searching with path '") + c.expected + ":/ld'"), std::string::npos)
            << c.lib_path << " " << c.shlib << "\n"
            << trace;
    }
}

TEST_F(SharedLibrary, WorkingDirectoryIsNotSearched) {
    install_library(".");  // the working directory of the test
    testing::internal::CaptureStderr();
    EXPECT_EQ(sli_open("slifix", nullptr), nullptr);
    // A file name without a slash is not looked up in the working directory either; only the "./"
    // form further down counts as a path.
    EXPECT_EQ(sli_load("libslifix.so", nullptr, SLI_TRY_NAME, 0), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    // The '-' stands where the name of a variable would be, as none was given.
    EXPECT_NE(log.find("Load of shared library failed 'slifix','-';"), std::string::npos);
    // A relative path is made absolute before it is loaded.
    void *handle = sli_load("./libslifix.so", nullptr, SLI_TRY_NAME, 0);
    EXPECT_NE(handle, nullptr);
    sli_close(handle);
}

TEST_F(SharedLibrary, VariableNamesTheLibrary) {
    std::string path = install_library("elsewhere", "renamed.so");
    // The path in the variable wins over the logical name, and the file needs neither the "lib"
    // prefix nor a known place.
    setenv("ZT_LIBRARY", path.c_str(), 1);
    void *handle = sli_open("does_not_matter", "ZT_LIBRARY");
    ASSERT_NE(handle, nullptr);
    sli_close(handle);
    install_library("inst/shlib", "libslifix.so");
    // The "!member" part does not keep libslifix.so from being found, as the last load of this
    // test shows.
    setenv("ZT_LIBRARY", "slifix!member", 1);
    handle = sli_load(nullptr, "ZT_LIBRARY", SLI_SEARCH, SLI_MODE_ENVIRONMENT);
    EXPECT_EQ(handle, nullptr);  // mode 1: only LD_LIBRARY_PATH and the added directories
    // The library has been in the installation all along; in this mode it is found only once its
    // directory is listed here.
    setenv("LD_LIBRARY_PATH", dir_.file("inst/shlib").c_str(), 1);
    testing::internal::CaptureStderr();
    handle = sli_load(nullptr, "ZT_LIBRARY", SLI_SEARCH, SLI_MODE_ENVIRONMENT);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(handle, nullptr);
    sli_close(handle);
}

TEST_F(SharedLibrary, FoundButBrokenLibraryIsLoggedAndNotRetried) {
    dir_.write("inst/shlib/libbroken.so", "not a library");
    // An archive of the same name lies beside the broken .so. Finding the .so ends the search even
    // though it does not load, so the log must not mention the archive.
    dir_.write("inst/shlib/libbroken.a", "!<arch>\n");
    dir_.write("inst/shlib/libarchive.a", "!<arch>\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sli_open("broken", nullptr), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Load of shared library failed '" + root_ + "/shlib/libbroken.so';"), std::string::npos) << log;
    EXPECT_EQ(log.find("libbroken.a"), std::string::npos);
    testing::internal::CaptureStderr();
    // With no .so of this name the search reaches the archive, and the failure is logged with the
    // archive's path.
    EXPECT_EQ(sli_open("archive", nullptr), nullptr);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Load of shared library failed '" + root_ + "/shlib/libarchive.a';"), std::string::npos) << log;
}

TEST_F(SharedLibrary, FifoInPlaceOfALibraryIsNotLoaded) {
    // dlopen would wait for a writer for good.
    std::filesystem::create_directories(dir_.file("inst/shlib"));
    // The pipe has the exact name the search looks for, so the file type check is what stops it.
    // If that check were lost, this test would hang rather than fail.
    ASSERT_EQ(mkfifo(dir_.file("inst/shlib/libslifix.so").c_str(), 0644), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sli_open("slifix", nullptr), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("'" + root_ + "/shlib/libslifix.so' is not a regular file; not loaded"), std::string::npos)
        << log;
}

TEST_F(SharedLibrary, QuietVariantsLogNothing) {
    install_library("inst/shlib");
    testing::internal::CaptureStderr();
    // These variants report a failure by null alone, so a caller has to check the result and gets
    // no reason from the log.
    EXPECT_EQ(sli_access("absent", nullptr), nullptr);
    void *handle = sli_access("slifix", nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(sli_trysym(handle, "absent_symbol"), nullptr);
    EXPECT_NE(sli_trysym(handle, "sli_fixture_answer"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    sli_close(handle);
}

TEST_F(SharedLibrary, NoNameIsAFailure) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(sli_open(nullptr, nullptr), nullptr);
    // An empty name fails just as a null one does.
    EXPECT_EQ(sli_open("", nullptr), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Load of shared library failed 'NULL','-';"), std::string::npos);
}

TEST(SharedLibraryNames, BareNamesOfLibraryFiles) {
    struct Case {
        const char *file, *bare;
    };
    // Directory, "lib" prefix and ending are dropped, and so is a version before the ending:
    // "drv6.2.so" becomes "drv". "libx.so.1" does not end in .so, so its dots turn into
    // underscores and give "x_so_1".
    const Case cases[] = {{"libUxsConvert.so", "UxsConvert"}, {"drv6.2.so", "drv"},    {"libx.so.1", "x_so_1"},
                          {"/opt/lib/libicuuc.so", "icuuc"},  {"libold6.1x.a", "old"}, {"plain", "plain"}};
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(sli_construct_lib_name(c.file, out, sizeof out), 0u);
        EXPECT_STREQ(out, c.bare) << c.file;
    }
    char small[8];
    strcpy(small, "keep");
    // The needed size is that of the whole input with its null, 7 + 1 = 8, although the bare name
    // "abcd" would fit into 7. The result is that size, and the buffer stays untouched.
    EXPECT_EQ(sli_construct_lib_name("libabcd", small, 7), 8u);
    EXPECT_STREQ(small, "keep");
}

TEST_F(SharedLibrary, EnvironmentAndAddedPaths) {
    // A null argument adds nothing, and null comes back while no directory has been added.
    EXPECT_EQ(sli_addlibpath(nullptr), nullptr);
    EXPECT_STREQ(sli_addlibpath("/a"), "/a");
    // Added directories go to the end, and one call may bring several separated by colons.
    EXPECT_STREQ(sli_addlibpath("/b:/c"), "/a:/b:/c");
    sli_addenvpath("/e");
    // The first entry must not leave a trailing colon, because the dynamic loader takes an empty
    // entry as the current directory.
    EXPECT_STREQ(getenv("LD_LIBRARY_PATH"), "/e");
    sli_addenvpath("/f");
    EXPECT_STREQ(getenv("LD_LIBRARY_PATH"), "/f:/e");
    EXPECT_STREQ(sli_1st_libpath("/one"), "/one");
    // Each call replaces the earlier value, and an empty string clears it; the result is then an
    // empty string, not null.
    EXPECT_EQ(sli_1st_libpath(""), std::string(""));
}
