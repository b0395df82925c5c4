// A remote installation on 127.0.0.1 reached through the login-daemon stand-in, with the
// transport's remote settings pointing at it and the file-server client installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "al_1/stream.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/fs_client.h"
#include "nw_1/ipc.h"
#include "nw_1/sock.h"
#include "remote_site.h"

inline RemoteSite::Programs remote_programs() { return {IPC_BOOT_BIN, FS_SERVER_BIN, KELOLOGIND_BIN, REXECD_BIN}; }

// Big-endian fields of the daemon and file-server protocols, as a peer puts them on the wire.
inline std::string u16(int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string u32(uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// The enciphered form of a password, as the Init command receives it.
inline std::string enciphered(const std::string &clear) {
    char out[256];
    if (KeloGenericEncrypt(clear.c_str(), out, sizeof out, KCRYPT_LOGIN, 0) < 0) return "";
    return out;
}

class RemoteFixture : public ::testing::Test {
protected:
    RemoteFixture() : site(remote_programs(), "alice", "s3cret") {}
    void SetUp() override {
        port = site.start_daemon();
        ASSERT_GT(port, 0);
        use_settings("s3cret", IPC_AUTH_KELO);
        remote_files_install();
    }
    void TearDown() override {
        close_stream_servers();
        ipc_forget_files();
        site.stop();
    }
    void use_settings(const std::string &password, int kind) {
        const char *error = nullptr;
        std::string port_text = std::to_string(port);
        ASSERT_EQ(
            ipc_override_remote_info("127.0.0.1", kind == IPC_AUTH_KELO ? port_text.c_str() : nullptr,
                                     site.root().c_str(), "alice", enciphered(password).c_str(), nullptr, kind, &error),
            0)
            << (error ? error : "");
    }
    std::string remote(const std::string &relative) { return "127.0.0.1!" + site.root() + "/" + relative; }
    std::string slurp(Stream *s) {
        std::string text;
        char buffer[1000];
        long n;
        while ((n = sread_blok(buffer, sizeof buffer, s)) > 0) text.append(buffer, static_cast<size_t>(n));
        return text;
    }
    RemoteSite site;
    int port = 0;
};
