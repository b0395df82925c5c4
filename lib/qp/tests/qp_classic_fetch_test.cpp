// What a fetch delivers for one row through the put callback: the values of the items'
// output columns, the special values of columns a row left without a value (with 303 and the
// reference column named once), the company number of a _compnr item without a column, the
// end of the rows (110, 111) and the traces of the values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/user_info.h"
#include "hal/hal.h"
#include "qp/classic_sql.h"
#include "qp/qpc_conditions.h"
#include "qp/qpc_view_eval.h"
#include "qp/qpc_views.h"
#include "qp_dictionary_fixture.h"
#include "qpd/dd_records.h"

namespace {

// Fetches through a hand-made evaluation view and records each delivered value as text in g_puts.
// executed() parses a select, marks it executed and points its items at outcols_, whose values lie
// in values_; set() then fills a column, and classic_sql_fetch hands it to put_var. Since
// executed() reassigns both vectors, set() must come after it, and a handle from an earlier call
// must not be fetched from any more. Expected texts contain marks that expand() replaces with the
// columns' real types and widths.
std::vector<std::string> g_puts;

// Builds one record such as "c t<T> [\0\0\0\7] d1": the variable's name, the type, the bytes and
// the first number behind info, or -1 without info. Bytes that are not printable ASCII appear as a
// backslash and their decimal value, which keeps binary numbers comparable as text.
void put_var(void *var, const void *value, int type, int length, const void *info) {
    std::string bytes;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<const unsigned char *>(value)[i];
        bytes += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : "\\" + std::to_string(c);
    }
    const int *depth = static_cast<const int *>(info);
    g_puts.push_back(std::string(static_cast<const char *>(var)) + " t" + std::to_string(type) + " [" + bytes + "] d" +
                     std::to_string(depth != nullptr ? depth[0] : -1));
}

// The state of one output column for the row.
struct ColumnValue {
    uint8_t state;
    const char *bytes;
};

// The bytes stored for the two columns, the puts expected in the notation of put_var and expand(),
// and the error and message expected on the handle. An empty message also stands for a null one.
struct FetchCase {
    const char *name;
    ColumnValue cusno;
    ColumnValue city;
    const char *puts;
    int error;
    const char *message;
};

// The text of each variable is the name put_var prints, so a record shows which variable was
// written to.
char g_cusno_var[] = "c";
char g_city_var[] = "n";

class ClassicFetchTest : public QpDictionaryTest, public testing::WithParamInterface<FetchCase> {
protected:
    void SetUp() override {
        QpDictionaryTest::SetUp();
        put_ = classic_sql_init_func(SQL_PUT_EXTVAR, reinterpret_cast<QpcFunc>(put_var));
        g_puts.clear();
        // No character is set for unreferenced values, and the Unreferenced case expects stars
        // under this setting.
        user_info.noref_ch = '\0';
    }
    void TearDown() override {
        classic_sql_init_func(SQL_PUT_EXTVAR, put_);
        QpDictionaryTest::TearDown();
    }
    // An executed SELECT whose next row is the one given: the select items read hand-made
    // output columns, and the evaluation view yields the row once.
    SqlId *executed(const char *text, int rows) {
        SqlId *id = parse(text);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here, null is returned, and the tests assert on the result.
        EXPECT_NE(id, nullptr) << reports();
        if (id == nullptr) return nullptr;
        Qpc_top = id;
        id->top->views = static_cast<QueryViews *>(qpc_alloc(sizeof(QueryViews)));
        EvalView *eval = get_new_view(&id->eval_views);
        eval->flags = EV_STREAMED;
        eval->conditions = make_ENDQ_expr();
        // Limits how many rows the view yields: with 1, the first fetch succeeds and the second
        // finds the end.
        eval->row_limit = rows;
        id->top->views->eval = eval;
        // Sized before the loop, because the items keep pointers to these elements and to the
        // strings' bytes, and growing either vector would leave them dangling. This allows for at
        // most 4 items with values of up to 64 bytes.
        outcols_.assign(4, QpcOutCol{});
        values_.assign(4, std::string(64, '\0'));
        int i = 0;
        for (QpcSelPart *s = id->top->sel; s != nullptr; s = s->next) {
            // Unresolved and _compnr items get no output column and do not advance i, so outcols_
            // holds just the remaining items, without gaps.
            if (!(s->flags & QSEL_RESOLVED) || (s->flags & QSEL_COMPNR)) continue;
            auto *col = static_cast<QpcCol *>(s->column);
            outcols_[i] =
                QpcOutCol{col, 0, 0, QVS_VALUE, static_cast<int16_t>(col->column->size), 0, values_[i].data(), nullptr};
            s->bound = &outcols_[i++];
        }
        classic_sql_sel_bind(id, "c", g_cusno_var);
        classic_sql_sel_bind(id, "n", g_city_var);
        id->compnr = 123;
        // Set by hand in place of an execution, so that the fetch is accepted.
        id->state = SQLID_EXECUTED;
        return id;
    }
    void set(int i, const ColumnValue &v) {
        outcols_[i].state = v.state;
        // The number's bytes contain zeros, where strlen would stop, so 4 bytes are always taken
        // for column 0. Its literals must therefore be at least that long.
        std::string bytes(v.bytes, i == 1 ? strlen(v.bytes) : 4);
        // Blanks fill the rest of the column, as a stored name would have them.
        bytes.resize(static_cast<size_t>(outcols_[i].length), ' ');
        memcpy(outcols_[i].value, bytes.data(), bytes.size());
    }
    // The expected text with <R> "Rome", <B> blanks and <S> stars filled to the name's size,
    // <T> and <U> the two columns' DD types.
    std::string expand(std::string text) const {
        auto fill = [&](const std::string &mark, std::string with) {
            // A single character is repeated, while a longer text is padded with blanks: at a
            // length of 6, "*" becomes "******" and "Rome" gets two blanks.
            with.resize(static_cast<size_t>(outcols_[1].length), with.size() == 1 ? with[0] : ' ');
            // Replaces until the mark is gone, so the replacement must not contain the mark
            // itself.
            for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), with);
        };
        fill("<R>", "Rome");
        fill("<B>", " ");
        fill("<S>", "*");
        auto type = [&](const std::string &mark, int i) {
            for (size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), std::to_string(outcols_[i].col->column->type));
        };
        type("<T>", 0);
        type("<U>", 1);
        return text;
    }
    // Puts the records in the order of delivery, separated by "; ", as the expected texts are
    // written.
    static std::string joined() {
        std::string out;
        for (const std::string &p : g_puts) out += (out.empty() ? "" : "; ") + p;
        return out;
    }

    std::vector<QpcOutCol> outcols_;
    std::vector<std::string> values_;
    QpcFunc put_ = nullptr;
};

}  // namespace

TEST_P(ClassicFetchTest, DeliversTheRowsValues) {
    const FetchCase &c = GetParam();
    SqlId *id = executed("select cusno :c, name :n from pxcus010", 1);
    ASSERT_NE(id, nullptr);
    // Makes the first selected column the table's reference column, the one that the message is
    // expected to name when a value is missing.
    id->top->tables->ref_column = static_cast<QpcCol *>(id->top->sel->column)->column;
    set(0, c.cusno);
    set(1, c.city);
    ASSERT_EQ(classic_sql_fetch(id), 0) << reports();
    EXPECT_EQ(joined(), expand(c.puts));
    EXPECT_EQ(id->error, c.error);
    EXPECT_STREQ(id->errmsg != nullptr ? id->errmsg : "", c.message);
}

// The Null and Unreferenced cases store ordinary bytes under a special state, so they pass only if
// the state decides and the bytes are ignored: a null number arrives as zeros, a null name as
// blanks and an unreferenced name as stars. Both still deliver the row and set 303 on the handle.
INSTANTIATE_TEST_SUITE_P(Cases, ClassicFetchTest,
                         testing::Values(FetchCase{"Values",
                                                   {QVS_VALUE, "\0\0\0\7"},
                                                   {QVS_VALUE, "Rome"},
                                                   "c t<T> [\\0\\0\\0\\7] d1; n t<U> [<R>] d1",
                                                   0,
                                                   ""},
                                         FetchCase{"Null",
                                                   {QVS_NULL, "\1\1\1\1"},
                                                   {QVS_NULL, "Rome"},
                                                   "c t<T> [\\0\\0\\0\\0] d1; n t<U> [<B>] d1",
                                                   303,
                                                   "pxcus010.cusno"},
                                         FetchCase{"Unreferenced",
                                                   {QVS_VALUE, "\0\0\0\7"},
                                                   {QVS_UNREF, "Rome"},
                                                   "c t<T> [\\0\\0\\0\\7] d1; n t<U> [<S>] d1",
                                                   303,
                                                   "pxcus010.cusno"}),
                         [](const testing::TestParamInfo<FetchCase> &info) { return std::string(info.param.name); });

TEST_F(ClassicFetchTest, TheEndAfterRowsIs110AndWithoutAny111) {
    SqlId *id = executed("select cusno :c from pxcus010", 1);
    ASSERT_NE(id, nullptr);
    set(0, {QVS_VALUE, "\0\0\0\1"});
    ASSERT_EQ(classic_sql_fetch(id), 0);
    EXPECT_EQ(classic_sql_fetch(id), -1);
    EXPECT_EQ(kfx_errno, 110);
    SqlId *none = executed("select cusno :c from pxcus010", 0);
    ASSERT_NE(none, nullptr);
    // The view is exhausted before the first fetch, so no row was ever delivered and the end is
    // 111. Fetching again gives 110, so 111 is reported only once.
    none->top->views->eval->state = EV_EXHAUSTED;
    EXPECT_EQ(classic_sql_fetch(none), -1);
    EXPECT_EQ(kfx_errno, 111);
    EXPECT_EQ(classic_sql_fetch(none), -1);
    EXPECT_EQ(kfx_errno, 110);
}

// The deadline is set at the first fetch from any time-out but 0, a negative one already passed.
TEST_F(ClassicFetchTest, TheFirstFetchSetsTheDeadlineFromTheTimeOut) {
    for (int seconds : {0, -1, 5}) {
        SqlId *id = executed("select cusno :c from pxcus010", 1);
        ASSERT_NE(id, nullptr);
        set(0, {QVS_VALUE, "\0\0\0\1"});
        ASSERT_EQ(classic_sql_set_timeout(id, seconds), 0);
        // The clock is read on both sides of the fetch because a second may pass in between: with
        // 5 seconds and readings of 100 and 101, a deadline of 105 or 106 is right.
        HAL_clock before, after;
        ASSERT_EQ(HAL_getclock(&before), 0);
        ASSERT_EQ(classic_sql_fetch(id), 0);
        ASSERT_EQ(HAL_getclock(&after), 0);
        // 0 means no time-out, and the deadline stays 0.
        if (seconds == 0) {
            EXPECT_EQ(id->deadline, 0);
            continue;
        }
        EXPECT_GE(id->deadline, before.seconds + seconds) << seconds;
        EXPECT_LE(id->deadline, after.seconds + seconds) << seconds;
    }
}

TEST_F(ClassicFetchTest, TheReferenceColumnIsNamedOnceAndTheValuesTraced) {
    SqlId *id = executed("select cusno :c, name :n from pxcus010", 1);
    ASSERT_NE(id, nullptr);
    id->top->tables->ref_column = static_cast<QpcCol *>(id->top->sel->column)->column;
    set(0, {QVS_NULL, "\0\0\0\0"});
    set(1, {QVS_NULL, "x"});
    Qpc_debug = QP_TRACE_OPERATIONS;
    testing::internal::CaptureStderr();
    // The result is kept and asserted only after the capture has ended and tracing is off, since a
    // failing ASSERT leaves the test at once and would skip both.
    int result = classic_sql_fetch(id);
    std::string trace = testing::internal::GetCapturedStderr();
    Qpc_debug = 0;
    ASSERT_EQ(result, 0);
    // Both columns are null, yet the exact comparison allows the name only once.
    EXPECT_STREQ(id->errmsg, "pxcus010.cusno");
    EXPECT_EQ(id->error, 303);
    // The missing values do not stop the delivery: both variables are still written.
    EXPECT_EQ(g_puts.size(), 2u);
    EXPECT_FALSE(trace.empty());
}
