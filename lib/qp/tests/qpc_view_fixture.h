// A database view built by hand over a parsed statement, bound to a scripted driver: each exchange answers from a
// script and hands back the request bodies.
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
#include "hand_built_view.h"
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
    RDS *set_of(const std::vector<const _dd_column *> &columns) { return built_.set_of(columns); }

    // The view of the statement's first table on the scripted driver, company 100.
    DbView &build(const std::string &text) {
        SqlId *id = parse(text);
        EXPECT_NE(id, nullptr) << reports();
        built_.build(id);
        view_.compnr = 100;
        view_.attachment = &attachment_;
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

    qp_test::HandBuiltView built_;
    DbView &view_ = built_.view;
    std::vector<QpcTable *> &tables_ = built_.tables;
    std::vector<QpcOutCol> &outcols_ = built_.outcols;
    std::vector<unsigned char> &row_ = built_.row;
    std::vector<RDS *> &sets_ = built_.sets;
    DriverEntry driver_{};
    DriverAttachment attachment_{};
    _kfx_server server_{};
    _kfx_session session_{};
    // A driver that serves no table of the definitions: asked dictionaries are not sent.
    char driver_args_[9] = "scripted";
    serv_spec spec_{0, driver_args_, driver_args_, nullptr, nullptr};
    std::vector<std::string> requests_, frames_;
};
