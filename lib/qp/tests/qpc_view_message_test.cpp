// The bodies of view messages as a driver receives them: the exact bytes of the first fetch
// and of later messages, read back by msqlite's own decoder.
#include <gtest/gtest.h>

#include "hal/hal.h"
#include "qp/qp_oper.h"
#include "qpc_view_fixture.h"

namespace {

// Compares the bytes a view message puts on the wire with sequences written out by hand, and in
// most tests has msqlite's decoder read the same bytes back. A test builds a view from a
// statement, adjusts its fields where needed and calls exchange(), which leaves the bodies in
// requests_ and their frames in frames_ until the next exchange replaces them. What a message
// contains depends on the view's state and flags and on what was sent before, so the order of
// exchanges within a test matters. Expected column layouts are taken from the result set itself.
Bytes value_column(const RDS *set, int i) {
    return Bytes().u8(set->cols[i].type).u16(set->cols[i].len).u16(set->cols[i].count);
}

Bytes frame(uint32_t id, uint32_t session = 3) { return Bytes().u8(17).u32(id).u32(session); }

// An answer to a fetch: the view id, then the last rows (none).
Bytes last_rows(uint32_t id) { return Bytes().u32(id).u8(222).u32(0); }

}  // namespace

TEST_F(ViewMessageTest, FirstFetchSendsTheWholeViewInOneBody) {
    DbView &v = build("select cusno, name from pxcus010 where cusno = :k");
    long k = 5;  // a long, as the interface binds integers
    ASSERT_EQ(classic_sql_bind_input(Qpc_top, "k", CLASSIC_BIND_LONG, 4, &k), 0);
    Qpc_top->qid = 77;
    ASSERT_EQ(exchange(last_rows(7)), 0);

    // The body in order: 200 and 170 with the company and the table, 171 with two result columns,
    // 175, 183 with the statement's qid, 173 to 178 with the conditions. Then comes the part for
    // this run: 207 with the company, 201 with the host variables, 203 to fetch and 206 to end.
    Bytes expected;
    expected.u8(200).u8(170).u16(100).u8(1).raw("pxcus010").u8(1);
    expected.u8(171).u16(2);
    expected.u8(0).u8(0).str("cusno").u16(0).raw(value_column(v.result, 0).data);
    expected.u8(0).u8(0).str("name").u16(1).raw(value_column(v.result, 1).data);
    expected.u8(175).u8(1).u8(183).u32(77);
    // cusno = :k with the operator first: 1 for equality, the column as 40, table 0 and name, then
    // 43 with host variable 0. 164 closes the conditions and 178 the query.
    expected.u8(173).u8(1).u8(40).u8(0).str("cusno").u8(43).u8(0).u8(164).u8(178);
    expected.u8(207).u16(100).u8(201).u8(1).u8(0).u8(34).u32(5).u8(203).u8(206);
    ASSERT_EQ(requests_.size(), 1u);
    // The view has no id until the driver's first answer, so this frame carries 0; the 7 in the
    // answer becomes view_id and goes into the next frame.
    EXPECT_EQ(frames_[0], frame(0).data);
    EXPECT_EQ(requests_[0], expected.data);
    EXPECT_EQ(v.view_id, 7);
    EXPECT_EQ(v.result_state, DBV_LAST);
    EXPECT_EQ(v.send_state, DBV_FETCHING);
    EXPECT_FALSE(v.flags & DBV_COMPNR_PENDING);

    msqlite::ViewMessage m = decode(requests_[0]);
    ASSERT_TRUE(m.definition.has_value());
    EXPECT_EQ(m.definition->statement, msqlite::M_SELECT);
    EXPECT_EQ(m.definition->tables[0].name, "pxcus010");
    ASSERT_EQ(m.definition->outcols.size(), 2u);
    EXPECT_EQ(m.definition->outcols[1].name, "name");
    EXPECT_EQ(m.definition->hostvars, 1);
    EXPECT_EQ(m.definition->qid, 77u);
    ASSERT_EQ(m.definition->query.where.size(), 1u);
    EXPECT_EQ(m.definition->query.where[0].op, msqlite::OP_EQ);
    EXPECT_EQ(m.definition->query.where[0].left.text, "cusno");
    EXPECT_EQ(m.definition->query.where[0].right.kind, msqlite::K_HOSTVAR);
    EXPECT_EQ(m.compnr, 100);
    ASSERT_EQ(m.hostvars.size(), 1u);
    EXPECT_EQ(m.hostvars[0].value.number, 5);
    EXPECT_EQ(m.action, msqlite::M_FETCH);

    // The next fetch of the same run asks for rows only.
    v.result_state = DBV_READY;
    // The definition, company and input have gone out already, so only the fetch and the end are
    // left to send.
    ASSERT_EQ(exchange(last_rows(7)), 0);
    EXPECT_EQ(frames_[0], frame(7).data);
    EXPECT_EQ(requests_[0], Bytes().u8(203).u8(206).data);
}

TEST_F(ViewMessageTest, ABrokenViewReexecutedStartsWithItsBreak) {
    DbView &v = build("select cusno from pxcus010 where cusno = :k");
    long k = 5;  // a long, as the interface binds integers
    ASSERT_EQ(classic_sql_bind_input(Qpc_top, "k", CLASSIC_BIND_LONG, 4, &k), 0);
    ASSERT_EQ(exchange(last_rows(9)), 0);
    // The break is only queued here. View id 9 goes out at the head of the next message, as 204, a
    // count and the ids.
    ASSERT_EQ(qpc_break_db_view(&v, 0), 0);
    EXPECT_EQ(v.send_state, DBV_BREAK_QUEUED);

    // A fetch while the break is queued sends the ids alone; its answer has no body.
    ASSERT_EQ(exchange(Bytes().u32(9)), 0);
    EXPECT_EQ(requests_[0], Bytes().u8(204).u32(1).u32(9).u8(206).data);
    EXPECT_EQ(v.result_state, DBV_LAST);

    ASSERT_EQ(qpc_break_db_view(&v, 0), 0);
    // Re-executed with a new company and a new value: parameters, inputs and a fetch.
    v.result_state = DBV_READY;
    // With DBV_SENT_QUERY the definition stays out of the message, and the pending flag puts the
    // new company in.
    v.send_state = DBV_SENT_QUERY;
    v.compnr = 200;
    v.flags |= DBV_COMPNR_PENDING;
    k = 6;
    ASSERT_EQ(classic_sql_bind_input(Qpc_top, "k", CLASSIC_BIND_LONG, 4, &k), 0);
    ASSERT_EQ(exchange(last_rows(9)), 0);
    EXPECT_EQ(requests_[0],
              Bytes().u8(204).u32(1).u32(9).u8(207).u16(200).u8(201).u8(1).u8(0).u8(34).u32(6).u8(203).u8(206).data);
    msqlite::ViewMessage m = decode(requests_[0]);
    EXPECT_EQ(m.breaks, std::vector<uint32_t>{9});
    EXPECT_FALSE(m.definition.has_value());
}

TEST_F(ViewMessageTest, DriverSortsAndGroupsWithoutHaving) {
    DbView &v = build("select cusno from pxcus010 group by cusno order by cusno desc");
    // The view takes null-terminated lists of pointers. These live on the stack, so they have to
    // outlast the exchange.
    QpcGroupBy *group[] = {Qpc_top->top->group_by, nullptr};
    QpcOrderBy *order[] = {Qpc_top->top->order_by, nullptr};
    v.group_by = group;
    v.order_by = order;
    v.having = nullptr;
    ASSERT_EQ(exchange(last_rows(1)), 0);
    const std::string &body = requests_[0];
    // Grouping is 177 with one entry, column 0; sorting is 176 with one entry, column 0, and 1 for
    // descending. As 176 follows the grouping entry directly, the match also shows that no HAVING
    // section was written between them.
    std::string query = Bytes().u8(177).u8(1).u16(0).u8(176).u8(1).u16(0).u8(1).u8(178).data;
    EXPECT_NE(body.find(query), std::string::npos);
    msqlite::ViewMessage m = decode(body);
    EXPECT_EQ(m.definition->query.group_by, std::vector<uint16_t>{0});
    EXPECT_TRUE(m.definition->query.having.empty());
    ASSERT_EQ(m.definition->query.order_by.size(), 1u);
    EXPECT_TRUE(m.definition->query.order_by[0].descending);
}

// A HAVING aggregate names its function as output columns do, in the codes the driver runs.
TEST_F(ViewMessageTest, HavingAggregatesTravelWithTheirViewFunctions) {
    DbView &v = build("select name from pxcus010 group by name having count(*) > 1");
    QpcGroupBy *group[] = {Qpc_top->top->group_by, nullptr};
    v.group_by = group;
    v.having = Qpc_top->top->having;
    ASSERT_EQ(exchange(last_rows(1)), 0);
    msqlite::ViewMessage m = decode(requests_[0]);
    const std::vector<msqlite::Condition> &having = m.definition->query.having;
    ASSERT_EQ(having.size(), 1u);
    EXPECT_EQ(having[0].left.kind, msqlite::K_AGGREGATE);
    EXPECT_EQ(having[0].left.aggregate, DBV_COUNT);
}

TEST_F(ViewMessageTest, HintsCountOnlyTheKindsTheyWrite) {
    struct Case {
        const char *text;
        Bytes hints;
    } cases[] = {
        {"select name from pxcus010 hint ordered", Bytes().u8(186).u8(1).u8(6).u8(0)},
        // Index hints name the table by its position from 1.
        {"select name from pxcus010 hint use index 2, 1 on pxcus010 desc and buffer 5 rows",
         Bytes().u8(186).u8(2).u8(0).u8(1).u8(2).u8(2).u8(2).u8(1).u8(0).u8(1).u32(5)},
    };
    for (const Case &c : cases) {
        DbView &v = build(c.text);
        // The last byte of the ordered hint is this number, so it is fixed here; the next test
        // sets 1 and expects 1.
        v.tables[0]->number = 0;
        ASSERT_EQ(exchange(last_rows(1)), 0) << c.text;
        // The byte after 186 counts the kinds that follow: 1 for ordered, 2 for index and buffer
        // together. Ending the match on 178 makes sure that nothing comes after the counted kinds.
        std::string expected = c.hints.data + Bytes().u8(178).data;
        EXPECT_NE(requests_[0].find(expected), std::string::npos) << c.text;
        EXPECT_NO_THROW(decode(requests_[0])) << c.text;
    }
}

TEST_F(ViewMessageTest, IndexHintsOfAnotherViewsTableLeaveTheirKindOut) {
    DbView &v =
        build("select c.name from pxcus010 c, pxord400 o where c.cusno = o.cusno hint use index 1 on o and ordered");
    // The view holds the customers alone; the join column comes from the orders' view.
    QpcTable *customers = Qpc_top->top->tables->next;
    ASSERT_STREQ(customers->name, "c");
    tables_ = {customers, nullptr};
    v.tables = tables_.data();
    // The join condition names the orders table, which this view no longer holds, so it cannot
    // stay.
    v.conditions = nullptr;
    customers->number = 1;
    ASSERT_EQ(exchange(last_rows(1)), 0);
    // Two hints were given, yet the count is 1. The index hint on o has no table here to name, so
    // it drops out of both the count and the body, leaving kind 6, the ordered hint, with table
    // number 1.
    EXPECT_NE(requests_[0].find(Bytes().u8(186).u8(1).u8(6).u8(1).u8(178).data), std::string::npos);
    msqlite::ViewMessage m = decode(requests_[0]);
    EXPECT_EQ(m.definition->query.hints->kinds, 1 << 6);
}

TEST_F(ViewMessageTest, UpdateViewsSendTheirValuesAndExecute) {
    DbView &v = build("update pxcus010 set name = 'x' where cusno = 1");
    v.update = Qpc_top->top->set;
    // Plain assignment also drops the flags that build() left.
    v.flags = DBV_UPDATE;
    v.noutcols = 0;
    ASSERT_EQ(exchange(Bytes().u32(4).u8(223)), 0);
    const std::string &body = requests_[0];
    // An update opens with 213 where a select opens with 200, and closes with 214, execute, where
    // a select has 203, fetch. The driver answers 223, without rows.
    EXPECT_EQ(body.substr(0, 1), Bytes().u8(213).data);
    EXPECT_NE(body.find(Bytes().u8(184).u16(1).str("name").u8(33).str("x").data), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 2), Bytes().u8(214).u8(206).data);
    EXPECT_EQ(v.result_state, DBV_SUCCESS);
    msqlite::ViewMessage m = decode(body);
    ASSERT_EQ(m.definition->update.size(), 1u);
    EXPECT_EQ(m.definition->update[0].value.text, "x");
    EXPECT_EQ(m.action, msqlite::M_EXEC);
}

TEST_F(ViewMessageTest, SubqueriesOnTheSameDriverRunInline) {
    DbView &v = build("select name from pxcus010 where cusno in (select cusno from pxord400 where status = 2)");
    QpcQuery *sub = Qpc_top->top->next;
    ASSERT_NE(sub, nullptr);
    // With both tables in the view, the subquery travels inside the message. Tables are named by
    // their position in this list, so pxord400 is table 1.
    tables_ = {Qpc_top->top->tables, sub->tables, nullptr};
    // Assigning tables_ can move its storage, so the view's pointer is taken again.
    v.tables = tables_.data();
    ASSERT_EQ(exchange(last_rows(1)), 0);
    // The operand 48 brings the selected column, then 179 with one table, number 1, and then the
    // subquery's own conditions from 173 on.
    Bytes inline_query = Bytes().u8(48).u8(0).u8(1).str("cusno").u8(179).u8(1).u8(1).u8(173);
    EXPECT_NE(requests_[0].find(inline_query.data), std::string::npos);
    msqlite::ViewMessage m = decode(requests_[0]);
    const msqlite::Operand &subquery = m.definition->query.where[0].right;
    ASSERT_EQ(subquery.kind, msqlite::K_SUBQUERY);
    EXPECT_EQ(subquery.query->tables, std::vector<uint8_t>{1});
    EXPECT_EQ(subquery.query->where[0].left.table, 1);
}

TEST_F(ViewMessageTest, ValuesWithoutAFormFailTheBody) {
    DbView &v = build("select cusno from pxcus010 where cusno = :k");
    // Never bound: the value has no kind the message knows.
    Qpc_top->hostvars->bind_flags |= QHV_CHANGED;
    // 215 stands for a value that cannot be written, unlike 522, which a broken answer gives.
    EXPECT_EQ(exchange(last_rows(1)), -1);
    EXPECT_EQ(kfx_errno, 215);
    (void)v;
}

// Conditions in the byte form drivers read: each section 173 up to its 164, read back whole.
TEST_F(ViewMessageTest, ConditionsTravelInSendMode) {
    auto col = [](const char *name) { return Bytes().u8(40).u8(0).str(name); };
    // In a list of two, the connector comes first, 161 for AND or 160 for OR, and 166 closes the
    // list; a single condition at the top has neither. Operators precede their operands, so cusno
    // + 1 = 5 is written 1, 150, cusno, 1, 5. The double 1.5 travels high byte first as 3f f8 and
    // six zero bytes, and those zeros are why the string is given its length.
    struct Case {
        const char *where;
        Bytes bytes;
    } cases[] = {
        {"name = 'a' and (cusno = 1 or cusno = 2)", Bytes()
                                                        .u8(161)
                                                        .u8(1)
                                                        .raw(col("name").data)
                                                        .u8(33)
                                                        .str("a")
                                                        .u8(160)
                                                        .u8(1)
                                                        .raw(col("cusno").data)
                                                        .u8(34)
                                                        .u32(1)
                                                        .u8(1)
                                                        .raw(col("cusno").data)
                                                        .u8(34)
                                                        .u32(2)
                                                        .u8(166)
                                                        .u8(166)},
        {"cusno + 1 = 5", Bytes().u8(1).u8(150).raw(col("cusno").data).u8(34).u32(1).u8(34).u32(5)},
        {"amount > 1.5",
         Bytes().u8(3).raw(col("amount").data).u8(35).raw(std::string("\x3f\xf8\0\0\0\0\0\0", 8)).u8(255).u8(255)},
    };
    for (const Case &c : cases) {
        build(std::string("select cusno from pxcus010 where ") + c.where);
        ASSERT_EQ(exchange(last_rows(1)), 0) << c.where;
        std::string section = Bytes().u8(173).raw(c.bytes.data).u8(164).u8(178).data;
        EXPECT_NE(requests_[0].find(section), std::string::npos) << c.where;
        EXPECT_NO_THROW(decode(requests_[0])) << c.where;
    }
}

// An operand as msqlite reads it: a column by name, a number by value, a list in braces.
std::string read_back(const msqlite::Operand &o) {
    if (o.kind == msqlite::K_COLUMN) return o.text;
    if (o.kind == msqlite::K_LONG) return std::to_string(o.number);
    if (o.kind == msqlite::K_STRING) return "'" + o.text + "'";
    // Children name and code build up as {name, then ,code, then the closing brace: {name,code}.
    // Kinds not handled above end up here too, and without children they give a lone brace.
    std::string out;
    for (const msqlite::Operand &child : o.children) out += (out.empty() ? "{" : ",") + read_back(child);
    return out + "}";
}

// A condition as msqlite reads it: nested lists in brackets with their connectors.
std::string read_back(const std::vector<msqlite::Condition> &list, bool top = true) {
    static const char *const names[] = {"", "=", "<>", ">", ">=", "<", "<="};
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        const msqlite::Condition &c = list[i];
        // The connector is kept on the element before the gap. At the top it is not looked at, as
        // those conditions are AND-ed.
        if (i > 0) out += top || list[i - 1].connector == msqlite::C_AND ? " AND " : " OR ";
        // An op of 0 marks an element that is itself a list; codes 1 to 6 pick a name from the
        // table.
        out += c.op == 0 ? read_back(c.list, false)
                         : read_back(c.left) + " " + (c.op < 7 ? names[c.op] : "?") + " " + read_back(c.right);
    }
    return top ? out : "[" + out + "]";
}

// The retry condition nests an OR list of alternatives, each but the first an AND list, in
// the view's AND-ed conditions: lists inside lists, also where a list is the last element
// or holds one element. Saved values: texts "s1", "s2", .., numbers 4, 5, .. by position.
TEST_F(ViewMessageTest, RetryConditionsTravelAsNestedLists) {
    auto col = [](const char *name) { return Bytes().u8(40).u8(0).str(name).data; };
    auto number = [](uint32_t v) { return Bytes().u8(34).u32(v).data; };
    auto text = [](const char *v) { return Bytes().u8(33).str(v).data; };
    // A connector stands before each element but the last, so three alternatives are written 160,
    // A, 160, B, C, 166. A nested list of one has no connector but keeps its 166, which is why
    // cusno > 4 ends in one, and it reads back without brackets. Two equal leading columns are
    // compared as a pair of lists, 50 with a count of 2: {name,code} = {'s1','s2'}.
    struct Case {
        const char *statement;
        Bytes bytes;  // between 173 and 164
        const char *read;
    } cases[] = {
        {"select cusno from pxcus010 order by cusno with retry", Bytes().u8(3).raw(col("cusno")).raw(number(4)).u8(166),
         "cusno > 4"},
        {"select cusno from pxcus010 where cusno < 9 order by cusno desc with retry repeat last row",
         Bytes().u8(161).u8(6).raw(col("cusno")).raw(number(4)).u8(166).u8(5).raw(col("cusno")).raw(number(9)).u8(166),
         "cusno <= 4 AND cusno < 9"},
        {"select name, cusno from pxcus010 where cusno > 0 order by name, cusno desc with retry",
         Bytes()
             .u8(161)
             .u8(160)
             .u8(3)
             .raw(col("name"))
             .raw(text("s1"))
             .u8(161)
             .u8(1)
             .raw(col("name"))
             .raw(text("s1"))
             .u8(5)
             .raw(col("cusno"))
             .raw(number(5))
             .u8(166)
             .u8(166)
             .u8(3)
             .raw(col("cusno"))
             .raw(number(0))
             .u8(166),
         "[name > 's1' OR [name = 's1' AND cusno < 5]] AND cusno > 0"},
        {"select name, code, cusno from pxcus010 order by name, code, cusno with retry",
         Bytes()
             .u8(160)
             .u8(3)
             .raw(col("name"))
             .raw(text("s1"))
             .u8(160)
             .u8(161)
             .u8(1)
             .raw(col("name"))
             .raw(text("s1"))
             .u8(3)
             .raw(col("code"))
             .raw(text("s2"))
             .u8(166)
             .u8(161)
             .u8(1)
             .u8(50)
             .u8(2)
             .raw(col("name"))
             .raw(col("code"))
             .u8(50)
             .u8(2)
             .raw(text("s1"))
             .raw(text("s2"))
             .u8(3)
             .raw(col("cusno"))
             .raw(number(6))
             .u8(166)
             .u8(166),
         "[name > 's1' OR [name = 's1' AND code > 's2'] OR [{name,code} = {'s1','s2'} AND cusno > 6]]"},
    };
    // Static, because the saved operands are left pointing at these texts.
    static char texts[][3] = {"s1", "s2", "s3"};
    for (const Case &c : cases) {
        DbView &v = build(c.statement);
        // The position counts all saved values, text or number. With name and cusno saved, the
        // name gets s1 and the number 4 + 1 = 5, as the third case expects.
        int position = 0;
        for (QpcRetryValue *r = Qpc_top->top->retry.saved; r != nullptr; r = r->next, ++position) {
            if (r->value->kind == QP_STRING)
                r->value->val.str = texts[position];
            else
                r->value->val.lng = 4 + position;
        }
        // Retrying: the view holds the retry condition's elements in place of the WHERE list.
        built_.conditions.clear();
        for (QpExprNode *n = Qpc_top->top->retry.conds; n != nullptr; n = n->next) built_.conditions.push_back(n);
        // The null pointer ends the list. The view's pointer is set only after this last
        // push_back, because growing the vector can move its storage.
        built_.conditions.push_back(nullptr);
        v.conditions = built_.conditions.data();
        ASSERT_EQ(exchange(last_rows(1)), 0) << c.statement;
        ASSERT_EQ(requests_.size(), 1u) << c.statement;
        std::string section = Bytes().u8(173).raw(c.bytes.data).u8(164).u8(178).data;
        EXPECT_NE(requests_[0].find(section), std::string::npos) << c.statement;
        msqlite::ViewMessage m = decode(requests_[0]);
        EXPECT_EQ(read_back(m.definition->query.where), c.read) << c.statement;
    }
}

TEST_F(ViewMessageTest, FieldsAreTracedAsTheyAreWritten) {
    build("select cusno from pxcus010");
    // Qpc_debug is global, so it goes back to 0 afterwards; later tests would trace as well
    // otherwise.
    Qpc_debug = QP_TRACE_STREAM_FIELDS;
    testing::internal::CaptureStderr();
    ASSERT_EQ(exchange(last_rows(1)), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    Qpc_debug = 0;
    // A section code starts a new trace line, t when sent and T when received. Fields show their
    // form before their value: bu2 for two bytes, bu1 for one, m8 for eight characters.
    EXPECT_NE(trace.find("\n(t170)DBV_TABLES (bu2)100 (bu1)1 (m8)pxcus010 (bu1)1 "), std::string::npos) << trace;
    EXPECT_NE(trace.find("(s)cusno "), std::string::npos) << trace;
    EXPECT_NE(trace.find("\n(t203)DBV_SEND_FETCH "), std::string::npos) << trace;
    EXPECT_NE(trace.find("\n(T222)DBV_RCV_FETCH_END "), std::string::npos) << trace;
}

// A driver's answer code outside the operator table is traced without a name and refused.
TEST_F(ViewMessageTest, AnAnswerCodeBeyondTheTableIsTracedWithoutAName) {
    build("select cusno from pxcus010");
    Qpc_debug = QP_TRACE_STREAM_FIELDS;
    for (int code : {0, 254, 255}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(exchange(Bytes().u32(1).u8(code)), -1) << code;
        std::string trace = testing::internal::GetCapturedStderr();
        // A known code has its name right after the parenthesis, as in (T222)DBV_RCV_FETCH_END;
        // here the space follows at once.
        EXPECT_NE(trace.find("\n(T" + std::to_string(code) + ") "), std::string::npos) << trace;
        EXPECT_EQ(kfx_errno, 522) << code;
    }
    Qpc_debug = 0;
}

TEST_F(ViewMessageTest, ParametersTravelWhenGiven) {
    QpOperand count{QP_LONG, {}};
    count.val.lng = 4;
    // Stands for a subquery that has its result already: the message takes the value 4 from
    // result_operand.
    EvalView subquery{};
    subquery.result_operand = &count;
    EvalView *subqueries[] = {&subquery, nullptr};
    HAL_clock now{};
    // The time-out travels as the seconds left, not as a clock time, so a deadline one second back
    // gives -1.
    ASSERT_EQ(HAL_getclock(&now), 0);
    struct Case {
        const char *name;
        const char *text;
        std::function<void(DbView &)> set;
        // The last byte is the code of the section that follows, which pins the parameter's place:
        // the row count, 208, comes right before the company, 207.
        Bytes bytes;
    } cases[] = {
        {"rows per fetch", "select cusno from pxcus010", [](DbView &v) { v.rows_per_fetch = 100; },
         Bytes().u8(185).u32(100).u8(183)},
        {"row count", "select cusno from pxcus010",
         [](DbView &v) {
             v.rows = 2;
             v.flags |= DBV_SEND_ROWS;
         },
         Bytes().u8(208).u32(2).u8(207)},
        {"prepared set", "select cusno from pxcus010 as prepared set", [](DbView &) {},
         Bytes().u8(178).u8(209).u8(207)},
        {"subquery results", "select cusno from pxcus010", [&](DbView &v) { v.subquery_views = subqueries; },
         Bytes().u8(210).u8(1).u8(0).u8(34).u32(4).u8(203)},
        {"time-out", "select cusno from pxcus010", [&](DbView &) { Qpc_top->deadline = now.seconds - 1; },
         Bytes().u8(215).u32(static_cast<uint32_t>(-1)).u8(203)},
    };
    for (const Case &c : cases) {
        DbView &v = build(c.text);
        // Runs after build(), because it changes the view just built and the statement that
        // Qpc_top now points to.
        c.set(v);
        ASSERT_EQ(exchange(last_rows(1)), 0) << c.name;
        EXPECT_NE(requests_[0].find(c.bytes.data), std::string::npos) << c.name;
        EXPECT_NO_THROW(decode(requests_[0])) << c.name;
    }
    msqlite::ViewMessage m = decode(requests_[0]);
    EXPECT_EQ(m.timeout, -1);
    EXPECT_FALSE(view_.flags & DBV_SEND_ROWS);
}
