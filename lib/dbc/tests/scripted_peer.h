// A scripted driver on a socket pair: the answer is written before the request is made, the
// peer's side is then shut for writing, and the request bytes are collected afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "nw_1/ipc.h"

namespace dbc_test {

// Builds wire bytes.
struct Bytes {
    std::string data;
    Bytes &u8(int v) {
        data += static_cast<char>(v);
        return *this;
    }
    Bytes &u16(int v) { return u8(v >> 8).u8(v); }
    Bytes &u32(uint32_t v) {
        return u8(static_cast<int>(v >> 24)).u8(static_cast<int>(v >> 16)).u16(static_cast<int>(v));
    }
    Bytes &str(const std::string &s) {
        data += s;
        data += '\0';
        return *this;
    }
    Bytes &raw(const std::string &s) {
        data += s;
        return *this;
    }
};

class ScriptedPeer {
public:
    // tolerate: the channel reports -1 instead of ending the process.
    explicit ScriptedPeer(const std::string &answer, bool tolerate = true);
    ~ScriptedPeer();
    IpcStreams *streams() { return &streams_; }
    // The bytes the client sent (closes the client's side first).
    std::string request();

private:
    IpcStreams streams_{};
    int peer_ = -1;
    bool closed_ = false;
};

}  // namespace dbc_test
