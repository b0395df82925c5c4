// The login daemon's SSPI side for the log-on tests, on the transport's server functions over
// the provider stand-in: sspi_daemon STANDIN SCRIPT SCENARIO PORTFILE RECORD
// serves one connection on a loopback port that it writes into PORTFILE, then ends.
// Scenarios: "boot" answers the tokens, confirms the command and plays the boot program's
// hand-shake; "redirect" first asks for "ntlm"; "unknown" answers with a type it does not
// know; "close" ends the connection after the first token; "refuse" confirms the command
// with a reason. RECORD gets the packages, the command, the vector and the attach path.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "nw_1/kelologin.h"
#include "nw_1/sock.h"
#include "nw_1/sspi_message.h"
#include "nw_1/sspisecurity.h"

namespace {

constexpr int kSeconds = 30;
FILE *g_record;

void note(const std::string &line) {
    fprintf(g_record, "%s\n", line.c_str());
    fflush(g_record);
}

bool send_message(KLConnection &c, int type, const void *body, int length) {
    return SendShort(&c, type) == 0 && SendShort(&c, length) == 0 && (length == 0 || SendBytes(&c, body, length) == 0);
}

bool send_text(KLConnection &c, int type, const std::string &text) {
    return send_message(c, type, text.c_str(), static_cast<int>(text.size()) + 1);
}

bool receive_token(KLConnection &c, std::string &package, std::vector<unsigned char> &token) {
    char name[64];
    int length = 0;
    if (RecvString(&c, name, sizeof name) != 0 || RecvShort(&c, &length) != 0) return false;
    package = name;
    token.assign(static_cast<size_t>(length), 0);
    return RecvExact(&c, token.data(), length) == 0;
}

std::string receive_text(KLConnection &c) {
    char text[512];
    return RecvString(&c, text, sizeof text) == 0 ? text : "";
}

// Closes the sending side and waits for the client to close: a socket closed at once could
// reset the connection under the client's last sends, which then fail instead of reading
// the end.
void end_orderly(KLConnection &c) {
    shutdown(static_cast<SOCKET>(c.socket), SD_SEND);
    char ignored[256];
    while (SockWaitReadable(c.socket, kSeconds) == 1 &&
           recv(static_cast<SOCKET>(c.socket), ignored, sizeof ignored, 0) > 0) {
    }
}

// Answers tokens until the context is complete; the record, or null after a refusal sent.
SspiSecurity *authenticate(KLConnection &c, const std::string &scenario) {
    std::string package;
    std::vector<unsigned char> token;
    if (!receive_token(c, package, token)) return nullptr;
    note("package " + package);
    if (scenario == "close") {
        end_orderly(c);
        return nullptr;
    }
    if (scenario == "unknown") {
        send_message(c, 9, nullptr, 0);
        return nullptr;
    }
    if (scenario == "redirect" && package != "ntlm") {
        send_text(c, SSPI_MSG_PACKAGE, "ntlm");
        if (!receive_token(c, package, token)) return nullptr;
        note("package " + package);
    }
    SspiSecurity *record = nullptr;
    char other[32], text[SSPI_TEXT_SIZE];
    void *output = nullptr;
    unsigned long length = 0;
    int complete = 0;
    for (;;) {
        bool answered =
            sspi_server_init(&record, package.c_str(), other, sizeof other, token.data(),
                             static_cast<unsigned long>(token.size()), &output, &length, &complete, text, sizeof text);
        if (answered && record) break;
        if (!answered || !other[0]) {
            send_text(c, SSPI_MSG_TEXT, text);
            return nullptr;
        }
        if (!send_text(c, SSPI_MSG_PACKAGE, other) || !receive_token(c, package, token)) return nullptr;
        note("package " + package);
    }
    auto *first = static_cast<unsigned char *>(output);
    std::vector<unsigned char> buffer(first, first + record->max_token);
    mal_free(output);
    for (;;) {
        if (length > 0 && !send_message(c, SSPI_MSG_TOKEN, buffer.data(), static_cast<int>(length))) break;
        if (complete) return record;
        if (!receive_token(c, package, token)) break;
        if (!sspi_security_step(text, record, token.data(), static_cast<unsigned long>(token.size()), buffer.data(),
                                &length, &complete, sizeof text)) {
            send_text(c, SSPI_MSG_TEXT, text);
            break;
        }
    }
    sspi_free_security(&record);
    return nullptr;
}

// The boot program's side: the vector, last entry first, then the attach path.
void boot(KLConnection &c) {
    int count = atoi(receive_text(c).c_str());
    std::string vector;
    for (int i = 0; i < count && i < 64; ++i) vector = receive_text(c) + (i ? " " : "") + vector;
    note("vector " + vector);
    SendString(&c, "ipc_boot oke");
    SendString(&c, "server oke");
    note("path " + receive_text(c));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6) return 2;
    HMODULE standin = LoadLibraryA(argv[1]);
    auto init = reinterpret_cast<INIT_SECURITY_INTERFACE_A>(
        reinterpret_cast<void *>(GetProcAddress(standin, "InitSecurityInterfaceA")));
    auto script = reinterpret_cast<void (*)(const char *)>(
        reinterpret_cast<void *>(GetProcAddress(standin, "SspiStandinScript")));
    g_record = fopen(argv[5], "wb");
    if (!init || !script || !g_record) return 2;
    script(argv[2]);
    sspi_set_functions(init());
    std::string scenario = argv[3];
    char host[128];
    int port = 0;
    int listener = SockListenUnique(0, host, sizeof host, &port);
    if (listener < 0) return 2;
    std::string port_text = std::to_string(port);
    std::string temporary = std::string(argv[4]) + ".new";
    FILE *port_file = fopen(temporary.c_str(), "wb");
    if (!port_file) return 2;
    fputs(port_text.c_str(), port_file);
    fclose(port_file);
    MoveFileA(temporary.c_str(), argv[4]);
    if (SockWaitReadable(listener, kSeconds) != 1) return 3;
    KLConnection c{};
    c.socket = SockAccept(listener, 0);
    c.timeout = kSeconds;
    if (c.socket < 0 || receive_text(c) != "KelOSSPI") return 4;
    SspiSecurity *record = authenticate(c, scenario);
    if (!record) return 0;
    bool impersonated = sspi_impersonate(record) && sspi_revert(record);
    note(std::string("impersonated ") + (impersonated ? "yes" : "no"));
    sspi_free_security(&record);
    note("command " + receive_text(c));
    if (scenario == "refuse") {
        send_text(c, SSPI_MSG_TEXT, "ipc_boot not found");
        return 0;
    }
    send_text(c, SSPI_MSG_TEXT, "");
    boot(c);
    SockClose(c.socket);
    return 0;
}
