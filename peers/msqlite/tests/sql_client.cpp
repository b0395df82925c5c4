// SQL_MESSAGE written and read from its layout.
#include "sql_client.h"

#include "protocol.h"
#include "sql/include/SQLBasicTypes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msqlite::test {

namespace {

// The driver's string order is the runtime's collation, which loads the converter library:
// the drivers these tests start find it where the build put it.
const bool converter_found = [] { return ::setenv("QVE_SHLIB", UXSCONVERT_LIBRARY_DIR, 0) == 0; }();

// Builds the common start of the packets that name a statement: envelope token, SQL id, then the
// packet's own kind. Operands are appended behind it in the order the builders below give, so this
// prefix must keep its order.
PlanBytes head(int32_t id, uint16_t kind) { return PlanBytes().tok(SQLNWTPacketForStmt).bs4(id).tok(kind); }

// A cursor over an answer. It holds a reference, so the bytes must outlive it. Each item is a type
// byte followed by a big-endian payload, and a read moves `at` past what it took.
struct Items {
    const Bytes &b;
    size_t at;
    // The range is tested before a byte is taken, so a short answer throws with `at` unmoved. The
    // first byte ends up highest: 01 02 gives 1 * 256 + 2 = 258.
    uint64_t be(size_t n) {
        if (at + n > b.size()) throw std::runtime_error("answer cut off");
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | b[at++];
        return v;
    }
    void type(uint8_t t) {
        // be has already stepped over the type byte when the message is built, hence at - 1 for
        // the place of the item.
        if (be(1) != t) throw std::runtime_error("item of another type at " + std::to_string(at - 1));
    }
    int32_t bs4() {
        type(SQLNWTbs4);
        return int32_t(be(4));
    }
    int64_t bs8() {
        type(SQLNWTbs8);
        return int64_t(be(8));
    }
    uint16_t token() {
        type(SQLNWTtoken);
        return uint16_t(be(2));
    }
    std::string memory() {
        type(SQLNWTmemory);
        // The length is two bytes, so one item holds at most 65535 bytes. It is checked before the
        // iterators are formed, and NUL bytes within the text are kept.
        size_t n = be(2);
        if (at + n > b.size()) throw std::runtime_error("memory cut off");
        std::string s(b.begin() + long(at), b.begin() + long(at + n));
        at += n;
        return s;
    }
    double real() {
        type(SQLNWTdouble);
        uint64_t bits = be(8);
        double d;
        // The bits were put together as an integer in host order; copying them gives the double
        // without a numeric conversion.
        std::memcpy(&d, &bits, 8);
        return d;
    }
};

}  // namespace

PlanBytes prepare(int32_t id, const PlanBytes &plan) { return head(id, SQLNWTPacketPrepare).bs4(0).append(plan); }
PlanBytes stmt(int32_t id, uint16_t kind) { return head(id, kind); }
PlanBytes attach(int32_t id, int32_t session) { return head(id, SQLNWTPacketAttach).bs4(session); }
PlanBytes fetch(int32_t id, int32_t rows) { return head(id, SQLNWTPacketFetch).bs4(rows); }
PlanBytes skip(int32_t id, int32_t rows) { return head(id, SQLNWTPacketSkipRows).bs4(rows).bs4(5); }
PlanBytes with_value(int32_t id, uint16_t kind, int32_t value) { return head(id, kind).bs4(value); }
// Carries no SQL id, which is why it does not start with head.
PlanBytes hand_on() { return PlanBytes().tok(SQLNWTPacketForDriver).tok(SQLNWTHandlePendingPackets); }

Bytes message(DriverProcess &d, const std::vector<PlanBytes> &packets) {
    Bytes body;
    for (const auto &p : packets) {
        PlanBytes f;
        // The frame states the size of the packet alone; its own bytes are not counted.
        f.bs4(int32_t(p.bytes.size()));
        body.insert(body.end(), f.bytes.begin(), f.bytes.end());
        body.insert(body.end(), p.bytes.begin(), p.bytes.end());
    }
    d.out().u8(SQL_MESSAGE);
    d.out().u32(uint32_t(body.size()));
    d.out().bytes(body.data(), body.size());
    // The message has to leave the buffer before the read below, or both processes could wait for
    // each other.
    d.out().flush();
    uint32_t n = d.in().u32();
    Bytes answer(n);
    if (n) d.in().bytes(answer.data(), n);
    return answer;
}

std::vector<AnswerPacket> packets_of(const Bytes &answer) {
    std::vector<AnswerPacket> out;
    Items in{answer, 0};
    while (in.at < answer.size()) {
        size_t length = size_t(in.bs4());
        size_t end = in.at + length;
        if (end > answer.size()) throw std::runtime_error("frame past the answer");
        AnswerPacket p;
        p.kind = in.token();
        // These two kinds have no SQL id: id stays 0 and rest begins right after the kind token.
        if (p.kind != SQLNWTMissingDDs && p.kind != SQLNWTLanguageLevel) p.id = in.bs4();
        p.rest.assign(answer.begin() + long(in.at), answer.begin() + long(end));
        // Moves on by the frame's length and not by what was decoded, so the items left in rest
        // are not taken for the next frame.
        in.at = end;
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Row> rows_of(const AnswerPacket &set, const std::vector<int> &types) {
    EXPECT_EQ(set.kind, SQLNWTResultSet);
    Items in{set.rest, 0};
    int32_t m = in.bs4();
    std::vector<Row> rows;
    for (int32_t r = 0; r < m; ++r) {
        std::string map = in.memory();
        // Two bits a column, four columns a byte, rounded up: 5 columns need (5 + 3) / 4 = 2
        // bytes.
        EXPECT_GE(map.size(), (types.size() + 3) / 4);
        Row row;
        for (size_t k = 0; k < types.size(); ++k) {
            // Column 0 sits in the top two bits. Column 5 is in byte 1 with a shift of 2 * (3 - 1)
            // = 4.
            int code = (uint8_t(map[k / 4]) >> (2 * (3 - k % 4))) & 3;
            // Code 2 alone has an item in the stream. Reading one for another code would shift the
            // columns that follow.
            if (code != 2) {
                row.push_back("NULL");
                continue;
            }
            char text[64];
            switch (types[k]) {
                case JSQL_INTEGER:
                case JSQL_DATE:
                    row.push_back(std::to_string(in.bs4()));
                    break;
                case JSQL_TIMESTAMP:
                    row.push_back(std::to_string(in.bs8()));
                    break;
                case JSQL_REAL:
                    std::snprintf(text, sizeof text, "%.6g", in.real());
                    row.push_back(text);
                    break;
                default:
                    row.push_back(in.memory());
            }
        }
        rows.push_back(std::move(row));
    }
    // Bytes left over mean that the types passed in do not match the columns of the set.
    EXPECT_EQ(in.at, set.rest.size());
    return rows;
}

Diag diag_of(const AnswerPacket &p) {
    EXPECT_EQ(p.kind, SQLNWTDiagRec);
    Diag d;
    // EXPECT_EQ does not stop the function, so another kind leaves here with an empty record
    // instead of having its items misread.
    if (p.kind != SQLNWTDiagRec) return d;
    Items in{p.rest, 0};
    d.state = in.token();
    d.sqlstate = in.memory();
    d.native = in.bs4();
    d.text = in.memory();
    return d;
}

std::vector<Row> fetch_all(DriverProcess &d, int32_t id, const std::vector<int> &types, int32_t batch) {
    std::vector<Row> all;
    // The bound turns a set that never ends into a test failure instead of a hang.
    for (int round = 0; round < 1000; ++round) {
        auto answers = packets_of(message(d, {fetch(id, batch)}));
        bool end = false;
        for (const auto &a : answers) {
            if (a.kind == SQLNWTResultSet) {
                auto rows = rows_of(a, types);
                EXPECT_LE(rows.size(), size_t(batch));
                all.insert(all.end(), rows.begin(), rows.end());
            } else if (a.kind == SQLNWTEndOfSet) {
                end = true;
            } else {
                ADD_FAILURE() << "answer kind " << a.kind << ": " << diag_of(a).text;
                return all;
            }
        }
        // Looked at after the whole answer, so rows that arrive together with the end of the set
        // are kept.
        if (end) return all;
    }
    ADD_FAILURE() << "no end of set";
    return all;
}

TableDef sample_def(uint16_t company) {
    TableDef t = sample_table();
    t.company = company;
    return t;
}

PlanBytes table_plan(const std::string &name, int16_t company) {
    return PlanBytes().tok(SQLNWTRSTable).mem(name).bs2(company).tok(SQLNWTNoIndexHints);
}

}  // namespace msqlite::test
