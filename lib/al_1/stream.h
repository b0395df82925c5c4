// Stream: the runtime's buffered stream over files, pipes, sockets, channels and memory,
// the big-endian primitives of the binary protocols, and file operations by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

// Stream flags.
enum StreamFlags : int {
    SF_READ = 0x00001,
    SF_WRITE = 0x00002,
    SF_UNBUFFERED_OUT = 0x00004,  // flushed after every sputc
    SF_HAS_READ_DATA = 0x00008,
    SF_EOF = 0x00010,
    SF_ERROR = 0x00020,
    SF_LINE_BUFFERED = 0x00040,  // flushed after a newline written with sputc
    SF_HAS_WRITE_DATA = 0x00080,
    SF_TEXT = 0x00100,
    SF_IPC_CHANNEL = 0x00200,  // no positioning; descriptor through the channel hook
    SF_REMOTE = 0x00400,       // file through the file server
    SF_IPC_KIND_1 = 0x00800,
    SF_IPC_KIND_2 = 0x01000,
    SF_IPC_KIND_3 = 0x04000,
    SF_MEMORY = 0x08000,
    SF_NO_DESCRIPTOR = 0x10000,
};

// Kinds whose handle is not an operating-system descriptor of their own.
constexpr int SF_DESCRIPTORLESS = SF_IPC_CHANNEL | SF_REMOTE | SF_MEMORY | SF_NO_DESCRIPTOR;

// Portable open flags of the mode table.
enum StreamOpenFlags : int {
    SO_WRONLY = 0x001,
    SO_RDWR = 0x002,
    SO_RDONLY = 0x004,
    SO_APPEND = 0x008,
    SO_EXCL = 0x010,
    SO_CREAT = 0x100,
    SO_TRUNC = 0x200,
    SO_BINARY = 0x400,
    SO_TEXT = 0x800,
};

// The default buffer size (asked for with -1).
constexpr int STREAM_DEFAULT_BUFFER = 4096;
// A handle value that stands for no descriptor.
constexpr intptr_t STREAM_NO_FD = -1;

// Transfer functions of a stream, each called with its handle.
typedef long (*StreamReadFn)(intptr_t handle, void *buffer, long length);
typedef long (*StreamWriteFn)(intptr_t handle, const void *data, long length);
typedef long (*StreamSeekFn)(intptr_t handle, long offset, int origin);
typedef int (*StreamCloseFn)(intptr_t handle);

struct StreamServer;

struct Stream {
    int read_left;   // bytes of read data left in the buffer
    int write_left;  // room left in the buffer for written data
    int buf_size;    // 0: unbuffered
    unsigned char *cur;
    unsigned char *base;  // null until first needed
    StreamServer *server;
    StreamReadFn read_fn;
    StreamWriteFn write_fn;
    StreamSeekFn seek_fn;
    StreamCloseFn close_fn;
    intptr_t handle;  // descriptor, or the handle of the stream kind
    long pos;         // offset of the end of the data last read into the buffer, or of the last seek
    Stream *next;     // the process-wide list of open streams, newest first
    int flags;
    short remote_fd;
};

// Answers the descriptor of a channel handle (streams with SF_IPC_CHANNEL); -1 for none.
typedef int (*StreamIpcFilenoFn)(intptr_t handle);
typedef void (*FileTraceHookFn)(const char *line);

// Directory handle of stream_opendir.
struct StreamDir;

extern "C" {

// Constructors.
Stream *screate_remote(intptr_t handle, const char *mode, int extra_flags, int buffer_size, StreamReadFn read_fn,
                       StreamWriteFn write_fn, StreamSeekFn seek_fn, StreamCloseFn close_fn, int *open_flags);
Stream *screate_local(int fd, const char *mode, int extra_flags, int buffer_size, int *system_open_flags);
Stream *sdopen(int fd, const char *mode);
Stream *sopen(const char *name, const char *mode);
Stream *sopen_ex(const char *name, const char *mode, int buffer_size);
Stream *sreopen(const char *name, const char *mode, Stream *stream);
Stream *sopenFixedByteArray(void *memory, long size, const char *mode);
Stream *sopenVariableByteArray(const char *mode, long initial_size, long growth_step);

// Memory streams: -1 for other streams.
int isFixedByteArray(Stream *stream);
int getByteArrayProperties(Stream *stream, void **start, long *length);
int setVariableByteArrayProperties(Stream *stream, long growth_step);

// Mode table: the portable open flags and stream flags of a mode; -1 when it is not in the table.
int stream_mode_lookup(const char *mode, int *open_flags, int *stream_flags);
// Portable open flags as the system's open flags.
int stream_system_open_flags(int open_flags);

// Reading and writing.
long sread_blok(void *buffer, long length, Stream *stream);
long swrite_blok(const void *data, long length, Stream *stream);
int sgetc(Stream *stream);
int sputc(int byte, Stream *stream);
int sungetc(int byte, Stream *stream);
int sskip(Stream *stream, long count);
char *sgets(char *buffer, int size, Stream *stream);
char *sbgets(char *buffer, int size, Stream *stream);
char *StreamSgets(char *buffer, int size, Stream *stream, int drop_cr);
int sputs(const char *text, Stream *stream);
int stream_printf(Stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int sflush(Stream *stream);
long sseek(Stream *stream, long offset, int origin);
long stream_stell(Stream *stream, int direct);
int _sfilbuf(Stream *stream);
int _sflsbuf(int byte, Stream *stream);
int sclose(Stream *stream);
int sfileno(Stream *stream);
int set_close_on_exec(int fd);
int reset_close_on_exec(int fd);

// The database client installs the descriptor lookup of its channels.
void stream_set_ipc_fileno_hook(StreamIpcFilenoFn hook);

// Big-endian primitives. A value cut short by the end of the stream sets SF_ERROR and
// errno ENODATA: r_short then answers -1, r_long answers -1 and callers test SF_ERROR.
int w_short(Stream *stream, int value);
int w_bu4(Stream *stream, uint32_t value);
int r_short(Stream *stream);
int32_t r_long(Stream *stream);
// Reads a NUL-terminated string, storing at most size - 1 bytes and dropping the rest; the
// stored length, or -1 when the stream ended (or failed) before the NUL.
int r_string_n(Stream *stream, char *buffer, int size);

// The last expanded file name.
int get_last_exploded_fname(char *buffer, int size);
const char *get_last_exploded_fname_ptr(void);
// Keeps the first existing file of a ';'-separated list of names as the last expanded name; 1, or 0 when none exists.
int get_explode_fname(const char *names);

// File operations by name.
int stream_stat(const char *name, struct stat *st);
int stream_stat_with_explode(const char *name, struct stat *st);
int stream_fstat(Stream *stream, struct stat *st);
int stream_chmod(const char *name, int mode);
int stream_chown(const char *name, const char *owner, const char *group);
int stream_access(const char *name, int mode);
int stream_mkdir(const char *name);
int stream_rmdir(const char *name);
int stream_unlink(const char *name);
int stream_rm(const char *name);
int stream_cp(const char *from, const char *to);
int stream_mv(const char *from, const char *to);
int stream_diskinfo(const char *name, char *text, int text_size, int *value1, long *value2);
int stream_isBinModeCompatible(Stream *stream);
StreamDir *stream_opendir(const char *name);
StreamDir *stream_opentree(const char *name, int depth);
const char *stream_readdir(StreamDir *dir, int kind_mask, int *kind, long *value1, long *value2);
int stream_rewinddir(StreamDir *dir);
int stream_closedir(StreamDir *dir);

// Record locks: kinds 1 shared and 2 exclusive range, 3 shared and 4 exclusive whole file.
int stream_lock(Stream *stream, int kind, long start, long length);
int stream_unlock(Stream *stream, int kind, long start, long length);
int stream_islocked(Stream *stream, int kind, long start, long length);

// Trace lines under bits of the runtime debug mask.
void file_trace(int mask, const char *format, ...) __attribute__((format(printf, 2, 3)));
void file_set_trace_fun_hook(FileTraceHookFn hook);

}  // extern "C"

// r_string bounded by the caller's array.
template <size_t N> inline int r_string(Stream *stream, char (&buffer)[N]) {
    return r_string_n(stream, buffer, static_cast<int>(N));
}

// Trace bits of the stream layer.
constexpr int FILE_TRACE_NAMES = 0x400;
constexpr int FILE_TRACE_OPENS = 0x80000;
