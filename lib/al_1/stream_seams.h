// Where the stream layer meets the logical-names layer and the remote-file layer.
// Each seam is defined in a file of its own that the layer behind it replaces.
#pragma once

#include <sys/stat.h>

#include "al_1/stream.h"

// Called for each candidate path in order; a non-zero result ends the iteration.
typedef int (*StreamCandidateFn)(const char *candidate, void *argument);

// Operations on names and streams of another host, served by a file server.
struct StreamRemoteOps {
    // Opens candidate (host!path); whole_name is the credential-form name when one was given.
    Stream *(*open)(const char *candidate, const char *whole_name, const char *mode, int buffer_size);
    int (*stat)(const char *name, struct stat *st);
    int (*fstat)(Stream *stream, struct stat *st);
    int (*chmod)(const char *name, int mode);
    int (*chown)(const char *name, const char *owner, const char *group);
    int (*access)(const char *name, int mode);
    int (*mkdir)(const char *name);
    int (*rmdir)(const char *name);
    int (*unlink)(const char *name);
    int (*diskinfo)(const char *name, char *text, int text_size, int *value1, long *value2);
    // A directory handle of the server; depth -1 opens one directory.
    void *(*opendir)(const char *name, int depth);
    const char *(*readdir)(void *dir, int kind_mask, int *kind, long *value1, long *value2);
    int (*rewinddir)(void *dir);
    int (*closedir)(void *dir);
    // request: 0 lock, 1 unlock, 2 test.
    int (*lock)(Stream *stream, int request, int kind, long start, long length);
    // Copies or moves on one server: 0, -3 refused; -1 with EXDEV when the names are not on one
    // connection (they are then copied through two streams), with ENOENT when it is unreachable.
    int (*copy)(const char *from, const char *to, int move);
    int (*binary_mode)(Stream *stream);
};

extern "C" {

// The runtime debug mask.
extern int DEBUG_LEVEL;

// Explodes a file name into its candidate paths and hands each to visit until it answers
// non-zero. Returns that answer; 0 when the candidates ran out; -1 when the name gives no
// candidate at all.
int stream_explode_each(const char *caller, const char *name, StreamCandidateFn visit, void *argument);

// Keeps name as the last expanded file name (the remote layer: the server's name of a file).
void stream_remember_opened_name(const char *name);

// The remote-file layer; null while no file server can be reached.
extern const StreamRemoteOps *stream_remote_ops;

}  // extern "C"
