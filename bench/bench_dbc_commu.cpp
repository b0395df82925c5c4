// Driver round trips through client_commu over a channel whose driver answers from memory,
// and the cipher's methods.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "dbc/dbc_commu.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/ipc.h"

namespace {

// Times client_commu with no driver process behind it: channel() puts one canned answer in the
// shared driver, answer_read replays it from memory, and discard_write reports each request as
// fully written. Call channel() before the timed loop, because it also runs kfx_init_commu and
// rewinds the answer. Each round then fills a fresh global commu before the call. The two cipher
// benchmarks at the end use none of this state.
struct MemoryDriver {
    std::string answer;
    size_t at = 0;
};
MemoryDriver driver;

long answer_read(ipc_connect *, void *buffer, long size) {
    // Rewinds once the answer is used up, so a call that leaves bytes unread would shift the next
    // round's start. A read never spans two answers: with 3 bytes left, a request for 8 returns 3.
    if (driver.at == driver.answer.size()) driver.at = 0;
    long n = std::min<long>(size, static_cast<long>(driver.answer.size() - driver.at));
    memcpy(buffer, driver.answer.data() + driver.at, static_cast<size_t>(n));
    driver.at += static_cast<size_t>(n);
    return n;
}
long discard_write(ipc_connect *, const void *, long length) { return length; }
int keep_close(ipc_connect *) { return 0; }

// Most significant byte first, whatever the host's order: 258 becomes 00 00 01 02.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

IpcStreams channel(const std::string &answer) {
    kfx_init_commu();
    driver = {answer, 0};
    // Made on the first call and reused by later benchmarks; what they read changes through driver
    // alone.
    static ipc_connect *c = creat_ipc_connect(IPC_CLIENT | IPC_SOCKET, nullptr, answer_read, discard_write, keep_close);
    return {c->input, c->output};
}

void BM_TableAction(benchmark::State &state) {
    IpcStreams s = channel(be32(1) + be32(0));
    for (auto _ : state) {
        commu = kfx_commu{};
        commu.code = EXE_TBL_CNTR;
        commu.session_id = 1;
        commu.table_name = "tccom010";
        commu.company = 100;
        commu.action = 5;
        benchmark::DoNotOptimize(client_commu(&s));
    }
}
BENCHMARK(BM_TableAction);

void BM_RowRead(benchmark::State &state) {
    unsigned char row[512];
    // The explicit length 2 keeps the zero byte, at which a plain C string would end.
    IpcStreams s = channel(std::string("\x01\x00", 2) + std::string(256, 'r') + be32(0));
    for (auto _ : state) {
        commu = kfx_commu{};
        commu.code = EXE_ROW_CNTR;
        commu.table_name = "tccom010";
        commu.key_length = 8;
        commu.key = reinterpret_cast<const unsigned char *>("keybytes");
        commu.row = row;
        commu.row_size = sizeof row;
        benchmark::DoNotOptimize(client_commu(&s));
    }
}
BENCHMARK(BM_RowRead);

void BM_SqlMessage(benchmark::State &state) {
    std::string packets(static_cast<size_t>(state.range(0)), 'p');
    IpcStreams s = channel(be32(static_cast<uint32_t>(packets.size())) + packets);
    for (auto _ : state) {
        commu = kfx_commu{};
        commu.code = SQL_MESSAGE;
        commu.sql_length = static_cast<long>(packets.size());
        commu.sql_data = reinterpret_cast<const unsigned char *>(packets.data());
        benchmark::DoNotOptimize(client_commu(&s));
    }
    // Doubled because the packets travel out in the request and back in the answer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_SqlMessage)->Arg(8 << 10)->Arg(256 << 10);

void BM_EncipherTagged(benchmark::State &state) {
    char out[128];
    for (auto _ : state) benchmark::DoNotOptimize(KeloGenericEncrypt("password", out, sizeof out, 1, 0));
}
BENCHMARK(BM_EncipherTagged);

void BM_DecipherLegacy(benchmark::State &state) {
    char text[33], out[64];
    // Enciphered once outside the loop, so the timing covers deciphering alone.
    kelo_encrypt("password", text);
    for (auto _ : state) benchmark::DoNotOptimize(KeloGenericDecrypt(text, out, sizeof out, 0));
}
BENCHMARK(BM_DecipherLegacy);

}  // namespace
