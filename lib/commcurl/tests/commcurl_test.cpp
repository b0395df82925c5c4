// The transfer wrapper: memory kinds, URL builders, encoding tables, the service name, and
// transfers with the body buffer and the post-perform chain (over file: URLs).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "commcurl/commcurl.h"

namespace {

// Exercises the wrapper's allocation, URL building, encoding and transfer functions through its
// public interface. The suite installs counting allocators before any test runs, and gKinds lets a
// test see whether a call took a block of a given kind. Helpers turn returned C strings into
// std::string and release them, so expectations compare plain values. The transfer tests add
// temporary files read through file: URLs and a two-step callback chain that reports through
// gChain.
std::map<int, int> gKinds;  // allocations by kind
void *countMalloc(int kind, std::size_t size) {
    ++gKinds[kind];
    return std::calloc(1, size == 0 ? 1 : size);
}
// Zero counts and sizes are raised to 1, so null from this allocator means failure.
void *countCalloc(int kind, std::size_t count, std::size_t size) {
    ++gKinds[kind];
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}
char *countStrdup(int kind, const char *text) {
    ++gKinds[kind];
    return strdup(text);
}
void *plainRealloc(void *block, std::size_t size) { return std::realloc(block, size == 0 ? 1 : size); }

class CommCurlTest : public ::testing::Test {
protected:
    // Installs the allocators before any handle exists. The derived transfer fixture inherits this
    // function, so it runs for that suite too.
    static void SetUpTestSuite() {
        ASSERT_EQ(commcurl_global_init_mem(CURL_GLOBAL_DEFAULT, countMalloc, std::free, plainRealloc, countStrdup,
                                           countCalloc),
                  CURLE_OK);
    }
    // Takes ownership of the text: it is copied and then released through the layer. Null becomes
    // "<null>", so a failed call shows up as a mismatch instead of a crash.
    static std::string Owned(char *text) {
        std::string s = text != nullptr ? text : "<null>";
        commcurl_free(text);
        return s;
    }
    // The list must hold an even number of items; the null key that ends it is added here.
    static std::string Url(const char *base, const char *path, std::initializer_list<const char *> pairs) {
        std::vector<const char *> list(pairs);
        list.push_back(nullptr);
        return Owned(commcurl_build_url_cas(base, path, list.data()));
    }
};

TEST_F(CommCurlTest, KindNames) {
    EXPECT_STREQ(commcurl_color_string(0), "curl internal malloc");
    // 7 is the last named kind, so 8 and -1 probe both sides of the range.
    EXPECT_STREQ(commcurl_color_string(7), "commcurl cas URL");
    EXPECT_STREQ(commcurl_color_string(8), "undefined");
    EXPECT_STREQ(commcurl_color_string(-1), "undefined");
}

TEST_F(CommCurlTest, UrlBuilderAddsOneSlashAndSkipsNullValues) {
    EXPECT_EQ(Url("https://cas/x", "proxy", {"pgt", "P", "targetService", "S"}),
              "https://cas/x/proxy?pgt=P&targetService=S");
    EXPECT_EQ(Url("https://cas/x/", "proxy", {"pgt", "P", "targetService", "S"}),
              "https://cas/x/proxy?pgt=P&targetService=S");
    EXPECT_EQ(Url("https://cas", "proxy", {"pgt", "P", "targetService", nullptr}), "https://cas/proxy?pgt=P");
    // The first pair is dropped, so '?' has to move on to the second one.
    EXPECT_EQ(Url("https://cas", "login", {"service", nullptr, "renew", "true"}), "https://cas/login?renew=true");
    EXPECT_EQ(Url("b", "p", {"k", "a&b c"}), "b/p?k=a&b c") << "the general builder encodes nothing";
}

TEST_F(CommCurlTest, LongUrlsGoToAnAllocatedBlockAtExactlyTheStackLimit) {
    CURL *handle = commcurl_easy_init(0);
    ASSERT_NE(handle, nullptr);
    // "http://h/" (9) + "proxy" (5) + "?pgt=" (5) + value + NUL
    std::string fits(1024 - 9 - 5 - 5 - 1, 'v'), over = fits + "v";
    // The counts are shared by the whole program, so only the difference from this value means
    // anything.
    int before = gKinds[COMMCURL_KIND_CAS_URL];
    EXPECT_EQ(commcurl_easy_setopt_url_cas_proxy(handle, "http://h", fits.c_str(), nullptr), CURLE_OK);
    // The value has 1004 characters, which makes 9 + 5 + 5 + 1004 + 1 = 1024 bytes: still the
    // stack array.
    EXPECT_EQ(gKinds[COMMCURL_KIND_CAS_URL], before);
    EXPECT_EQ(commcurl_easy_setopt_url_cas_proxy(handle, "http://h", over.c_str(), nullptr), CURLE_OK);
    // One more character makes 1025 bytes, and exactly one block is taken.
    EXPECT_EQ(gKinds[COMMCURL_KIND_CAS_URL], before + 1);
    commcurl_easy_cleanup(handle);
}

TEST_F(CommCurlTest, EncodingTables) {
    // The three encoders differ on the same input: this one lowers letters and keeps the slash,
    // the next escapes capitals and the slash, and the third keeps capitals and writes a space as
    // %20. A length of -1 reads up to the NUL.
    EXPECT_EQ(Owned(commcurl_cas_qve_encode("A b/D", -1)), "a+b/d");
    EXPECT_EQ(Owned(commcurl_sso_user_encode("A b/D", -1)), "%41+b%2F%44");
    EXPECT_EQ(Owned(commcurl_escape_encode("A b/D", -1)), "A%20b%2FD");
    for (auto encode : {commcurl_cas_qve_encode, commcurl_sso_user_encode, commcurl_escape_encode})
        EXPECT_EQ(Owned(encode("\xE9", -1)), "%E9");
    // An explicit length lets a NUL inside the data be encoded instead of ending it.
    EXPECT_EQ(Owned(commcurl_escape_encode("a\0b", 3)), "a%00b");
    // Each character becomes three, so 500 bytes in give 1500 out.
    std::string many(500, '&');
    std::string expected;
    for (int i = 0; i < 500; ++i) expected += "%26";
    EXPECT_EQ(Owned(commcurl_escape_encode(many.c_str(), -1)), expected) << "the result grows as needed";

    char table[COMMCURL_TABLE_SIZE];
    commcurl_escape_gettable(table);
    // An entry of a character and a space writes that character alone, while two hex digits are
    // written after a percent sign; hence "~%7A".
    commcurl_escape_settableentry(table, '&', "~ ");
    commcurl_escape_settableentry(table, 'x', "7A");
    EXPECT_EQ(Owned(commcurl_escape_encode_ext(table, "&x", -1)), "~%7A");
}

TEST_F(CommCurlTest, ServiceNames) {
    struct {
        // The cases cover lowering, a dropped trailing slash, backslashes turned into slashes, an
        // escaped colon, a root of only a slash, and a root without a leading slash.
        const char *host, *root, *name;
    } cases[] = {{"db1", "/usr/Data/", "erp://db1/usr/data"},
                 {"db1", "C:\\Apps\\Root", "erp://db1/c%3A/apps/root"},
                 {"db1", "/", "erp://db1"},
                 {"db1", "rel/dir", "erp://db1/rel/dir"}};
    for (const auto &c : cases) {
        char buffer[2048];
        commcurl_sso_construct_service_name(c.host, c.root, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name) << c.root;
    }
    char small[10];
    commcurl_sso_construct_service_name("db1", "/usr/data", small, sizeof small);
    EXPECT_STREQ(small, "erp://db1");
}

// What the callbacks record. next is a member because first returns its address, which must stay
// valid after first has returned.
struct Chain {
    int calls = 0;
    std::string body;
    CommCurlPostPerformFn next = nullptr;
};
Chain *gChain;
// Returning null ends the chain.
void *second(CURL *, CURLcode) {
    ++gChain->calls;
    return nullptr;
}
// Returns the address of a variable holding the next function, not the function pointer itself.
void *first(CURL *handle, CURLcode result) {
    ++gChain->calls;
    CommCurlWriteBuffer *buffer = commcurl_easy_getinfo_private_writedata(handle);
    // The buffer has no data pointer when nothing was received, so it is tested before the copy.
    if (result == CURLE_OK && buffer->data != nullptr) gChain->body.assign(buffer->data, buffer->length);
    gChain->next = second;
    return &gChain->next;
}

class CommCurlTransferTest : public CommCurlTest {
protected:
    std::string MakeFile(const std::string &content) {
        // mkstemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a literal.
        char path[] = "/tmp/commcurlXXXXXX";
        int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        files_.push_back(path);
        return std::string("file://") + path;
    }
    void TearDown() override {
        for (const auto &f : files_) std::remove(f.c_str());
    }
    std::vector<std::string> files_;
};

TEST_F(CommCurlTransferTest, BodyArrivesWholeInOrderAndTheChainRuns) {
    std::string content;
    // The letters repeat every 26 bytes, which does not divide 1024, so two neighbouring pieces in
    // the wrong order would change the text.
    for (int i = 0; i < 40000; ++i) content += static_cast<char>('a' + i % 26);
    std::string url = MakeFile(content);
    CURL *handle = commcurl_easy_init(16);
    ASSERT_NE(handle, nullptr);
    // A pattern in the private bytes, looked for again after the duplicate and the reset.
    std::memset(commcurl_easy_getinfo_private(handle), 0x5a, 16);
    commcurl_easy_setopt_constcharptr(handle, CURLOPT_URL, url.c_str());
    // Asks for small pieces, so the 40000 bytes have to be put together from many writes.
    commcurl_easy_setopt_long(handle, CURLOPT_BUFFERSIZE, 1024);
    commcurl_easy_setopt_writefunction_buffer(handle);
    commcurl_easy_setopt_private_postperformfunction(handle, first);
    Chain chain;
    // Has to be set before the transfer, because both callbacks write through it.
    gChain = &chain;
    EXPECT_EQ(commcurl_easy_perform(handle), CURLE_OK);
    EXPECT_EQ(chain.calls, 2);
    EXPECT_EQ(chain.body, content);

    CURL *copy = commcurl_easy_duphandle(handle);
    ASSERT_NE(copy, nullptr);
    // Byte 15 is the last of the 16 private bytes, so this also shows that the whole block was
    // copied.
    EXPECT_EQ(static_cast<unsigned char *>(commcurl_easy_getinfo_private(copy))[15], 0x5a);
    // The duplicate starts with an empty body buffer although the original still holds its body.
    EXPECT_EQ(commcurl_easy_getinfo_private_writedata(copy)->data, nullptr);
    EXPECT_EQ(commcurl_easy_getinfo_private_postperformfunction(copy), first);
    commcurl_easy_reset(copy);
    // A reset removes the callback but keeps the private bytes, as the next check shows.
    EXPECT_EQ(commcurl_easy_getinfo_private_postperformfunction(copy), nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(commcurl_easy_getinfo_private(copy))[0], 0x5a);
    commcurl_easy_cleanup(copy);
    commcurl_easy_cleanup(handle);
}

TEST_F(CommCurlTransferTest, OverlongBodyEndsTheTransfer) {
    // One byte over the limit is the shortest body that must be refused.
    std::string url = MakeFile(std::string(COMMCURL_MAX_BODY + 1, 'x'));
    CURL *handle = commcurl_easy_init(0);
    commcurl_easy_setopt_constcharptr(handle, CURLOPT_URL, url.c_str());
    commcurl_easy_setopt_writefunction_buffer(handle);
    EXPECT_EQ(commcurl_easy_perform(handle), CURLE_WRITE_ERROR);
    commcurl_easy_cleanup(handle);
}

}  // namespace
