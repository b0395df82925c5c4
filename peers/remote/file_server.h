// The file-server stand-in: answers the file-server protocol on one channel.
#pragma once

struct Stream;

// Serves requests from in, answering on out, until the end request or the end of the
// channel. Names are exploded with the runtime's logical names first. 0 after the end request.
int serve_files(Stream *in, Stream *out);
