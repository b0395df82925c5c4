// Test helper: the driver's side of the SQL agent exchange as a script. Each SQL_MESSAGE the
// client sends is recorded; the next scripted answer goes to the packet handler, as the
// database client hands it over, before the exchange returns.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/kfx_server.h"
#include "sql/NetWork/SQLAgentDriverCalls.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/SQLTokenString.h"

using Bytes = std::vector<unsigned char>;

inline Bytes BytesOf(const SQLTokenString &ts) {
    const char *p;
    int len;
    ts.GetString(p, len);
    return Bytes(p, p + len);
}

// Builds item sequences: Items().Token(200).Bs4(5) ...
class Items {
public:
    Items &Token(int code) {
        return add([&](SQLTokenString &t) { t.AppendToken(static_cast<SQLNWToken>(code)); });
    }
    Items &Bs2(short v) {
        return add([&](SQLTokenString &t) { t.AppendBs2(v); });
    }
    Items &Bs4(int v) {
        return add([&](SQLTokenString &t) { t.AppendBs4(v); });
    }
    Items &Bs8(long long v) {
        return add([&](SQLTokenString &t) { t.AppendBs8(v); });
    }
    Items &Double(double v) {
        return add([&](SQLTokenString &t) { t.AppendDouble(v); });
    }
    Items &Memory(const std::string &s) {
        return add([&](SQLTokenString &t) { t.AppendMemory(s.data(), static_cast<unsigned short>(s.size())); });
    }
    Items &Raw(const Bytes &b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Bytes bytes;

private:
    Items &add(const std::function<void(SQLTokenString &)> &write) {
        SQLTokenString t;
        write(t);
        Bytes b = BytesOf(t);
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

// Frames packets into an answer buffer: each a SQLNWTbs4 length and the packet.
inline Bytes Framed(const std::vector<Bytes> &packets) {
    Bytes out;
    for (const Bytes &p : packets) {
        Bytes frame = Items().Bs4(static_cast<int>(p.size())).bytes;
        out.insert(out.end(), frame.begin(), frame.end());
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline Bytes EndOfSet(int id) { return Items().Token(SQLNWTEndOfSet).Bs4(id).bytes; }
inline Bytes RowsProcessed(int id, int rows) { return Items().Token(SQLNWTNrRowsProcessed).Bs4(id).Bs4(rows).bytes; }
inline Bytes DiagRec(int id, int state, const std::string &sqlState, int native, const std::string &text) {
    return Items().Token(SQLNWTDiagRec).Bs4(id).Token(state).Memory(sqlState).Bs4(native).Memory(text).bytes;
}
// A result set of INTEGER rows: one null map byte (code 2 for the first column) and the value.
inline Bytes IntegerRows(int id, const std::vector<int> &values) {
    Items items;
    items.Token(SQLNWTResultSet).Bs4(id).Bs4(static_cast<int>(values.size()));
    for (int v : values) items.Memory(std::string(1, '\x80')).Bs4(v);
    return items.bytes;
}

// One packet the client sent, split into its head and the rest.
struct SentPacket {
    int head;  // SQLNWTPacketForStmt or SQLNWTPacketForDriver
    int id;    // statement packets only
    int kind;
    Bytes body;  // the items after the kind
};

class ScriptedDriver {
public:
    ScriptedDriver() {
        active = this;
        saved = sqlAgentDriverCalls;
        sqlAgentDriverCalls = {getServer, commuPackets, sendDictionaries};
        for (int i = 0; i < 3; ++i) {
            servers[i] = _kfx_server{};
            servers[i].server_id = 10 + i;
            sessions[i] = _kfx_session{};
            sessions[i].server = &servers[i];
            sessions[i].driver_session_id = 100 + i;
        }
    }
    ~ScriptedDriver() {
        sqlAgentDriverCalls = saved;
        active = nullptr;
        SQLNetAgentClient::DeleteInstance();
    }

    // The driver session getServer hands out next (index into sessions).
    int driver = 0;
    int getServerError = 0;
    _kfx_server servers[3];
    _kfx_session sessions[3];

    // Answers, one per exchange in order; an exchange beyond them answers nothing.
    std::deque<Bytes> answers;
    // An exchange that fails with this kfx_errno before any answer (0: none).
    int failNextExchange = 0;
    std::vector<Bytes> sent;
    std::vector<const _kfx_server *> sentTo;
    // Dictionary requests: the session and the entries.
    struct Dictionaries {
        _kfx_session *session;
        Bytes entries;
    };
    std::vector<Dictionaries> dictionaries;
    int dictionaryError = 0;

    // The packets of the i-th exchange.
    std::vector<SentPacket> Packets(size_t exchange) const {
        std::vector<SentPacket> out;
        const Bytes &b = sent.at(exchange);
        SQLTokenString ts(reinterpret_cast<const char *>(b.data()), static_cast<int>(b.size()));
        while (!ts.AtEnd()) {
            int length = ts.GetBs4();
            int start = ts.GetReadOffset();
            SentPacket p{};
            p.head = ts.GetToken();
            if (p.head == SQLNWTPacketForStmt) p.id = ts.GetBs4();
            p.kind = ts.GetToken();
            p.body.assign(b.begin() + ts.GetReadOffset(), b.begin() + start + length);
            out.push_back(p);
            ts.SetReadOffset(start + length);
        }
        return out;
    }
    std::vector<int> Kinds(size_t exchange) const {
        std::vector<int> kinds;
        for (const SentPacket &p : Packets(exchange)) kinds.push_back(p.kind);
        return kinds;
    }

    static ScriptedDriver *active;

private:
    static int getServer(server_spec *, int, _kfx_session **session, _kfx_server **server, int) {
        if (active->getServerError) {
            kfx_errno = active->getServerError;
            return -1;
        }
        *session = &active->sessions[active->driver];
        *server = &active->servers[active->driver];
        return 0;
    }
    static int commuPackets(_kfx_server *server, const unsigned char *bytes, long length) {
        active->sent.emplace_back(bytes, bytes + length);
        active->sentTo.push_back(server);
        if (active->failNextExchange) {
            kfx_errno = active->failNextExchange;
            active->failNextExchange = 0;
            return -1;
        }
        Bytes answer;
        if (!active->answers.empty()) {
            answer = std::move(active->answers.front());
            active->answers.pop_front();
        }
        // The database client's receive buffer: reused by any nested exchange.
        static Bytes receiveBuffer;
        receiveBuffer = answer;
        kfx_commu record{};
        record.code = 10;
        record.sql_answer = receiveBuffer.data();
        record.sql_answer_length = static_cast<long>(receiveBuffer.size());
        if (SQLNetAgentClientPacketsHandler(&record, record.sql_answer_length) < 0) return -1;
        return 0;
    }
    static int sendDictionaries(_kfx_session *session, int n, const unsigned char *entries, int) {
        active->dictionaries.push_back({session, Bytes(entries, entries + 10 * n)});
        if (active->dictionaryError) {
            kfx_errno = active->dictionaryError;
            return -1;
        }
        return 0;
    }

    SQLAgentDriverCalls saved;
};

inline ScriptedDriver *ScriptedDriver::active = nullptr;
