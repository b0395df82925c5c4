// The CAS stand-in: answers proxy requests over HTTP or HTTPS on the loopback interface.
// Usage: cas_standin [--cert FILE --key FILE] [--log FILE]; prints "PORT <n>" when ready.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cas_answers.h"

namespace {

struct Connection {
    int fd;
    SSL *tls;
    long read(char *buffer, int size) {
        return tls != nullptr ? SSL_read(tls, buffer, size) : ::read(fd, buffer, size);
    }
    void write(const std::string &data) {
        std::size_t done = 0;
        while (done < data.size()) {
            long n = tls != nullptr ? SSL_write(tls, data.data() + done, static_cast<int>(data.size() - done))
                                    : ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
};

// The value of key in the query, decoded; empty when absent.
std::string queryValue(const std::string &query, const std::string &key) {
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0) {
            std::string value;
            return cas_standin::decode(pair.substr(key.size() + 1), value) ? value : std::string();
        }
        at = end + 1;
    }
    return std::string();
}

void serve(Connection &c, unsigned long counter, std::FILE *log) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        long n = c.read(buffer, sizeof buffer);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    std::size_t space1 = line.find(' '), space2 = line.rfind(' ');
    std::string target =
        space1 != std::string::npos && space2 > space1 ? line.substr(space1 + 1, space2 - space1 - 1) : "";
    std::size_t question = target.find('?');
    std::string path = target.substr(0, question);
    std::string query = question != std::string::npos ? target.substr(question + 1) : "";
    cas_standin::Answer answer;
    if (line.rfind("GET ", 0) != 0 || path.size() < 6 || path.compare(path.size() - 6, 6, "/proxy") != 0) {
        answer.status = 404;
        answer.contentType = "text/plain";
        answer.body = "not found\n";
    } else {
        std::string pgt = queryValue(query, "pgt"), service = queryValue(query, "targetService");
        if (log != nullptr) {
            std::fprintf(log, "path=%s pgt=%s targetService=%s\n", path.c_str(), pgt.c_str(), service.c_str());
            std::fflush(log);
        }
        answer = cas_standin::proxyAnswer(pgt, service, counter);
    }
    char header[256];
    std::snprintf(header, sizeof header,
                  "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                  answer.status, answer.status == 200 ? "OK" : "Error", answer.contentType.c_str(), answer.body.size());
    c.write(header + answer.body);
}

}  // namespace

int main(int argc, char **argv) {
    const char *cert = nullptr, *key = nullptr, *logPath = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--cert")
            cert = argv[i + 1];
        else if (option == "--key")
            key = argv[i + 1];
        else if (option == "--log")
            logPath = argv[i + 1];
    }
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX *tls = nullptr;
    if (cert != nullptr && key != nullptr) {
        tls = SSL_CTX_new(TLS_server_method());
        if (tls == nullptr || SSL_CTX_use_certificate_chain_file(tls, cert) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls, key, SSL_FILETYPE_PEM) != 1) {
            std::fprintf(stderr, "cas_standin: cannot load certificate or key\n");
            return 1;
        }
    }
    std::FILE *log = logPath != nullptr ? std::fopen(logPath, "a") : nullptr;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("cas_standin");
        return 1;
    }
    std::printf("PORT %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (unsigned long counter = 1;; ++counter) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        Connection c{fd, nullptr};
        if (tls != nullptr) {
            c.tls = SSL_new(tls);
            SSL_set_fd(c.tls, fd);
            if (SSL_accept(c.tls) == 1) serve(c, counter, log);
            SSL_shutdown(c.tls);
            SSL_free(c.tls);
        } else {
            serve(c, counter, log);
        }
        close(fd);
    }
}
