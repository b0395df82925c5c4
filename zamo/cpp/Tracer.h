// The command trace: protocol elements and command lines, written to the trace file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class Tracer {
public:
    // Takes the stream over: line-buffered from now on, flushed at each line, at exit and
    // by the emergency callbacks before a crash dump or a fatal exit.
    void SetTraceFile(std::FILE *stream);
    bool IsTraceEnabled() const { return stream_ != nullptr; }
    void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Bytes 32-126 as themselves, every other byte as a backslash and two hex digits.
    void TraceBytes(const void *bytes, std::size_t count);
    // Client text in that escaped form, for the "%s" of a trace line: a client cannot
    // forge trace lines or send terminal sequences.
    static std::string Printable(std::string_view text);
    // A line whose one "%s" shows a client's or the installation's text in that form.
    void TraceText(const char *format, std::string_view text) __attribute__((format(printf, 2, 0)));
    void Flush();
    void Close();

private:
    std::FILE *stream_ = nullptr;
};

extern Tracer _tracer;
