// The login daemon's messages in the SSPI log-on: a 2-byte type, a 2-byte length and that
// many bytes, integers big-endian. Read as bytes of an untrusted peer.
#pragma once

constexpr int SSPI_HEADER_SIZE = 4;
constexpr int SSPI_MESSAGE_MAX = 32767;

enum SspiMessageType : int { SSPI_MSG_TEXT = 0, SSPI_MSG_PACKAGE = 1, SSPI_MSG_TOKEN = 2 };

// The body length that a header announces, with its type; -1 when no message of the exchange
// has it: a length above 32767, or a token longer than the package's largest (max_token).
int sspi_message_length(const unsigned char *header, unsigned max_token, int *type);
// The text of a text or package body: up to its first NUL, else the whole body; cut to size - 1.
void sspi_message_text(const unsigned char *body, int length, char *text, int size);
