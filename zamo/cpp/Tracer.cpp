// The command trace.
#include "Tracer.h"

#include <algorithm>
#include <cstdarg>

#include "al_1/emergency.h"

// Writes the command trace to one optional stdio stream, reached through a single global object.
// While no stream is set, tracing calls return without writing, so callers need no check of their
// own. Raw bytes and client text share one escaping routine: bytes go to the stream in pieces,
// text comes back as a string for a formatted line. Setting a stream also hooks its flush into the
// emergency callbacks.
Tracer _tracer;

namespace {

// Bytes escaped at a time; each piece is one buffered write, not one per byte.
constexpr std::size_t kEscapePiece = 4096;

// Appends the escaped form of bytes to out.
void escapeInto(std::string &out, const unsigned char *bytes, std::size_t count) {
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = bytes[i];
        if (c >= 32 && c <= 126) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

int flushTraceInEmergency(int) {
    _tracer.Flush();
    return 0;
}

}  // namespace

void Tracer::SetTraceFile(std::FILE *stream) {
    stream_ = stream;
    if (stream_ == nullptr) return;
    std::setvbuf(stream_, nullptr, _IOLBF, 0);
    // One registration serves the whole process; if it fails the flag stays false and the next
    // call tries again.
    static bool registered = false;
    if (!registered) registered = add_emergency(flushTraceInEmergency, 0) == 0;
}

void Tracer::Trace(const char *format, ...) {
    if (stream_ == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stream_, format, args);
    va_end(args);
}

void Tracer::TraceBytes(const void *bytes, std::size_t count) {
    if (stream_ == nullptr) return;
    const auto *p = static_cast<const unsigned char *>(bytes);
    std::string piece;
    // An escaped byte takes three characters, so even the worst piece fits without regrowing.
    piece.reserve(3 * kEscapePiece);
    for (std::size_t done = 0; done < count; done += kEscapePiece) {
        piece.clear();
        escapeInto(piece, p + done, std::min(kEscapePiece, count - done));
        std::fwrite(piece.data(), 1, piece.size(), stream_);
    }
}

std::string Tracer::Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escapeInto(out, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    return out;
}

void Tracer::TraceText(const char *format, std::string_view text) {
    if (stream_ != nullptr) Trace(format, Printable(text).c_str());
}

void Tracer::Flush() {
    if (stream_ != nullptr) std::fflush(stream_);
}

void Tracer::Close() {
    if (stream_ != nullptr) std::fclose(stream_);
    // Cleared so that later trace calls and a second Close do nothing.
    stream_ = nullptr;
}
