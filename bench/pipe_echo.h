// A child process at the far end of two pipes that answers the requests of a list of exchanges
// (bytes asked, bytes answered) in turn, round after round: the pipe floor of a driver
// conversation.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "wire.h"

namespace bench_pipes {

struct PipeEcho {
    using Exchanges = std::vector<std::pair<size_t, size_t>>;
    explicit PipeEcho(Exchanges exchanges) : exchanges_(std::move(exchanges)) {
        int req[2], ans[2];
        if (::pipe(req) != 0) return;
        if (::pipe(ans) != 0) {
            ::close(req[0]);
            ::close(req[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(req[1]);
            ::close(ans[0]);
            msqlite::WireIn in(req[0]);
            msqlite::WireOut out(ans[1]);
            try {
                for (;;)
                    for (auto [asked, answered] : exchanges_) {
                        in.block(asked);
                        std::vector<uint8_t> reply(answered, 1);
                        out.bytes(reply.data(), reply.size());
                        out.flush();
                    }
            } catch (...) {
            }
            ::_exit(0);
        }
        ::close(req[0]);
        ::close(ans[1]);
        to_ = req[1];
        from_ = ans[0];
        out_ = std::make_unique<msqlite::WireOut>(to_);
        in_ = std::make_unique<msqlite::WireIn>(from_);
    }
    ~PipeEcho() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    bool ok() const { return child_ > 0; }
    // One request and its answer per exchange.
    void round() {
        for (auto [asked, answered] : exchanges_) {
            std::vector<uint8_t> request(asked, 0);
            out_->bytes(request.data(), request.size());
            out_->flush();
            benchmark::DoNotOptimize(in_->block(answered).data());
        }
    }

private:
    Exchanges exchanges_;
    pid_t child_ = -1;
    int to_ = -1, from_ = -1;
    std::unique_ptr<msqlite::WireOut> out_;
    std::unique_ptr<msqlite::WireIn> in_;
};

}  // namespace bench_pipes
