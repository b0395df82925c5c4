// The command trace: protocol elements and command lines, written to the trace file.
#pragma once

#include <cstddef>
#include <cstdio>

class Tracer {
public:
    void SetTraceFile(std::FILE *stream) { stream_ = stream; }
    bool IsTraceEnabled() const { return stream_ != nullptr; }
    void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Bytes 32-126 as themselves, every other byte as a backslash and two hex digits.
    void TraceBytes(const void *bytes, std::size_t count);
    void Close();

private:
    std::FILE *stream_ = nullptr;
};

extern Tracer _tracer;
