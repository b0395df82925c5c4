// The command trace.
#include "Tracer.h"

#include <cstdarg>

Tracer _tracer;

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
    for (std::size_t i = 0; i < count; ++i) {
        if (p[i] >= 32 && p[i] <= 126) std::fputc(p[i], stream_);
        else std::fprintf(stream_, "\\%02x", p[i]);
    }
}

void Tracer::Close() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
}
