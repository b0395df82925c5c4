// The client of the BSD rexec service.
#pragma once

// Runs command as user on host (128 bytes; replaced by its official name) through the rexec
// service at port (host byte order). The connected socket, or -1 after logging (label
// "KeloRexec") with the transport error set: 3 when the exchange breaks, 2 when the service
// refuses. The password travels in clear, as the protocol has it, and is never logged.
int kelo_rexec(char *host, int port, const char *user, const char *password, const char *command);

// The refusal text after a non-zero status byte, gathered piece by piece as it arrives: it
// ends at a piece holding a newline or at 255 bytes.
struct RexecReason {
    char text[256];
    long length;
};
void rexec_reason_start(RexecReason *reason);
// Appends what fits of the piece; true once the text is complete.
bool rexec_reason_take(RexecReason *reason, const char *piece, long size);

extern "C" {
// The Windows build's entry: the same exchange with the port in network byte order.
int rexec_connect(int port, char *host, const char *user, const char *password, const char *command);
}
