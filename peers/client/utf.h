// UTF-8 <-> UTF-16 big-endian bytes for the stand-in client. Written independently of
// zamo's converter library so that the tests check zamo against a second opinion.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zamo_client {

struct EncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// UTF-8 text -> UTF-16BE bytes (two bytes per code unit); throws EncodingError on
// malformed UTF-8 (overlong forms, surrogates, values above U+10FFFF, cut sequences).
std::string utf8ToUtf16Be(const std::string &utf8);

// UTF-16BE bytes -> UTF-8; throws EncodingError on an odd byte count or an unpaired surrogate.
std::string utf16BeToUtf8(std::string_view utf16be);

// Number of UTF-16 code units the UTF-8 text needs.
std::size_t utf16Length(const std::string &utf8);

}  // namespace zamo_client
