// The XML library: reading a CAS service response and a wide document (beside expat alone,
// which builds nothing), writing it back, and a match expression over it.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>
#include <vector>

#include "xml/xml.h"

namespace {

// Times the library's reader, writer and matcher on a small fixed response and on a generated
// document whose row count sets its size. Trees are read through a Context, which holds a memory
// id and the XML context made from it, so a tree must not be used after its Context is gone. The
// text is built before timing starts, and rates are based on its size, which lets the reading rows
// be compared directly with those of expat.
const std::string kCasAnswer =
    "<cas:serviceResponse xmlns:cas=\"http://www.yale.edu/tp/cas\">\n  <cas:proxySuccess>\n"
    "    <cas:proxyTicket>PT-1856392-b98xZrQN4p90ASrw96c8</cas:proxyTicket>\n  </cas:proxySuccess>\n"
    "</cas:serviceResponse>\n";

// Row 10, for example, gets id 10, kind k3, the name "item & 10" and the value 30. The entity
// makes a reader decode text and not merely copy it, and kind repeats every seven rows, which the
// match benchmark uses.
std::string wideDocument(int rows) {
    std::string s = "<rows>";
    for (int i = 0; i < rows; ++i)
        s += "<row id=\"" + std::to_string(i) + "\" kind=\"k" + std::to_string(i % 7) + "\"><name>item &amp; " +
             std::to_string(i) + "</name><v dt=\"i4\">" + std::to_string(i * 3) + "</v></row>\n";
    return s + "</rows>";
}

// The members initialise in declaration order, so id must stay above context. The destructor goes
// the other way and drops the context before the id it was created with. Do not copy a Context:
// both copies would release the same pair.
struct Context {
    MalId id = mal_reserve_id(0, 1024, nullptr, "benchxml");
    XmlContext *context = xmlCreateContext(id);
    ~Context() {
        xmlDeleteContext(context);
        mal_free_id(id);
    }
};

void readDocument(benchmark::State &state, const std::string &text, int mode) {
    Context c;
    char error[120];
    for (auto _ : state) {
        XmlNode *root =
            xmlReadFromBufferExt(text.data(), static_cast<long>(text.size()), error, mode, c.context, nullptr);
        benchmark::DoNotOptimize(root);
        // Inside the loop because the context is reused: without it the trees of all passes would
        // pile up. The time therefore includes taking the tree down.
        xmlDeleteList(root, nullptr, c.context);
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(text.size()));
}

void BM_ReadCasAnswer(benchmark::State &state) { readDocument(state, kCasAnswer, 2); }
BENCHMARK(BM_ReadCasAnswer);

void BM_ReadWideDocument(benchmark::State &state) {
    readDocument(state, wideDocument(static_cast<int>(state.range(0))), 2);
}
BENCHMARK(BM_ReadWideDocument)->Arg(100)->Arg(10000);

// As the CAS client reads: a new context for every document.
void BM_ReadWideDocumentFreshContext(benchmark::State &state) {
    std::string text = wideDocument(static_cast<int>(state.range(0)));
    char error[120];
    for (auto _ : state) {
        // Created and destroyed within the pass, so both are timed. The nodes are not deleted one
        // by one; cleaning up is left to the destructor.
        Context c;
        benchmark::DoNotOptimize(
            xmlReadFromBufferExt(text.data(), static_cast<long>(text.size()), error, 2, c.context, nullptr));
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(text.size()));
}
BENCHMARK(BM_ReadWideDocumentFreshContext)->Arg(100)->Arg(10000);

// The peer: expat's tokenizer with empty handlers, the floor under any tree builder.
void expatOnly(benchmark::State &state, const std::string &text) {
    for (auto _ : state) {
        // An expat parser that has finished a document cannot take another without a reset, so
        // each pass creates its own.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(
            parser, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
        XML_SetCharacterDataHandler(parser, [](void *, const XML_Char *, int) {});
        // XML_TRUE marks this as the last piece, so expat also checks that the document is
        // complete.
        benchmark::DoNotOptimize(XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE));
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(text.size()));
}
void BM_ExpatOnlyCasAnswer(benchmark::State &state) { expatOnly(state, kCasAnswer); }
BENCHMARK(BM_ExpatOnlyCasAnswer);
void BM_ExpatOnlyWideDocument(benchmark::State &state) {
    expatOnly(state, wideDocument(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ExpatOnlyWideDocument)->Arg(100)->Arg(10000);

void BM_WriteWideDocument(benchmark::State &state) {
    Context c;
    std::string text = wideDocument(static_cast<int>(state.range(0)));
    char error[120];
    // Read once before the loop; only the writing is timed.
    XmlNode *root = xmlReadFromBufferExt(text.data(), static_cast<long>(text.size()), error, 2, c.context, nullptr);
    std::vector<char> out(text.size() * 2 + 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(xmlWriteToBuffer(out.data(), static_cast<int>(out.size()), root, nullptr, 0, nullptr));
    // Based on the size of the text that was read, not on the number of bytes written.
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(text.size()));
}
BENCHMARK(BM_WriteWideDocument)->Arg(10000);

void BM_MatchExpression(benchmark::State &state) {
    Context c;
    std::string text = wideDocument(10000);
    char error[120];
    XmlNode *root = xmlReadFromBufferExt(text.data(), static_cast<long>(text.size()), error, 2, c.context, nullptr);
    for (auto _ : state) {
        // Every row has a v with dt "i4", so kind does the selecting: 1,429 of the 10,000 rows
        // have k3.
        XmlNode *list = xmlFindMatch(root, "?<row kind=\"k3\"><v dt=\"i4\">", c.context);
        benchmark::DoNotOptimize(list);
        // Drops the list of this pass only; root has to survive, as the next pass searches it
        // again.
        xmlDeleteList(list, list, c.context);
    }
}
BENCHMARK(BM_MatchExpression);

}  // namespace
