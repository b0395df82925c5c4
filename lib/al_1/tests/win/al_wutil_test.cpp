// The Windows root, the registry tree of the installations and environment blocks. Each
// test uses a root name of its own process, so tests running side by side never meet.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "al_1/al_wutil.h"
#include "al_1/mal.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"

namespace {

// Checks the Windows helpers for the registry, environment blocks and the installation root.
// Registry tests write below a root key named after the process id, straight into one hive, then
// read through the helpers, and teardown removes that key from both hives. The root's name and
// directory are fixed at first use in a process, so the tests that depend on them run in child
// processes or skip. Environment blocks are built step by step and freed by the test with
// mal_free.
std::string ownRoot() { return "ZamoTest" + std::to_string(GetCurrentProcessId()); }

// Writes a value straight into one hive, below SOFTWARE\Kelo\<root>\<subkey>.
void putValue(HKEY hive, const std::string &subkey, const char *name, DWORD type, const void *data, DWORD size) {
    HKEY key;
    std::string path = "SOFTWARE\\Kelo\\" + ownRoot() + (subkey.empty() ? "" : "\\" + subkey);
    ASSERT_EQ(RegCreateKeyExA(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void putString(HKEY hive, const std::string &subkey, const char *name, const std::string &text, DWORD type = REG_SZ) {
    // The stored size of a registry string includes its closing null.
    putValue(hive, subkey, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

class Registry : public ::testing::Test {
protected:
    // Runs after a failed assertion too. A hive without the key just gives an error, which is
    // ignored.
    void TearDown() override {
        std::string path = "SOFTWARE\\Kelo\\" + ownRoot();
        RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    }
    std::string get(const char *subkey, const char *name, int size = 256) {
        char buffer[512] = "?";
        // The marker keeps a missing value apart from an empty one.
        if (!al_reg_get_string(ownRoot().c_str(), subkey, name, buffer, size)) return "<none>";
        return buffer;
    }
};

TEST_F(Registry, StringsComeBackExpandedOrAsStored) {
    putString(HKEY_CURRENT_USER, "Environment", "expanded", "%SystemRoot%\\x", REG_EXPAND_SZ);
    putString(HKEY_CURRENT_USER, "Environment", "plain", "C:\\apps\\qve");
    DWORD seven = 7;
    putValue(HKEY_CURRENT_USER, "Environment", "number", REG_DWORD, &seven, sizeof seven);
    char windows[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("SystemRoot", windows, sizeof windows), 0u);
    struct Case {
        const char *name;
        std::string expected;
    } cases[] = {
        {"expanded", std::string(windows) + "\\x"}, {"plain", "C:\\apps\\qve"}, {"number", "7"}, {"missing", "<none>"}};
    for (const Case &c : cases) EXPECT_EQ(get("Environment", c.name), c.expected) << c.name;
    // Size 5 leaves room for four characters and the null.
    EXPECT_EQ(get("Environment", "plain", 5), "C:\\a");  // cut at size-1
    char one[1];
    EXPECT_FALSE(al_reg_get_string(ownRoot().c_str(), "Environment", "plain", one, 0));
}

TEST_F(Registry, TheUsersHiveComesFirst) {
    // Writing to the machine hive needs administrator rights; without them the assertion in
    // putValue fails.
    putString(HKEY_LOCAL_MACHINE, "", "both", "machine");
    putString(HKEY_LOCAL_MACHINE, "", "machine only", "machine");
    putString(HKEY_CURRENT_USER, "", "both", "user");
    EXPECT_EQ(get(nullptr, "both"), "user");
    EXPECT_EQ(get(nullptr, "machine only"), "machine");
}

TEST_F(Registry, WritesGoToTheUsersHive) {
    // Mind the argument order: the setters take the value's name first and the root third, while
    // al_reg_get_value takes the root first and the name last.
    ASSERT_TRUE(al_reg_set_dword("default", 3, ownRoot().c_str(), "ProcessAffinity"));
    DWORD mask = 0;
    EXPECT_TRUE(al_reg_get_value(ownRoot().c_str(), &mask, "ProcessAffinity", "default"));
    EXPECT_EQ(mask, 3u);
    HKEY key;
    std::string path = "SOFTWARE\\Kelo\\" + ownRoot() + "\\ProcessAffinity";
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // A null text deletes the value.
    ASSERT_TRUE(al_reg_set_string(nullptr, "default", ownRoot().c_str(), "ProcessAffinity"));
    EXPECT_FALSE(al_reg_get_value(ownRoot().c_str(), &mask, "ProcessAffinity", "default"));
}

TEST_F(Registry, APathValueKeepsTheProcessPathAfterIt) {
    // The merged values in the table end in, or expand to, this process path, so it is fixed
    // first.
    SetEnvironmentVariableA("PATH", "C:\\windows");
    struct Case {
        const char *stored;
        const char *merged;
    } cases[] = {{"C:\\bin", "C:\\bin;C:\\windows"},
                 {"C:\\bin;", "C:\\bin;C:\\windows"},
                 {"%path%;C:\\bin", "C:\\windows;C:\\bin"},  // mentions it in any case: nothing appended
                 {"%QVE%\\bin;%QVE_NAME%", nullptr}};
    for (const Case &c : cases) {
        putString(HKEY_LOCAL_MACHINE, "Environment", "Path", c.stored);
        char *block = al_env_block_build(ownRoot().c_str(), "C:\\q");
        ASSERT_NE(block, nullptr);
        // The last case contains the root name of this process and so cannot stand in the table as
        // a constant.
        std::string expected = c.merged != nullptr ? c.merged : "C:\\q\\bin;" + ownRoot() + ";C:\\windows";
        EXPECT_STREQ(al_env_block_get(block, "path"), expected.c_str()) << c.stored;
        EXPECT_STREQ(al_env_block_get(block, "QVE"), "C:\\q");
        mal_free(block);
    }
}

TEST_F(Registry, AMissingEnvironmentKeyGivesTwo) {
    char *block = nullptr;
    // The result 2 reports the missing key, but a block with the basic variables is still built
    // and must be freed.
    EXPECT_EQ(al_win_read_qve_environment(ownRoot().c_str(), "C:\\q", &block), 2);
    EXPECT_STREQ(al_env_block_get(block, "QVE_NAME"), ownRoot().c_str());
    mal_free(block);
}

TEST_F(Registry, RegistryVariablesAreReadOnlyWhenAskedFor) {
    putString(HKEY_CURRENT_USER, "", "QVE", "D:\\kelo");
    putString(HKEY_CURRENT_USER, "Environment", "QVE_TEST_DIR", "%QVE%\\data");
    SetEnvironmentVariableA("QVE_NAME", ownRoot().c_str());
    // SetEnvironmentVariableA does not change the C runtime's own copy of the environment;
    // _putenv_s does.
    _putenv_s("QVE_NAME", ownRoot().c_str());
    // An earlier test in this process may already have fixed the name, and then the registry
    // values above would not be found.
    if (std::string(al_win_get_qve_name()) != ownRoot()) GTEST_SKIP() << "root name fixed earlier";
    _putenv_s("QVE_TEST_DIR", "from the environment");
    EXPECT_STREQ(getvar("QVE_TEST_DIR"), "from the environment");
    int ask = 1;
    // %QVE% is replaced by the root's own QVE value, D:\kelo, before the text is returned.
    EXPECT_STREQ(GetVarFromReg("QVE_TEST_DIR", &ask), "D:\\kelo\\data");
}

// The root's name and directory are fixed once per process: each case runs in a child.
int rootInChild(const char *name, const char *directory, const char *want_name, const char *want_root) {
    // Both variables must be set before the first question for the name or root. The exit code
    // tells which check failed.
    _putenv_s("QVE_NAME", name);
    _putenv_s("QVE", directory);
    if (std::string(al_win_get_qve_name()) != want_name) return 1;
    if (std::string(get_qve()) != want_root) return 2;
    return 0;
}

TEST(WindowsRoot, NameAndDirectoryFromTheEnvironment) {
    // In this style the child starts the test program anew, so no root has been fixed in it yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty name gives the default, and the directory gets forward slashes and loses its last
    // one; a lone "/" in the next case is kept.
    EXPECT_EXIT(std::exit(rootInChild("", "C:\\apps\\qve\\", "Qve", "C:/apps/qve")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(rootInChild("Prod", "/", "Prod", "/")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(rootInChild("Prod", "", "Prod", "")), ::testing::ExitedWithCode(0), "");
}

TEST(WindowsRoot, ErrorTextsLoseTheirLineEnd) {
    std::string text = al_win_error_text(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    char directory[MAX_PATH], error[128] = "";
    ASSERT_TRUE(al_win_generic_kelo_dir(sizeof directory, directory, error, sizeof error));
    EXPECT_NE(std::string(directory).find("\\kelo"), std::string::npos);
    EXPECT_FALSE(al_win_generic_kelo_dir(8, directory, error, sizeof error));
    EXPECT_NE(std::string(error).find("GetSystemWindowsDirectory failed"), std::string::npos);
}

TEST(EnvironmentBlock, SetKeepsTheOrderAndReplacesByNameWithoutCase) {
    char *block = nullptr;
    // The block may move when it grows, so the returned pointer replaces the old one.
    for (const char *name : {"B", "D", "A", "C"}) block = al_env_block_set(name, block, name);
    block = al_env_block_set("new", block, "b");
    std::string all;
    // Entries follow one another, each ended by a null, and an empty entry ends the block.
    for (const char *p = block; *p != '\0'; p += strlen(p) + 1) all += std::string(p) + ";";
    // Replacing B under the name "b" keeps its place in the order but takes the new spelling.
    EXPECT_EQ(all, "A=A;b=new;C=C;D=D;");
    EXPECT_STREQ(al_env_block_get(block, "c"), "C");
    EXPECT_EQ(al_env_block_get(block, "E"), nullptr);
    mal_free(block);
}

TEST(EnvironmentBlock, ExpansionKeepsUnknownReferencesAndCutsWhatDoesNotFit) {
    char *block = al_env_block_set("value", nullptr, "known");
    char out[64];
    EXPECT_EQ(al_win_expand_vars("%qve_name%/%QVE%/%known%/%unknown%/100%", out, sizeof out, "Qve", "C:\\q", block), 0);
    EXPECT_STREQ(out, "Qve/C:\\q/value/%unknown%/100%");
    // The full result would be "valuevalue", 10 characters. Size 8 holds 7 of them and the null,
    // so the text is cut and the result is -1.
    EXPECT_EQ(al_win_expand_vars("%known%%known%", out, 8, "Qve", "C:\\q", block), -1);
    EXPECT_STREQ(out, "valueva");
    mal_free(block);
}

TEST(WindowsRoot, SlashesInPlace) {
    char path[] = "C:\\a\\b/c";
    EXPECT_STREQ(al_win_to_slashes(path), "C:/a/b/c");
    EXPECT_EQ(al_win_to_slashes(nullptr), nullptr);
}

TEST_F(Registry, MultiStringsRoundTripAndRefuseWhatDoesNotFit) {
    const char *words[] = {"one", "two", "three"};
    ASSERT_TRUE(al_reg_set_multi_string(ownRoot().c_str(), words, "Lists", "words", 3));
    char buffer[64];
    char *parts[4];
    // Goes in as the number of places in parts and comes out as the number of strings. A refusal
    // leaves it as it was.
    int count = 4;
    ASSERT_TRUE(al_reg_get_multi_string(ownRoot().c_str(), "Lists", "words", buffer, sizeof buffer, parts, &count));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(parts[2], "three");
    count = 2;
    EXPECT_FALSE(al_reg_get_multi_string(ownRoot().c_str(), "Lists", "words", buffer, sizeof buffer, parts, &count));
    EXPECT_EQ(count, 2);
    std::string big(1500, 'x');
    const char *large[] = {big.c_str(), big.c_str()};
    EXPECT_FALSE(al_reg_set_multi_string(ownRoot().c_str(), large, "Lists", "large", 2));
    // The refused write has stored nothing, not even a shortened list.
    EXPECT_FALSE(al_reg_get_multi_string(ownRoot().c_str(), "Lists", "large", buffer, sizeof buffer, parts, &count));
}

TEST_F(Registry, TreesAreCopiedAndDeletedDepthFirst) {
    putString(HKEY_CURRENT_USER, "From", "top", "1");
    // Creating the deep key also creates Inner, which holds no value of its own, so the copy has
    // to follow empty levels too.
    putString(HKEY_CURRENT_USER, "From\\Inner\\Deep", "deep", "2");
    std::string base = "SOFTWARE\\Kelo\\" + ownRoot();
    ASSERT_TRUE(
        al_reg_copy_tree(HKEY_CURRENT_USER, (base + "\\From").c_str(), HKEY_CURRENT_USER, (base + "\\To").c_str()));
    EXPECT_EQ(get("To", "top"), "1");
    EXPECT_EQ(get("To\\Inner\\Deep", "deep"), "2");
    ASSERT_TRUE(al_reg_delete_tree(HKEY_CURRENT_USER, (base + "\\From").c_str()));
    EXPECT_EQ(get("From\\Inner\\Deep", "deep"), "<none>");
    // An empty subkey is refused; otherwise it would mean the whole root.
    EXPECT_FALSE(al_reg_remove_root_key(ownRoot().c_str(), ""));
    EXPECT_TRUE(al_reg_remove_root_key(ownRoot().c_str(), "To"));
    EXPECT_EQ(get("To", "top"), "<none>");
}

TEST_F(Registry, WriteValueSetsDeletesAndRemovesTheLastKey) {
    std::string path = "SOFTWARE\\Kelo\\" + ownRoot() + "\\Written";
    DWORD five = 5;
    // The pointers choose the action: name and data write the value, a name without data deletes
    // it, and neither of them removes the key.
    ASSERT_TRUE(al_reg_write_value(path.c_str(), HKEY_CURRENT_USER, "n", &five, sizeof five, REG_DWORD));
    EXPECT_EQ(get("Written", "n"), "5");
    ASSERT_TRUE(al_reg_write_value(path.c_str(), HKEY_CURRENT_USER, "n", nullptr, 0, REG_DWORD));
    EXPECT_EQ(get("Written", "n"), "<none>");
    ASSERT_TRUE(al_reg_write_value(path.c_str(), HKEY_CURRENT_USER, nullptr, nullptr, 0, 0));
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
}

// Registry mode: the program lies in no bin folder, so the root is the Windows directory's
// kelo, and its name is the machine's root whose QVE value names that folder.
int registryRootInChild(const char *root) {
    al_win_set_module(nullptr);
    char expected[MAX_PATH];
    if (!al_win_generic_kelo_dir(sizeof expected, expected, nullptr, 0)) return 1;
    if (std::string(al_win_get_qve()) != expected) return 2;
    std::string path = "SOFTWARE\\Kelo\\" + std::string(root);
    // This changes expected in place, so the comparison with al_win_get_qve has to come before it.
    std::string value = al_win_to_slashes(expected);  // '/' and '\' alike
    if (!al_reg_write_value(path.c_str(), HKEY_LOCAL_MACHINE, "QVE", value.c_str(),
                            static_cast<unsigned long>(value.size() + 1), REG_SZ))
        return 3;
    // The outcome is kept first, so that the key is deleted before either exit code is returned.
    bool found = std::string(al_win_get_qve_name()) == root;
    al_reg_delete_tree(HKEY_LOCAL_MACHINE, path.c_str());  // the child's own root; no teardown runs here
    return found ? 0 : 4;
}

TEST_F(Registry, RegistryModeFindsTheRootByItsDirectory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The argument is evaluated in the child, so the key carries the child's process id and the
    // parent's teardown would not find it.
    EXPECT_EXIT(std::exit(registryRootInChild(ownRoot().c_str())), ::testing::ExitedWithCode(0), "");
    // Starts as "x" to show that a failed search empties the name.
    char name[256] = "x";
    EXPECT_EQ(al_win_find_qve_name("C:\\no\\such\\root", name), nullptr);
    EXPECT_STREQ(name, "");
}

TEST(WindowsRoot, QuotingAndSeparators) {
    char out[16];
    // Three characters, two quotes and the null need 6 bytes; 5 are refused. Text that is already
    // quoted is copied as it is, so "q" with its quotes fits in 4.
    EXPECT_TRUE(al_win_quote(out, "a b", 6));
    EXPECT_STREQ(out, "\"a b\"");
    EXPECT_FALSE(al_win_quote(out, "a b", 5));
    EXPECT_TRUE(al_win_quote(out, "\"q\"", 4));
    EXPECT_STREQ(out, "\"q\"");
    char path[] = "C:/a/b";
    EXPECT_STREQ(al_win_to_backslashes(path), "C:\\a\\b");
    // The line above changed path in place, so there are backslashes to replace here.
    EXPECT_STREQ(al_win_replace_char(path, '\\', '|'), "C:|a|b");
}

TEST(WindowsRoot, ARemoteHostThatCannotBeReachedIsReported) {
    char buffer[MAX_PATH], error[256] = "";
    // The .invalid domain is reserved and does not resolve, so the connection fails on any
    // network.
    EXPECT_FALSE(
        GetGenericKeloDirectoryOnRemoteHost(error, "no-such-host.invalid", buffer, sizeof buffer, sizeof error));
    // Searching backwards from position 0 tests the start of the text; the error detail after it
    // is not compared.
    EXPECT_EQ(
        std::string(error).rfind("GetGenericKeloDirectoryOnRemoteHost: RegConnectRegistry ('no-such-host.invalid')", 0),
        0u)
        << error;
}

}  // namespace
