// The CAS stand-in: answers proxy requests over HTTP or HTTPS on the loopback interface.
// Usage: cas_standin [--cert FILE --key FILE] [--log FILE] [--timeout SECONDS]; prints
// "PORT <n>" when ready.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "cas_answers.h"

namespace {

// Runs a small HTTP server that gives each accepted connection a detached thread. After reading
// the options, main prepares TLS and the log, binds a loopback port, prints it and accepts
// connections in an endless loop. The thread sets its time-outs, completes the TLS handshake if
// one is configured, then reads one request and writes one answer through Connection, which hides
// whether TLS is in use. All threads share one Service: its settings are fixed before the first
// accept, the counter is atomic and log lines are written under a lock.
struct Connection {
    int fd;
    SSL *tls;
    // End of stream, error and time-out all come back as 0 or less, and serve treats them alike.
    long read(char *buffer, int size) {
        return tls != nullptr ? SSL_read(tls, buffer, size) : ::read(fd, buffer, size);
    }
    // Loops because a call may take only part of the data. A failure or time-out ends it silently,
    // as there is nobody left to tell.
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
        // Comparing with the key and its "=" keeps "pgt" from matching "pgtId=1". The first match
        // decides, and a malformed escape in it gives an empty value.
        if (pair.rfind(key + "=", 0) == 0) {
            std::string value;
            return cas_standin::decode(pair.substr(key.size() + 1), value) ? value : std::string();
        }
        // After the last pair end equals query.size(), so at lands one past it and the loop ends.
        at = end + 1;
    }
    return std::string();
}

// What every connection shares: the TLS settings, the log and the ticket counter.
struct Service {
    // Null means plain HTTP.
    SSL_CTX *tls = nullptr;
    // Null means that requests are not logged.
    std::FILE *log = nullptr;
    std::mutex logLock;
    std::atomic<unsigned long> counter{0};
    int timeout = 10;  // seconds a connection may keep its thread waiting on one read or write
};

// The log names a grant only by its SHA-256: a ticket is never written down.
std::string fingerprint(const std::string &grant) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The "?" keeps the log line in shape when no digest could be made.
    if (EVP_Digest(grant.data(), grant.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "?";
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// Reads up to the end of the request head and sends one answer. A client that closes or times out
// before that gets no reply at all.
void serve(Connection &c, unsigned long counter, Service &service) {
    std::string head;
    char buffer[4096];
    // The size limit keeps an endless head from filling memory; the last read may pass it by at
    // most 4095 bytes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        long n = c.read(buffer, sizeof buffer);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    // The target lies between the first and the last blank: "GET /cas/proxy?pgt=x HTTP/1.1" gives
    // "/cas/proxy?pgt=x". With fewer than two blanks it stays empty, which leads to the 404 below.
    std::size_t space1 = line.find(' '), space2 = line.rfind(' ');
    std::string requested =
        space1 != std::string::npos && space2 > space1 ? line.substr(space1 + 1, space2 - space1 - 1) : "";
    std::size_t question = requested.find('?');
    // Without a question mark the position is npos, and substr then takes the whole target.
    std::string path = requested.substr(0, question);
    std::string query = question != std::string::npos ? requested.substr(question + 1) : "";
    cas_standin::Answer answer;
    // Any path that ends in "/proxy" is accepted. The length test must come first, since
    // path.size() - 6 would wrap on a shorter path.
    if (line.rfind("GET ", 0) != 0 || path.size() < 6 || path.compare(path.size() - 6, 6, "/proxy") != 0) {
        answer.status = 404;
        answer.contentType = "text/plain";
        answer.body = "not found\n";
    } else {
        std::string pgt = queryValue(query, "pgt"), target = queryValue(query, "targetService");
        if (service.log != nullptr) {
            std::lock_guard<std::mutex> hold(service.logLock);
            std::fprintf(service.log, "path=%s pgt=sha256:%s targetService=%s\n", path.c_str(),
                         fingerprint(pgt).c_str(), target.c_str());
            // Flushed before the answer is sent, so a client that has its reply can already find
            // the line in the log.
            std::fflush(service.log);
        }
        answer = cas_standin::proxyAnswer(pgt, target, counter);
    }
    // Only the status line and short constant content types go in here; the body, which may be
    // megabytes long, is appended as a string.
    char header[256];
    std::snprintf(header, sizeof header,
                  "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                  answer.status, answer.status == 200 ? "OK" : "Error", answer.contentType.c_str(), answer.body.size());
    c.write(header + answer.body);
}

// One connection, on a thread of its own: a client that stops sending or reading holds only
// its own thread, and only until the time-out.
void handle(int fd, Service &service) {
    // Set before the TLS handshake so that the waits inside SSL_accept are bounded too.
    timeval timeout{service.timeout, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Counts connections, starting at 1, not tickets: a 404 or a failed handshake uses up a number
    // as well, so ticket numbers can have gaps.
    unsigned long counter = ++service.counter;
    Connection c{fd, nullptr};
    if (service.tls != nullptr) {
        c.tls = SSL_new(service.tls);
        if (c.tls != nullptr) {
            SSL_set_fd(c.tls, fd);
            if (SSL_accept(c.tls) == 1) {
                serve(c, counter, service);
                SSL_shutdown(c.tls);
            }
            SSL_free(c.tls);
        }
    } else {
        serve(c, counter, service);
    }
    // SSL_set_fd leaves the descriptor to its caller and SSL_free does not close it, so both modes
    // need this.
    close(fd);
}

// The log is private: made here, mode 0600, never an existing file or a link.
std::FILE *createLog(const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE *log = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (log == nullptr) {
        std::fprintf(stderr, "cas_standin: cannot create the log %s: %s\n", path, std::strerror(errno));
        // When fdopen fails the descriptor still belongs to this function. It is closed after the
        // message, because close could change errno.
        if (fd >= 0) close(fd);
    }
    return log;
}

}  // namespace

int main(int argc, char **argv) {
    const char *cert = nullptr, *key = nullptr, *logPath = nullptr;
    Service service;
    // Options come in pairs of name and value, hence the step of 2; a name in last place has no
    // value and is refused.
    for (int i = 1; i < argc; i += 2) {
        std::string option = argv[i];
        if (i + 1 == argc) {
            std::fprintf(stderr, "cas_standin: %s needs a value\n", argv[i]);
            return 2;
        }
        if (option == "--cert")
            cert = argv[i + 1];
        else if (option == "--key")
            key = argv[i + 1];
        else if (option == "--log")
            logPath = argv[i + 1];
        else if (option == "--timeout" && std::atoi(argv[i + 1]) > 0)
            service.timeout = std::atoi(argv[i + 1]);
        else {
            // A --timeout whose value is not a positive number ends up here too.
            std::fprintf(stderr, "cas_standin: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // Without this, writing to a client that has already gone would end the whole process; now the
    // write fails and only that connection stops.
    signal(SIGPIPE, SIG_IGN);
    if (cert != nullptr && key != nullptr) {
        service.tls = SSL_CTX_new(TLS_server_method());
        if (service.tls == nullptr || SSL_CTX_use_certificate_chain_file(service.tls, cert) != 1 ||
            SSL_CTX_use_PrivateKey_file(service.tls, key, SSL_FILETYPE_PEM) != 1) {
            std::fprintf(stderr, "cas_standin: cannot load certificate or key\n");
            return 1;
        }
    }
    // A log that cannot be made ends the program before the PORT line, which is how the starting
    // process learns of it.
    if (logPath != nullptr && (service.log = createLog(logPath)) == nullptr) return 1;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 from this initialisation, so bind picks a free one and getsockname fetches
    // its number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("cas_standin");
        return 1;
    }
    // Printed only once the socket is listening, so a reader of the line can connect at once. The
    // flush is needed because stdout is fully buffered when it is a pipe.
    std::printf("PORT %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        try {
            // The thread may keep a reference to service because main never leaves this loop, so
            // the object outlives every connection.
            std::thread(handle, fd, std::ref(service)).detach();
        } catch (const std::system_error &) {
            close(fd);  // no thread to spare: the client sees the connection end
        }
    }
}
