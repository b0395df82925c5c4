// A database view built by hand over a parsed statement, as the optimiser builds it, bound
// to a scripted driver: each exchange answers from a script and hands back the request bodies.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/kfx_server.h"
#include "dbc/tabledef.h"
#include "qp/qpc_tables.h"
#include "qp/qpc_view_messages.h"
#include "qp/rds.h"
#include "qp_dictionary_fixture.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"
#include "scripted_peer.h"
#include "view_message.h"

using dbc_test::Bytes;

class ViewMessageTest : public QpDictionaryTest {
protected:
    void SetUp() override {
        QpDictionaryTest::SetUp();
        kfx_init_commu();
        classic_qpc_install();
        kfx_errno = 0;
    }
    void TearDown() override {
        for (RDS *set : sets_) rds_close(set);
        QpDictionaryTest::TearDown();
    }

    // A set of the DD columns' types, reduced as drivers send rows.
    RDS *set_of(const std::vector<const _dd_column *> &columns) {
        std::vector<RdsCol> cols(columns.size());
        int offset = 0;
        for (size_t i = 0; i < columns.size(); ++i) offset += make_rds_from_dd(&cols[i], columns[i], offset, 0);
        RDS *set = rds_open_io_rds(offset, RDS_MAX_ROW, cols.data(), static_cast<int>(cols.size()), 0, 0, nullptr);
        sets_.push_back(set);
        return set;
    }

    // The view of the statement's first table: its conditions, host variables and the
    // selected columns as output columns, on the scripted driver.
    DbView &build(const std::string &text) {
        SqlId *id = parse(text);
        EXPECT_NE(id, nullptr) << reports();
        Qpc_top = id;
        QpcQuery *q = id->top;
        tables_ = {q->tables, nullptr};
        q->tables->order = 1;
        conditions_.clear();
        for (QpExprNode *n = q->where; n != nullptr; n = n->next) conditions_.push_back(n);
        conditions_.push_back(nullptr);
        hostvars_.clear();
        for (QpcHostvar *v = id->hostvars; v != nullptr; v = v->next) hostvars_.push_back(v);
        hostvars_.push_back(nullptr);
        outcols_.clear();
        std::vector<const _dd_column *> columns;
        for (QpcSelPart *s = q->sel; s != nullptr; s = s->next) {
            auto *col = static_cast<QpcCol *>(s->column);
            outcols_.push_back(QpcOutCol{col, DBV_NONE, 0, 0, 0, static_cast<int16_t>(outcols_.size()), nullptr, nullptr});
            columns.push_back(col->column);
        }
        view_ = DbView{};
        view_.tables = tables_.data();
        view_.conditions = q->where != nullptr ? conditions_.data() : nullptr;
        view_.hostvars = id->hostvars != nullptr ? hostvars_.data() : nullptr;
        view_.query = q;
        view_.outcols = outcols_.data();
        view_.noutcols = static_cast<int16_t>(outcols_.size());
        view_.result = columns.empty() ? nullptr : set_of(columns);
        row_.assign(view_.result != nullptr ? view_.result->row_len : 0, 0);
        view_.row = reinterpret_cast<char *>(row_.data());
        view_.compnr = 100;
        view_.result_state = DBV_READY;
        view_.send_state = DBV_SENT_NOTHING;
        view_.flags = DBV_COMPNR_PENDING | DBV_SELECT;
        view_.attachment = &attachment_;
        id->db_views = &view_;
        attachment_ = DriverAttachment{};
        attachment_.driver = &driver_;
        attachment_.session = &session_;
        attachment_.server = &server_;
        session_.server = &server_;
        server_.current = &spec_;
        session_.driver_session_id = 3;
        return view_;
    }

    // One exchange of view (0 or -1) against the scripted answers; the request bodies after
    // their frames (code 17, view id, session id) in requests_.
    int exchange(const Bytes &answers, const std::function<int(DbView *)> &run = dbv_request) {
        dbc_test::ScriptedPeer peer(answers.data);
        server_.in = peer.streams()->input;
        server_.out = peer.streams()->output;
        int result = run(&view_);
        split(peer.request());
        server_.in = server_.out = nullptr;
        return result;
    }
    void split(const std::string &bytes) {
        requests_.clear();
        frames_.clear();
        // A body ends at its 206; the layout tells where, so the decoder finds each one's end.
        size_t at = 0;
        while (at + 9 <= bytes.size()) {
            frames_.push_back(bytes.substr(at, 9));
            std::vector<uint8_t> rest(bytes.begin() + static_cast<long>(at) + 9, bytes.end());
            size_t length = body_length(rest);
            requests_.push_back(bytes.substr(at + 9, length));
            at += 9 + length;
        }
    }
    // The length of the first body in bytes: what msqlite's decoder takes of them.
    static size_t body_length(const std::vector<uint8_t> &bytes) {
        for (size_t n = 1; n <= bytes.size(); ++n) {
            msqlite::WireIn in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
            try {
                msqlite::read_view_message(in);
                return n;
            } catch (const msqlite::ChannelEnd &) {
            }
        }
        return bytes.size();
    }
    static msqlite::ViewMessage decode(const std::string &body) {
        msqlite::WireIn in(std::vector<uint8_t>(body.begin(), body.end()));
        return msqlite::read_view_message(in);
    }
    // The stream image of rows of the set's layout (each row's columns as big-endian bytes).
    static std::string image_of(RDS *set, const std::vector<std::vector<unsigned char>> &rows) {
        for (const auto &row : rows) rds_put_seq(set, row.data());
        Stream *s = sopenVariableByteArray("w", 0, 0);
        rds_write_to_sp(set, s);
        sflush(s);
        void *start = nullptr;
        long length = 0;
        getByteArrayProperties(s, &start, &length);
        std::string bytes(static_cast<const char *>(start), static_cast<size_t>(length));
        sclose(s);
        rds_reset(set, 1);
        return bytes;
    }

    DbView view_{};
    DriverEntry driver_{};
    DriverAttachment attachment_{};
    _kfx_server server_{};
    _kfx_session session_{};
    // A driver that serves no table of the definitions: asked dictionaries are not sent.
    char driver_args_[9] = "scripted";
    serv_spec spec_{0, driver_args_, driver_args_, nullptr, nullptr};
    std::vector<QpcTable *> tables_;
    std::vector<QpExprNode *> conditions_;
    std::vector<QpcHostvar *> hostvars_;
    std::vector<QpcOutCol> outcols_;
    std::vector<unsigned char> row_;
    std::vector<RDS *> sets_;
    std::vector<std::string> requests_, frames_;
};
