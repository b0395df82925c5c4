// The byte, short, int and text primitives of the login-daemon protocol, and its blocks.
#include <cerrno>
#include <cstring>

#include "al_1/log.h"
#include "nw_1/ipc.h"
#include "nw_1/kelologin.h"
#include "nw_1/sock.h"
#include "nw_1/sock_platform.h"

extern "C" {

// Moves the login-daemon protocol over a socket, with numbers sent high byte first and texts sent
// with their closing NUL. Sends end in SendBytes; reads go through RecvExact, which drains the
// connection's buffer and calls RecvBytes when it is empty. The connection keeps the unread window
// (position and count) and the timed_out mark between calls. Fields carry no type marks, so they
// must be read in the order in which the peer wrote them.
int SendBytes(KLConnection *c, const void *bytes, int n) {
    int timed_out = 0;
    int sent;
    if (c->timeout > 0) {
        sent = SockSend(c->socket, bytes, n, c->timeout, &timed_out);
    } else {
        sent = 0;
        // send() may take just a part, so the loop continues behind the bytes already taken. A
        // call interrupted by a signal is repeated, not counted as a failure.
        while (sent < n) {
            long k = send(c->socket, static_cast<const char *>(bytes) + sent, n - sent, SOCK_NO_SIGPIPE);
            if (k < 0 && sock_error() == EINTR) continue;
            if (k <= 0) {
                sent = -1;
                break;
            }
            sent += static_cast<int>(k);
        }
    }
    if (sent == n) return 0;
    if (timed_out) c->timed_out = 1;
    LOG_MESG("KeloLogin", LOG_DEST_FILE, "send() failed, %s (%d)", timed_out ? "operation timed out" : "no timeout",
             errno);
    nw_seterror(NW_UNREACHABLE);
    return -1;
}

// Appends the result of one receive behind the unread bytes. Fewer than n bytes is still success,
// so a caller that needs an exact amount must loop as RecvExact does. An empty window first moves
// back to the start of the buffer to regain the full room. The peer's end of stream fails like an
// error, and a failure also drops what was unread.
int RecvBytes(KLConnection *c, int n) {
    if (c->count == 0) c->position = 0;
    int room = KL_BUFFER_SIZE - c->position - c->count;
    int want = n < room ? n : room;
    int timed_out = 0;
    long got;
    // A receive of zero bytes could return 0 and look like a closed peer, so a full buffer fails
    // here without touching the socket.
    if (want <= 0) {
        got = -1;
        errno = ENOBUFS;
    } else if (c->timeout > 0) {
        got = SockRecv(c->socket, c->buffer + c->position + c->count, want, c->timeout, &timed_out, 0);
    } else {
        do got = recv(c->socket, reinterpret_cast<char *>(c->buffer) + c->position + c->count, want, 0);
        while (got < 0 && sock_error() == EINTR);
    }
    if (got <= 0) {
        if (timed_out) c->timed_out = 1;
        LOG_MESG("RecvBytes", LOG_DEST_FILE, "Failed to recieve data, %s (error=%d)",
                 timed_out ? "operation timed out" : "no timeout", got == 0 ? 0 : errno);
        nw_seterror(NW_UNREACHABLE);
        c->position = c->count = 0;
        return -1;
    }
    c->count += static_cast<int>(got);
    return 0;
}

// n may be larger than the buffer, since each round hands out what is there and then refills. A
// null target skips the bytes, which DiscardBytes relies on. After a failure the target may be
// partly filled.
int RecvExact(KLConnection *c, void *into, int n) {
    unsigned char *out = static_cast<unsigned char *>(into);
    while (n > 0) {
        if (c->count == 0 && RecvBytes(c, n) != 0) return -1;
        int k = n < c->count ? n : c->count;
        if (out) {
            memcpy(out, c->buffer + c->position, static_cast<size_t>(k));
            out += k;
        }
        c->position += k;
        c->count -= k;
        n -= k;
    }
    return 0;
}

int SendString(KLConnection *c, const char *text) { return SendBytes(c, text, static_cast<int>(strlen(text)) + 1); }

// Reads up to the NUL even when the text does not fit, so that the next field starts at the right
// byte. With size 4, "abcdef" is stored as "abc" and the result is still 0.
int RecvString(KLConnection *c, char *buffer, int size) {
    int stored = 0;
    for (;;) {
        unsigned char byte;
        if (RecvExact(c, &byte, 1) != 0) return -1;
        if (byte == 0) break;
        if (stored < size - 1) buffer[stored++] = static_cast<char>(byte);
    }
    if (size > 0) buffer[stored] = '\0';
    return 0;
}

int SendShort(KLConnection *c, int value) {
    unsigned char b[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return SendBytes(c, b, 2);
}

// The result lies in 0 to 65535: the bytes 1 and 2 give 258, and a -1 from SendShort arrives as
// 65535.
int RecvShort(KLConnection *c, int *value) {
    unsigned char b[2];
    if (RecvExact(c, b, 2) != 0) return -1;
    *value = (b[0] << 8) | b[1];
    return 0;
}

int SendInt(KLConnection *c, long value) {
    unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                          static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return SendBytes(c, b, 4);
}

int RecvInt(KLConnection *c, long *value) {
    unsigned char b[4];
    if (RecvExact(c, b, 4) != 0) return -1;
    *value = (static_cast<long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    return 0;
}

int DiscardBytes(KLConnection *c, int n) { return RecvExact(c, nullptr, n); }
int SendRequestTag(KLConnection *c) { return SendString(c, KL_REQUEST_TAG); }
int RecvRequestTag(KLConnection *c, char *buffer, int size) { return RecvString(c, buffer, size); }

// The length serves to skip the body of an unknown version; in a known one the fields mark their
// own ends. Version 1 closes with boot and release, version 2 with host and root. The block is
// zeroed first, so the pair that was not sent reads as empty texts.
int RecvKLRequestBlock(KLConnection *c, KLRequest *r) {
    memset(r, 0, sizeof *r);
    int length = 0;
    if (RecvShort(c, &r->version) != 0 || RecvShort(c, &length) != 0) return -1;
    if (r->version != 1 && r->version != 2) {
        LOG_MESG("KeloLogin", LOG_DEST_FILE, "Unknown protocol version (client sends: %d, daemon expects %d)",
                 r->version, 1);
        DiscardBytes(c, length);
        return -1;
    }
    if (RecvShort(c, &r->method) != 0 || RecvString(c, r->user, sizeof r->user) != 0 ||
        RecvString(c, r->password, sizeof r->password) != 0 || RecvShort(c, &r->action) != 0)
        return -1;
    if (r->version == 1)
        return RecvString(c, r->boot, sizeof r->boot) == 0 && RecvString(c, r->release, sizeof r->release) == 0 ? 0
                                                                                                                : -1;
    return RecvString(c, r->host, sizeof r->host) == 0 && RecvString(c, r->root, sizeof r->root) == 0 ? 0 : -1;
}

int SendKLResponseBlock(KLConnection *c, int status, const char *message) {
    // Counts what follows the length field: two status bytes, the text and its NUL, so "ok" gives
    // 5.
    int length = 2 + static_cast<int>(strlen(message)) + 1;
    return SendShort(c, 1) == 0 && SendShort(c, length) == 0 && SendShort(c, status) == 0 && SendString(c, message) == 0
               ? 0
               : -1;
}

}  // extern "C"
