// Reading service responses into records (over file: URLs), the trace handler's lines and
// masking, and the memory kinds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "privcurl/privcurl_internal.h"

namespace {

// Checks how answers become records and what the trace handler lets through. readAnswer puts a
// body into a temporary file, fetches it through a file: URL with the response handling attached
// to the handle, and copies the record into a Read before the handle goes. The trace tests call
// ZamoCurlDebugFunctionHandler directly and gather its lines in gLines; tracedSplits repeats this
// for each cut of a block, and reported takes the labels off again. The handler's state and sPGT
// are shared between calls, so each trace test sets its own grant and tracedSplits resets the
// state for each cut.
struct Read {
    // These defaults survive when no record came back, as for the body that is not XML; "<null>"
    // also stands for a record whose field is a null pointer.
    int type = -1;
    std::string value = "<null>", detail = "<null>";
};

Read readAnswer(const std::string &body) {
    // mkstemp replaces the six X characters in place, so this has to be a writable array.
    char path[] = "/tmp/casanswerXXXXXX";
    int fd = mkstemp(path);
    EXPECT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    close(fd);
    // The context is created on this id and the handle refers to the context, so the release below
    // runs in the opposite order: handle, context, id.
    MalId id = mal_reserve_id(0, 1024, MalIdColorCallback, "testxml");
    XmlContext *context = xmlCreateContext(id);
    CURL *handle = privcurl_easy_init(8);
    privcurl_easy_getinfo_private_xmlparameters(handle)->context = context;
    privcurl_easy_getinfo_private_xmlparameters(handle)->whitespace_mode = 2;
    commcurl_easy_setopt_constcharptr(handle, CURLOPT_URL, (std::string("file://") + path).c_str());
    EXPECT_EQ(privcurl_easy_setopt_private_postperformfunction_cas_serviceresponse(handle), CURLE_OK);
    // The transfer has to succeed even for a body that is not XML; that case shows only in the
    // missing record.
    EXPECT_EQ(commcurl_easy_perform(handle), CURLE_OK);
    Read r;
    if (CasServiceResponse *response = *privcurl_easy_getinfo_private_cas_serviceresponse(handle)) {
        r.type = response->type;
        if (response->value != nullptr) r.value = response->value;
        if (response->detail != nullptr) r.detail = response->detail;
    }
    EXPECT_EQ(privcurl_easy_getinfo_private_xmlparameters(handle)->root, nullptr) << "the tree is deleted";
    privcurl_easy_cleanup(handle);
    xmlDeleteContext(context);
    mal_free_id(id);
    std::remove(path);
    return r;
}

// Type 1 is a login success with the user in value, 2 a failure with its code in value and its
// message in detail, 3 a proxy success with the ticket in detail. Type 0 is XML that fits none of
// these, such as a root without the cas prefix. White space is trimmed and collapsed: " some  one
// " gives "some one".
TEST(ServiceResponse, RecordsOfEachAnswer) {
    const std::string open = "<cas:serviceResponse xmlns:cas='x'>", close = "</cas:serviceResponse>";
    struct {
        std::string body;
        int type;
        const char *value, *detail;
    } cases[] = {
        {open + "<cas:authenticationSuccess><cas:user> some  one </cas:user></cas:authenticationSuccess>" + close, 1,
         "some one", "<null>"},
        {open + "<cas:authenticationFailure code='INVALID'>bad  ticket</cas:authenticationFailure>" + close, 2,
         "INVALID", "bad ticket"},
        {open + "<cas:proxyFailure>no code</cas:proxyFailure>" + close, 2, "<null>", "no code"},
        {open + " text <cas:proxySuccess><cas:proxyTicket>PT-9</cas:proxyTicket></cas:proxySuccess>" + close, 3,
         "<null>", "PT-9"},
        {open + "<cas:proxySuccess><cas:other>x</cas:other></cas:proxySuccess>" + close, 3, "<null>", "<null>"},
        {open + "<cas:somethingElse/>" + close, 0, "<null>", "<null>"},
        {"<serviceResponse><cas:proxySuccess/></serviceResponse>", 0, "<null>", "<null>"},
        {"not xml", -1, "<null>", "<null>"},
    };
    for (const auto &c : cases) {
        Read r = readAnswer(c.body);
        EXPECT_EQ(r.type, c.type) << c.body;
        EXPECT_EQ(r.value, c.value) << c.body;
        EXPECT_EQ(r.detail, c.detail) << c.body;
    }
}

std::vector<std::string> gLines;
void collect(const char *line) { gLines.push_back(line); }

TEST(CurlTrace, LinesLabelsAndMasking) {
    privcurl_set_trace_sink(collect);
    sPGT = "PGT-top-secret";
    gLines.clear();
    std::string sent = "GET /cas/proxy?pgt=PGT-top-secret&targetService=erp%3A HTTP/1.1\r\nHost: h\r\n";
    ZamoCurlDebugFunctionHandler(nullptr, CURLINFO_HEADER_OUT, sent.data(), sent.size(), nullptr);
    // The ticket runs over a line end, so both pieces have to be masked while the closing tag and
    // the tail stay readable.
    std::string received = "<cas:proxyTicket>PT-1\nstill secret</cas:proxyTicket> tail";
    ZamoCurlDebugFunctionHandler(nullptr, CURLINFO_DATA_IN, received.data(), received.size(), nullptr);
    // TLS data yields no line at all, which is why the expected list has no entry for this call.
    std::string tls = "PGT-top-secret";
    ZamoCurlDebugFunctionHandler(nullptr, CURLINFO_SSL_DATA_IN, tls.data(), tls.size(), nullptr);
    std::string text = "a failure naming PGT-top-secret";
    ZamoCurlDebugFunctionHandler(nullptr, CURLINFO_TEXT, text.data(), text.size(), nullptr);
    std::vector<std::string> expected = {
        "Curl: > GET /cas/proxy?pgt=********&targetService=erp%3A HTTP/1.1\r\n",
        "Curl: > Host: h\r\n",
        "Curl: { <cas:proxyTicket>********\n",
        "Curl: { ********</cas:proxyTicket> tail\n",
        "Curl: * a failure naming ********\n",
    };
    EXPECT_EQ(gLines, expected);
    privcurl_set_trace_sink(nullptr);
}

// What the trace shows of blocks of one kind, each block cut in two at every position.
std::vector<std::string> tracedSplits(curl_infotype kind, const std::string &blocks) {
    std::vector<std::string> shown;
    privcurl_set_trace_sink(collect);
    // Both ends are included, so an empty first or second block is tried as well. A block of n
    // characters gives n + 1 results, and a result's index is its cut.
    for (std::size_t cut = 0; cut <= blocks.size(); ++cut) {
        privcurl_reset_trace_state();
        gLines.clear();
        std::string first = blocks.substr(0, cut), second = blocks.substr(cut);
        ZamoCurlDebugFunctionHandler(nullptr, kind, first.data(), first.size(), nullptr);
        ZamoCurlDebugFunctionHandler(nullptr, kind, second.data(), second.size(), nullptr);
        // The lines are joined only after the trace has been ended, so that whatever the handler
        // still puts out at that point counts too.
        privcurl_end_trace();
        std::string all;
        for (const std::string &line : gLines) all += line;
        shown.push_back(all);
    }
    privcurl_set_trace_sink(nullptr);
    return shown;
}

// What the trace lines show of the reported text: only their labels and the line ends the
// pieces lacked are added, so they are taken off (the texts here hold no line end).
std::string reported(const std::string &lines) {
    std::string text;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        // A label has 8 characters, "Curl: " plus the kind sign and a blank, so "Curl: { abc" adds
        // "abc". Each line has to end in a newline, because the next one is taken to start right
        // after it.
        text += lines.substr(at + 8, end - at - 8);
        at = end + 1;
    }
    return text;
}

// The ticket's characters occur nowhere else in the blocks.
constexpr const char *kSplitTicket = "9Z8W7Q4";
bool showsPartOfTicket(const std::string &text) { return text.find_first_of(kSplitTicket) != std::string::npos; }

TEST(CurlTrace, TicketsSplitBetweenBlocksStayMasked) {
    // This grant does not occur in the blocks, so the masking has to come from the element or
    // parameter around the ticket and not from a comparison with sPGT.
    sPGT = "PGT-never-seen-here";
    const std::string answer =
        std::string("<cas:proxySuccess><cas:proxyTicket>") + kSplitTicket + "</cas:proxyTicket></cas:proxySuccess> end";
    const std::string request = std::string("GET /cas/proxy?pgt=") + kSplitTicket + "&targetService=erp HTTP/1.1";
    struct Case {
        curl_infotype kind;
        std::string block;
        const char *kept;  // what stays readable behind the ticket
    } cases[] = {
        {CURLINFO_DATA_IN, answer, "</cas:proxyTicket></cas:proxySuccess> end"},
        {CURLINFO_HEADER_OUT, request, "&targetService=erp HTTP/1.1"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> shown = tracedSplits(c.kind, c.block);
        for (std::size_t cut = 0; cut < shown.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            EXPECT_FALSE(showsPartOfTicket(shown[cut])) << shown[cut];
            EXPECT_NE(shown[cut].find("********"), std::string::npos) << shown[cut];
            // A cut inside the kept text puts a line end and a label into it, so it can be found
            // only once these are taken off.
            std::string text = reported(shown[cut]);
            EXPECT_NE(text.find(c.kept), std::string::npos) << text;
        }
    }
}

TEST(CurlTrace, AProxyGrantingTicketSplitBetweenBlocksStaysMasked) {
    // The + and / change when escaped, so the answer holds the grant in its plain form and the
    // request in its encoded one; both have to be masked.
    sPGT = "PGT-77-aZ9+qX/w";
    const std::string answer = "<cas:proxyFailure code=\"INVALID_TICKET\">Ticket PGT-77-aZ9+qX/w not recognized";
    char *text = commcurl_escape_encode(sPGT.c_str(), static_cast<long>(sPGT.size()));
    const std::string encoded = text;
    commcurl_free(text);
    ASSERT_NE(encoded, sPGT) << "the request holds the ticket's encoded form";
    // The parameter is x and not pgt, so its name gives no hint that a ticket follows.
    const std::string request = "GET /cas/proxyValidate?x=" + encoded + "&y=1 HTTP/1.1";
    struct Case {
        curl_infotype kind;
        std::string block, shown;  // what the trace shows of it, labels and added line ends left out
    } cases[] = {
        {CURLINFO_DATA_IN, answer, "<cas:proxyFailure code=\"INVALID_TICKET\">Ticket ******** not recognized"},
        {CURLINFO_HEADER_OUT, request, "GET /cas/proxyValidate?x=********&y=1 HTTP/1.1"},
        {CURLINFO_DATA_IN, answer.substr(0, answer.find(" not")),
         "<cas:proxyFailure code=\"INVALID_TICKET\">Ticket ********"},
    };
    // Equality is required at each cut, so a grant cut in two must give one mask and not one for
    // each half. The last case ends right at the grant, with no text after it to close the match.
    for (const Case &c : cases) {
        std::vector<std::string> shown = tracedSplits(c.kind, c.block);
        for (std::size_t cut = 0; cut < shown.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            EXPECT_EQ(reported(shown[cut]), c.shown) << shown[cut];
        }
    }
}

TEST(CurlMemory, KindNames) {
    EXPECT_STREQ(privcurl_mal_color_strings_callback(8), "privcurl cas serviceresponse");
    EXPECT_STREQ(privcurl_mal_color_strings_callback(4), "commcurl writebuffer");
    // A kind without a name gives a fixed text, not a null pointer.
    EXPECT_STREQ(privcurl_mal_color_strings_callback(9), "undefined");
    EXPECT_STREQ(MalIdColorCallback(3), "general");
}

}  // namespace
