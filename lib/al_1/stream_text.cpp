// Text on streams: lines in, strings and formatted text out.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "al_1/stream_internal.h"

// Lines are read one character at a time through sgetc, and all output goes through swrite_blok,
// whose result is returned. A line ends at a newline, which is consumed but not stored, at the end
// of input, or when size - 1 characters are stored; the rest of a long line is left for the next
// call.
extern "C" char *StreamSgets(char *buffer, int size, Stream *stream, int drop_cr) {
    if (size <= 0 || (stream->flags & (SF_EOF | SF_ERROR))) return nullptr;
    int n = 0;
    bool got_any = false;
    while (n < size - 1) {
        int c = sgetc(stream);
        if (c == -1) break;
        got_any = true;
        if (c == '\n') {
            // With drop_cr "ab\r\n" gives "ab"; without it the carriage return stays.
            if (drop_cr && n > 0 && buffer[n - 1] == '\r') --n;
            break;
        }
        buffer[n++] = static_cast<char>(c);
    }
    // Tells the end of input, which gives null, from an empty line, which gives "".
    if (!got_any) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

extern "C" char *sgets(char *buffer, int size, Stream *stream) { return StreamSgets(buffer, size, stream, 1); }
extern "C" char *sbgets(char *buffer, int size, Stream *stream) { return StreamSgets(buffer, size, stream, 0); }

extern "C" int sputs(const char *text, Stream *stream) {
    long length = static_cast<long>(strlen(text));
    return static_cast<int>(swrite_blok(text, length, stream));
}

extern "C" int stream_printf(Stream *stream, const char *format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return -1;
    // Longer texts are cut to the buffer rather than overrunning it.
    if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
    return static_cast<int>(swrite_blok(text, n, stream));
}
