// RDIFunction at the protocol level: table columns, children of a combined column and the
// reference of a column, byte for byte, with the unknown-table answer and broken requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/user_info.h"
#include "protocol_fixture.h"
#include "qpd/qpd.h"
#include "temp_dir.h"

using namespace std::string_literals;

namespace {

// Checks dictionary requests byte for byte against replies built by small encoders. One group of
// helpers writes protocol elements, the other writes the text of dictionary files. The fixture
// lays out a two-table dictionary in a temporary directory, points QVE at it and only then loads
// it. Each ask() runs one request through the command loop and returns just the bytes it added to
// the output. The column positions in the tests follow from the sorted column names.
std::string be32(std::int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (24 - 8 * i));
    return out;
}
std::string integer(std::int32_t v) { return "i" + be32(v); }
// An ASCII string element: count, then UTF-16BE units.
std::string str(const std::string &text) {
    // The count is in UTF-16 units, which equals the byte count only for ASCII: "ab" has count 2,
    // followed by 00 61 00 62.
    std::string out = "s" + integer(static_cast<std::int32_t>(text.size()));
    // The s suffix keeps the zero byte; appended as a plain literal it would count as an empty
    // string.
    for (char c : text) out += "\0"s + c;
    return out;
}
std::string column(const std::string &name, int position, bool combined) {
    return ":" + str(name) + "," + integer(position) + ",b" + (combined ? "t" : "f");
}

std::string attr(const std::string &key, const std::string &value) {
    std::string k = key;
    // Keys fill four characters, so "N" gets three spaces before the separating one, while "K  F"
    // already fits.
    k.resize(4, ' ');
    return ":" + k + " " + value + "\n";
}
std::string slot(std::string name) {
    // Names in a list take 17 characters each: "pxcus010.name" has 13 and gets four spaces.
    name.resize(17, ' ');
    return name;
}

}  // namespace

class DictionaryCommands : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // Set before the dictionary is loaded, because the path written to fd6.2.std refers to it.
        setenv("QVE", qve_.path().c_str(), 1);
        qve_.write("lib/fd6.2.std", "?px:${QVE}/dd\n");
        qve_.write("dd/dpx.pd/dpx.pd", "D\n" + attr("N", "pxnum") + attr("T", "l") + "D\n" + attr("N", "pxname") +
                                           attr("T", "s") + attr("CL", "10"));
        qve_.write("dd/dpxcus/dpxcus010",
                   "F\n" + attr("N", "pxcus010.cusno") + attr("DO", "pxnum") + "F\n" + attr("N", "pxcus010.name") +
                       attr("DO", "pxname") + "F\n" + attr("N", "pxcus010.both") +
                       attr("C", slot("pxcus010.name") + "pxcus010.cusno") + "F\n" + attr("N", "pxcus010.Refcntu") +
                       attr("DO", "pxnum") + "F\n" + attr("N", "pxcus010.Refcntd") + attr("DO", "pxnum") + "I\n" +
                       attr("I", "1") + attr("K  F", "pxcus010.cusno") + "R\n" +
                       attr("REFC", slot("pxord400.cusno") + "1rc"));
        qve_.write("dd/dpxord/dpxord400", "F\n" + attr("N", "pxord400.ordno") + attr("DO", "pxnum") + "F\n" +
                                              attr("N", "pxord400.cusno") + attr("DO", "pxnum") +
                                              attr("REFR", "pxcus010.cusno") + attr("REMM", "1rc"));
        strcpy(user_info.pacc, "std");
        init_local_dd();
        init_dd_mode(4);
    }

    // Runs one request through the command loop and returns the reply.
    std::string ask(const std::string &request) {
        feed(request);
        app_->ProcessCommands();
        std::string all = written();
        // written() gives all output so far; seen_ marks where the previous reply ended.
        std::string reply = all.substr(seen_);
        seen_ = all.size();
        return reply;
    }
    std::size_t seen_ = 0;

    zamo_test::TempDir qve_;
};

TEST_F(DictionaryCommands, TableColumnsLeaveOutTheCountersAndPseudoColumns) {
    // Sorted: Refcntd Refcntu _compnr _dlock _index1 both cusno name.
    std::string expected = "RT!" + column("_index1", 4, true) + column("both", 5, true) + column("cusno", 6, false) +
                           column("name", 7, false) + ".;";
    // Positions count in the full sorted list, so leaving columns out does not renumber the rest:
    // _index1 is sent first but stays 4.
    EXPECT_EQ(ask("RT" + str("pxcus010") + ";"), expected);
}

TEST_F(DictionaryCommands, ChildrenOfACombinedColumn) {
    // Children keep the order of the combined column's definition, name before cusno, and are not
    // sorted.
    EXPECT_EQ(ask("RC" + str("pxcus010") + "," + integer(5) + ";"), "RC!:" + str("name") + ":" + str("cusno") + ".;");
    EXPECT_EQ(ask("RC" + str("pxcus010") + "," + integer(4) + ";"), "RC!:" + str("cusno") + ".;");
    // A simple column has no children.
    EXPECT_EQ(ask("RC" + str("pxcus010") + "," + integer(6) + ";"), "RC!.;");
}

TEST_F(DictionaryCommands, ReferenceOfAColumn) {
    // pxord400: _compnr _dlock cusno ordno
    std::string reply = ask("RR" + str("pxord400") + "," + integer(2) + ";");
    EXPECT_EQ(reply, "RR!+" + str("pxcus010") + "," + str("cusno") + "," + integer(1) + "," + integer(2) + ";");
}

TEST_F(DictionaryCommands, ColumnWithoutReference) {
    EXPECT_EQ(ask("RR" + str("pxord400") + "," + integer(3) + ";"), "RR!-;");
}

TEST_F(DictionaryCommands, UnknownTableStillReadsTheColumnPosition) {
    std::string unknown = "?" + str("Unknown table 'pxnone01'") + str("42I04") + integer(513);
    // The position after the name is read: the next command is the Exit that follows.
    EXPECT_EQ(ask("RC" + str("pxnone01") + "," + integer(3) + ";X;"), "RC" + unknown + ";X!;");
    EXPECT_EQ(ask("RR" + str("pxnone01") + "," + integer(3) + ";X;"), "RR" + unknown + ";X!;");
}

TEST_F(DictionaryCommands, UnknownTableAndNamesThatAreNoTables) {
    EXPECT_EQ(ask("RT" + str("pxnone01") + ";"),
              "RT?" + str("Unknown table 'pxnone01'") + str("42I04") + integer(513) + ";");
    std::string reply = ask("RT" + str("../../x") + ";");
    EXPECT_NE(reply.find(str("Unknown table '../../x'")), std::string::npos);
}

TEST_F(DictionaryCommands, PositionsOutsideTheTableAreRefused) {
    // The table has eight columns, 0 to 7, so -1 and 8 are the nearest positions outside it.
    for (std::int32_t position : {-1, 8, 1 << 30}) {
        std::string reply = ask("RC" + str("pxcus010") + "," + integer(position) + ";");
        EXPECT_NE(reply.find(str("42I03")), std::string::npos) << position;
        reply = ask("RR" + str("pxcus010") + "," + integer(position) + ";");
        EXPECT_NE(reply.find(str("42I03")), std::string::npos) << position;
    }
}

TEST_F(DictionaryCommands, UnknownSubCommandEndsTheLoop) {
    feed("RZ" + str("pxcus010") + ";");
    EXPECT_FALSE(app_->ProcessCommands());
    // The reply had begun with its R when the sub-command was refused, and nothing follows it.
    EXPECT_EQ(written(), "R");
}

TEST_F(DictionaryCommands, CutRequestsEndTheLoopWithoutAnAnswer) {
    std::string request = "RC" + str("pxcus010") + "," + integer(5);
    // Tries each shorter length, from the first byte to one byte less than the text built above. A
    // cut request counts as end of input, so the loop returns true, unlike the unknown sub-command
    // above.
    for (size_t cut = 1; cut < request.size(); ++cut) {
        feed(request.substr(0, cut));
        EXPECT_TRUE(app_->ProcessCommands()) << cut;  // end of input ends the loop
    }
}
