// Stream primitives over a pipe against raw read and write of the same bytes.
// Another process drains or feeds the pipe, so each side runs at full speed.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "al_1/stream.h"

namespace {

// Moves 64 KiB per iteration through a pipe, with one side in this process and the other in a
// forked child. PipePeer owns the child and the parent's descriptor; each benchmark uses that
// descriptor directly or wraps a dup of it in a Stream. The child stops only when every copy of
// the parent's end is closed, so a Stream is closed before its PipePeer is destroyed. Transfer
// sizes must divide 65536 and be multiples of 4, because the loops step in whole chunks and whole
// values.
constexpr int VALUES = 16384;  // 64 KiB of 4-byte fields per iteration
constexpr long BYTES = VALUES * 4L;

// A pipe whose other end is served by a child process until the parent closes its end.
class PipePeer {
public:
    // Named for what the child does: DRAIN reads what the parent writes, FEED writes what the
    // parent reads.
    enum Role { DRAIN, FEED };
    explicit PipePeer(Role role) {
        int fds[2];
        if (pipe(fds) != 0) abort();
        // A pipe reads from fds[0] and writes to fds[1], so a parent facing a DRAIN child keeps
        // fds[1].
        int mine = role == DRAIN ? fds[1] : fds[0];
        int theirs = role == DRAIN ? fds[0] : fds[1];
        child_ = fork();
        if (child_ == 0) {
            // Without this the child would hold the parent's end open itself: a draining read
            // would never see end of file, and a feeding write would never find the reader gone.
            close(mine);
            std::vector<unsigned char> buffer(65536);
            for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(i * 31);
            // Restores the default action in case an ignored SIGPIPE was inherited, so that
            // writing after the parent has closed ends the child.
            signal(SIGPIPE, SIG_DFL);
            for (;;) {
                ssize_t n = role == DRAIN ? read(theirs, buffer.data(), buffer.size())
                                          : write(theirs, buffer.data(), buffer.size());
                // _exit skips exit handlers and the flushing of stdio buffers copied from the
                // parent, which would otherwise print output twice.
                if (n <= 0) _exit(0);
            }
        }
        close(theirs);
        fd_ = mine;
    }
    ~PipePeer() {
        // The close is what makes the child finish, so it must come before the wait; the other
        // order would block forever. The wait then reaps the child.
        close(fd_);
        waitpid(child_, nullptr, 0);
    }
    int fd() const { return fd_; }

private:
    pid_t child_;
    int fd_;
};

// Builds the bytes of one iteration in advance, most significant byte first. The multiplication
// wraps modulo 2^32: i = 1 gives 0x9E3779B1, stored as 9E 37 79 B1, and i = 2 gives 3C 6E F3 62.
std::vector<unsigned char> encoded_values() {
    std::vector<unsigned char> bytes(static_cast<size_t>(BYTES));
    for (int i = 0; i < VALUES; ++i) {
        uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
        for (int k = 0; k < 4; ++k)
            bytes[static_cast<size_t>(i * 4 + k)] = static_cast<unsigned char>(v >> (24 - 8 * k));
    }
    return bytes;
}

void BM_PipeWrite_StreamPrimitives(benchmark::State &state) {
    PipePeer peer(PipePeer::DRAIN);
    // The stream gets its own duplicate, leaving the peer's descriptor for the PipePeer destructor
    // to close.
    Stream *out = screate_local(dup(peer.fd()), "w", 0, static_cast<int>(state.range(0)), nullptr);
    for (auto _ : state) {
        for (int i = 0; i < VALUES; ++i) w_bu4(out, static_cast<uint32_t>(i) * 2654435761u);
        // Flushing inside the loop charges each iteration with all of its own bytes, rather than
        // leaving a tail in the buffer.
        sflush(out);
    }
    sclose(out);
    state.SetBytesProcessed(state.iterations() * BYTES);
}

void BM_PipeWrite_Raw(benchmark::State &state) {
    PipePeer peer(PipePeer::DRAIN);
    std::vector<unsigned char> bytes = encoded_values();
    const long chunk = state.range(0);
    for (auto _ : state) {
        // Every write takes a full chunk, so the last one stays within the vector only because
        // chunk divides BYTES.
        for (long at = 0; at < BYTES; at += chunk)
            if (write(peer.fd(), bytes.data() + at, static_cast<size_t>(chunk)) != chunk)
                state.SkipWithError("short write");
    }
    state.SetBytesProcessed(state.iterations() * BYTES);
}

// The block functions with the pre-encoded bytes, in pieces of the transfer size.
void BM_PipeWrite_StreamBlocks(benchmark::State &state) {
    PipePeer peer(PipePeer::DRAIN);
    const long chunk = state.range(0);
    Stream *out = screate_local(dup(peer.fd()), "w", 0, static_cast<int>(chunk), nullptr);
    std::vector<unsigned char> bytes = encoded_values();
    for (auto _ : state) {
        for (long at = 0; at < BYTES; at += chunk) swrite_blok(bytes.data() + at, chunk, out);
        sflush(out);
    }
    sclose(out);
    state.SetBytesProcessed(state.iterations() * BYTES);
}

// The hand-written alternative: values encoded into a local buffer, written in chunks.
void BM_PipeWrite_RawEncoded(benchmark::State &state) {
    PipePeer peer(PipePeer::DRAIN);
    const long chunk = state.range(0);
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    for (auto _ : state) {
        long used = 0;
        for (int i = 0; i < VALUES; ++i) {
            uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
            unsigned char *p = buffer.data() + used;
            p[0] = static_cast<unsigned char>(v >> 24);
            p[1] = static_cast<unsigned char>(v >> 16);
            p[2] = static_cast<unsigned char>(v >> 8);
            p[3] = static_cast<unsigned char>(v);
            used += 4;
            // Reached exactly because used grows by 4 and chunk is a multiple of 4. As chunk also
            // divides BYTES, nothing is left in the buffer after the last value.
            if (used == chunk) {
                if (write(peer.fd(), buffer.data(), static_cast<size_t>(chunk)) != chunk) state.SkipWithError("short");
                used = 0;
            }
        }
        // Makes the compiler assume that memory is observed here, so the stores into the buffer
        // are kept.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BYTES);
}

void BM_PipeRead_StreamPrimitives(benchmark::State &state) {
    PipePeer peer(PipePeer::FEED);
    Stream *in = screate_local(dup(peer.fd()), "r", 0, static_cast<int>(state.range(0)), nullptr);
    int32_t sum = 0;
    for (auto _ : state) {
        // Summing uses every value, so the decoding cannot be dropped as unused work.
        for (int i = 0; i < VALUES; ++i) sum += r_long(in);
    }
    benchmark::DoNotOptimize(sum);
    sclose(in);
    state.SetBytesProcessed(state.iterations() * BYTES);
}

void BM_PipeRead_StreamBlocks(benchmark::State &state) {
    PipePeer peer(PipePeer::FEED);
    const long chunk = state.range(0);
    Stream *in = screate_local(dup(peer.fd()), "r", 0, static_cast<int>(chunk), nullptr);
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    for (auto _ : state) {
        for (long at = 0; at < BYTES; at += chunk)
            if (sread_blok(buffer.data(), chunk, in) != chunk) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    sclose(in);
    state.SetBytesProcessed(state.iterations() * BYTES);
}

// The hand-written alternative: chunks read into a local buffer, values decoded from it.
void BM_PipeRead_RawDecoded(benchmark::State &state) {
    PipePeer peer(PipePeer::FEED);
    const long chunk = state.range(0);
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    int32_t sum = 0;
    for (auto _ : state) {
        long left = BYTES;
        while (left > 0) {
            long got = 0;
            // A pipe read may return fewer bytes than asked for, so this gathers a full chunk
            // first; a value split between two reads is then whole when decoded.
            while (got < chunk) {
                ssize_t n = read(peer.fd(), buffer.data() + got, static_cast<size_t>(chunk - got));
                if (n <= 0) {
                    state.SkipWithError("read failed");
                    // Returning here still runs the PipePeer destructor, which closes the pipe and
                    // reaps the child.
                    return;
                }
                got += n;
            }
            for (long at = 0; at < chunk; at += 4) {
                const unsigned char *p = buffer.data() + at;
                // Widening to uint32_t before the shift matters: a byte of 0x80 or more shifted
                // left by 24 as an int would not fit.
                sum += static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                                            p[3]);
            }
            left -= chunk;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * BYTES);
}

void BM_PipeRead_Raw(benchmark::State &state) {
    PipePeer peer(PipePeer::FEED);
    const long chunk = state.range(0);
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    for (auto _ : state) {
        long left = BYTES;
        while (left > 0) {
            // Partial reads are fine here, since nothing is decoded. The min keeps an iteration
            // from taking bytes that belong to the next one.
            ssize_t n = read(peer.fd(), buffer.data(), static_cast<size_t>(std::min(left, chunk)));
            if (n <= 0) {
                state.SkipWithError("read failed");
                break;
            }
            left -= n;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * BYTES);
}

// The argument is the transfer size: the stream's buffer, and the raw calls' length.
BENCHMARK(BM_PipeWrite_StreamPrimitives)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);
// At 65536 a chunk is a whole iteration, so the raw calls need a single write per pass.
BENCHMARK(BM_PipeWrite_StreamBlocks)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);
BENCHMARK(BM_PipeWrite_RawEncoded)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);
BENCHMARK(BM_PipeWrite_Raw)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);
BENCHMARK(BM_PipeRead_StreamPrimitives)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);
BENCHMARK(BM_PipeRead_StreamBlocks)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);
BENCHMARK(BM_PipeRead_RawDecoded)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);
BENCHMARK(BM_PipeRead_Raw)->Arg(STREAM_DEFAULT_BUFFER)->Arg(65536);

}  // namespace
