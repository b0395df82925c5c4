// Whole-file reads of the client's installation files.
#include "dbc/dbc_file.h"

#include <sys/stat.h>

#include <cstdio>

// Loads an open stream's whole content, taking the size from a seek to the end and back; a short
// read is a failure. The outputs may already be changed when a later step fails, so use them only
// on ok.
WholeFileResult dbc_read_whole(Stream *stream, std::string &text, time_t *modified) {
    struct stat st {};
    if (stream_fstat(stream, &st) != 0) return WholeFileResult::no_status;
    if (!S_ISREG(st.st_mode)) return WholeFileResult::not_regular;
    if (modified != nullptr) *modified = st.st_mtime;
    long size = sseek(stream, 0, SEEK_END);
    if (size < 0 || sseek(stream, 0, SEEK_SET) < 0) return WholeFileResult::no_size;
    text.assign(static_cast<size_t>(size), '\0');
    long got = size > 0 ? sread_blok(text.data(), size, stream) : 0;
    if (got != size) return WholeFileResult::read_failed;
    return WholeFileResult::ok;
}
