// The driver's channel over the host's in-process chunk stream: the request is already in
// the stream when the main loop runs, and the answer goes back there before it returns.
#pragma once
#include "wire.h"

struct ipc_connect;

namespace msqlib {

class InprocChannel : public msqlite::Channel {
public:
    // The connection of the main-loop call in progress.
    void use(ipc_connect *connection) { connection_ = connection; }
    size_t read(void *out, size_t n) override;
    // Nothing is ever waited for: what is not in the stream will not come.
    bool idle(int) override { return false; }
    void write(const void *bytes, size_t n) override;

private:
    ipc_connect *connection_ = nullptr;
};

}  // namespace msqlib
