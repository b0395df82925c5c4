// The driver's answers to view messages: rows, success, errors and missing dictionaries, and
// every broken form, which is a broken driver answer (522) read no further than its bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "dbc/kfx_requests.h"
#include "qpc_view_fixture.h"

namespace {

// Feeds scripted answer bytes to a hand-built view and checks what reading them leaves in the
// view, in kfx_errno and in the caller's area. An answer starts with a 4-byte view id, here 7, and
// a code byte that decides how the rest is read. Rows, success and errors move result_state on
// from DBV_READY, while missing dictionaries and refused answers leave it there. Tests therefore
// set the state back by hand before an exchange that follows a completed one.
Bytes answer(int code) { return Bytes().u32(7).u8(code); }

// Lays a row out by the set's own offsets: spaces throughout, then the number high byte first, so
// 1 becomes 0, 0, 0, 1, then the name without its terminator, which leaves it padded with spaces.
// The set needs the number as column 0 and the name as column 1, and the name has to fit its
// column.
std::vector<unsigned char> row_of(int32_t cusno, const char *name, const RDS *set) {
    std::vector<unsigned char> row(set->row_len, ' ');
    for (int i = 0; i < 4; ++i) row[set->cols[0].offset + i] = static_cast<unsigned char>(cusno >> (24 - 8 * i));
    std::memcpy(row.data() + set->cols[1].offset, name, std::strlen(name));
    return row;
}

}  // namespace

class ViewAnswerTest : public ViewMessageTest {
protected:
    DbView &view() { return build("select cusno, name from pxcus010"); }
};

TEST_F(ViewAnswerTest, RowsSuccessAndErrorsFillTheView) {
    DbView &v = view();
    std::string rows = image_of(v.result, {row_of(1, "ann", v.result), row_of(2, "bob", v.result)});
    ASSERT_EQ(exchange(answer(221).raw(rows)), 0);
    EXPECT_EQ(v.result_state, DBV_MORE);
    ASSERT_EQ(v.result->tot_entry, 2);
    std::vector<unsigned char> row(v.result->row_len);
    ASSERT_EQ(rds_start_get_seq(v.result), 0);
    ASSERT_EQ(rds_get_seq(v.result, row.data()), 0);
    ASSERT_EQ(rds_get_seq(v.result, row.data()), 0);
    EXPECT_EQ(row, row_of(2, "bob", v.result));

    v.result_state = DBV_READY;
    ASSERT_EQ(exchange(answer(223)), 0);
    EXPECT_EQ(v.result_state, DBV_SUCCESS);

    // One character below the buffer size is the longest text accepted; the broken forms use a
    // text one longer.
    std::string longest(DBV_ERROR_TEXT_SIZE - 1, 'e');
    v.result_state = DBV_READY;
    ASSERT_EQ(exchange(answer(229).u32(313).str(longest)), 0);
    EXPECT_EQ(v.result_state, DBV_FAILED);
    int error = 0;
    char *message = nullptr;
    classic_sql_get_error(Qpc_top, &error, &message);
    EXPECT_EQ(error, 313);
    ASSERT_NE(message, nullptr);
    // The processor keeps the text as its messages are kept: cut, never read past.
    EXPECT_EQ(longest.find(message), 0u);
}

TEST_F(ViewAnswerTest, MissingDictionariesFillTheCallersArea) {
    DbView &v = view();
    unsigned char area[DBV_DD_AREA_SIZE] = {};
    // Calls kfx_exec_sql directly, which hands the missing dictionaries to the caller instead of
    // repeating the request.
    auto ask = [&](DbView *view) {
        int id = 0;
        return kfx_exec_sql(&server_, &session_, view, reinterpret_cast<intptr_t>(&attachment_), &id, area);
    };
    ASSERT_EQ(exchange(answer(220).u32(2).raw("pxcus010").u16(100).raw("pxord400").u16(200), ask), 0);
    // A 4-byte count and two entries of 8 name bytes plus a 2-byte company make 4 + 2 * 10 = 24
    // bytes, kept as received.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(area), 24),
              Bytes().u32(2).raw("pxcus010").u16(100).raw("pxord400").u16(200).data);
    EXPECT_EQ(v.result_state, DBV_READY);

    std::string full;
    for (int i = 0; i < DBV_DD_ENTRIES; ++i) full += Bytes().raw("pxcus010").u16(i).data;
    ASSERT_EQ(exchange(answer(220).u32(DBV_DD_ENTRIES).raw(full), ask), 0);
    // The count is stored high byte first, so its low byte is at index 3.
    EXPECT_EQ(area[3], DBV_DD_ENTRIES);
}

TEST_F(ViewAnswerTest, BrokenAnswersAreLostConnections) {
    DbView &v = view();
    std::string good = image_of(v.result, {row_of(1, "ann", v.result)});
    RDS *wider = set_of({ddcolumn("pxcus010.cusno"), ddcolumn("pxcus010.name"), ddcolumn("pxcus010.amount")});
    std::string foreign = image_of(wider, {std::vector<unsigned char>(wider->row_len, 1)});
    std::string too_many;
    // The <= makes one entry more than the limit, so count and entries agree and only the limit
    // can refuse the answer.
    for (int i = 0; i <= DBV_DD_ENTRIES; ++i) too_many += Bytes().raw("pxcus010").u16(i).data;
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"unknown code", answer(224)},
        {"no code", Bytes().u32(7)},
        {"error text over the buffer", answer(229).u32(313).str(std::string(DBV_ERROR_TEXT_SIZE, 'e'))},
        {"error text cut off", answer(229).u32(313).raw("no end")},
        {"more than 204 missing dictionaries", answer(220).u32(DBV_DD_ENTRIES + 1).raw(too_many)},
        {"missing dictionaries cut off", answer(220).u32(2).raw("pxcus010")},
        {"image cut off", answer(222).raw(good.substr(0, good.size() - 1))},
        {"image size beyond its rows", answer(221).u32(8).u32(1).raw(std::string(8, '\x7f'))},
        {"image of other columns", answer(222).raw(foreign)},
    };
    ASSERT_GT(foreign.size(), 8u);
    for (const Case &c : cases) {
        v.result_state = DBV_READY;
        kfx_errno = 0;
        EXPECT_EQ(exchange(c.bytes), -1) << c.name;
        EXPECT_EQ(kfx_errno, 522) << c.name;
        EXPECT_EQ(v.result_state, DBV_READY) << c.name;
    }
}

TEST_F(ViewAnswerTest, AnswersToQueuedIdsAloneHaveNoBody) {
    DbView &v = view();
    v.view_id = 7;
    for (int state : {DBV_BREAK_QUEUED, DBV_CLOSE_QUEUED}) {
        v.send_state = state;
        // The next byte would be a code the reader refuses: it is not read.
        ASSERT_EQ(exchange(Bytes().u32(7).u8(224)), 0);
        EXPECT_EQ(v.result_state, DBV_READY);
    }
}

TEST_F(ViewAnswerTest, RequestsRepeatAfterMissingDictionariesTwiceAtMost) {
    DbView &v = view();
    Bytes missing = answer(220).u32(1).raw("pxcus010").u16(100);
    ASSERT_EQ(exchange(Bytes().raw(missing.data).raw(missing.data).raw(answer(222).u32(0).data)), 0);
    ASSERT_EQ(requests_.size(), 3u);
    // The first request carried the definition, so a repeat is down to fetch and end, and its
    // frame carries the id 7 that the first answer gave.
    EXPECT_EQ(requests_[1], Bytes().u8(203).u8(206).data);
    EXPECT_EQ(frames_[2], Bytes().u8(17).u32(7).u32(3).data);
    EXPECT_EQ(v.result_state, DBV_LAST);

    v.result_state = DBV_READY;
    // Two repeats after the first request make three; a third answer of this kind ends in 513
    // instead of a fourth request.
    EXPECT_EQ(exchange(Bytes().raw(missing.data).raw(missing.data).raw(missing.data)), -1);
    EXPECT_EQ(kfx_errno, 513);
    EXPECT_EQ(requests_.size(), 3u);
}
