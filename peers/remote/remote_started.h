// What every program that the boot stand-in starts does first: answer "server oke" on the
// inherited socket and read the attach path the client sends back.
#pragma once

#include <string>

// The flag word bit of a program started on another host.
constexpr long kRemoteStartFlag = 0x0200;

// Writes "server oke" to fd and reads the attach path (at most 1023 bytes). True when
// both went through; path receives the attach path.
bool remote_started_handshake(int fd, std::string &path);
// Parses a decimal argument; false when it is not a whole number.
bool parse_number(const char *text, long &value);
// Reads one NUL-terminated text of at most max bytes from fd; false at its end or when longer.
bool read_zero_text(int fd, std::string &text, size_t max);
