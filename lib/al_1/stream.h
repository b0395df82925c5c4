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

// Every entry returns -1 (or null) on failure with errno set, unless it says otherwise; a
// stream is owned by the caller until sclose, which frees it.

// Constructors. mode is a mode of the mode table ("r", "w+", "rb", ...): an unknown one
// fails with EINVAL; buffer_size -1 asks for STREAM_DEFAULT_BUFFER, 0 for none.
// A stream over handle with the given transfer functions; open_flags receives the mode's
// portable open flags when given. ENOMEM when the stream cannot be allocated.
Stream *screate_remote(intptr_t handle, const char *mode, int extra_flags, int buffer_size, StreamReadFn read_fn,
                       StreamWriteFn write_fn, StreamSeekFn seek_fn, StreamCloseFn close_fn, int *open_flags);
// A stream over the descriptor fd, which it owns from now on (sclose closes it), positioned
// where fd stands; system_open_flags receives the mode's open(2) flags when given.
Stream *screate_local(int fd, const char *mode, int extra_flags, int buffer_size, int *system_open_flags);
Stream *sdopen(int fd, const char *mode);
// Opens the first candidate of a logical name (explosion, ';' alternatives, remote names)
// that opens; its path becomes the last expanded name. A name opened only for reading must
// be a regular file (EINVAL otherwise); a write refused with EACCES stops the search.
// errno is that of the last candidate tried (ENOENT when there was none).
Stream *sopen(const char *name, const char *mode);
Stream *sopen_ex(const char *name, const char *mode, int buffer_size);
// Moves a descriptor stream to the first candidate of name; pending output goes to the old
// file first. The stream (the same pointer), or null with the stream unchanged (EBADF not
// a descriptor stream, EXDEV a remote name, EINVAL a bad mode).
Stream *sreopen(const char *name, const char *mode, Stream *stream);
// A stream over size bytes of the caller's memory (which must outlive it): "w" and "x"
// modes start empty, the others find the memory full of data. EINVAL for null or size < 0.
Stream *sopenFixedByteArray(void *memory, long size, const char *mode);
// A stream over memory of its own that grows by growth_step (0: doubling) from initial_size
// (<= 0: a default); the memory goes with sclose.
Stream *sopenVariableByteArray(const char *mode, long initial_size, long growth_step);

// Memory streams: 1 for a fixed array, 0 for a growable one or another stream.
int isFixedByteArray(Stream *stream);
// The array's start and data length (the pointer stays the stream's); 0, or -1 for a stream
// that is not a memory stream.
int getByteArrayProperties(Stream *stream, void **start, long *length);
// 0, or -1 when the stream is not a growable memory stream.
int setVariableByteArrayProperties(Stream *stream, long growth_step);

// Mode table: the portable open flags and stream flags of a mode; -1 when it is not in the table.
int stream_mode_lookup(const char *mode, int *open_flags, int *stream_flags);
// Portable open flags as the system's open flags.
int stream_system_open_flags(int open_flags);

// Reading and writing. A stream used against its direction fails with EBADF and SF_ERROR.
// Bytes read: fewer than length at the end of the data, -1 on failure (SF_EOF or SF_ERROR set).
long sread_blok(void *buffer, long length, Stream *stream);
// length once all of data is taken (buffered or written), -1 on failure.
long swrite_blok(const void *data, long length, Stream *stream);
// The next byte (0-255), or -1 at the end (SF_EOF) or on failure (SF_ERROR).
int sgetc(Stream *stream);
// The byte written (0-255), or -1 on failure.
int sputc(int byte, Stream *stream);
// Gives one byte back to the read buffer: the byte, or -1 when there is no room or no buffer.
int sungetc(int byte, Stream *stream);
// 0 after skipping count bytes, -1 when the data ended before.
int sskip(Stream *stream, long count);
// A line of at most size - 1 bytes into buffer, NUL-terminated, without its newline (sgets
// also drops a CR before it, sbgets keeps it); a longer line is read on by the next call.
// buffer, or null at the end of the data, on failure or for size <= 0.
char *sgets(char *buffer, int size, Stream *stream);
char *sbgets(char *buffer, int size, Stream *stream);
char *StreamSgets(char *buffer, int size, Stream *stream, int drop_cr);
// Bytes written (the text's length), or -1.
int sputs(const char *text, Stream *stream);
// Formats at most 4095 bytes (longer results are cut) and writes them: bytes written, or -1.
int stream_printf(Stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes buffered output; 0, or -1 (EBADF for a read-only stream).
int sflush(Stream *stream);
// The new offset (origin 0 start, 1 current, 2 end), or -1: ESPIPE for channels and streams
// without positioning, EINVAL for another origin. Clears SF_EOF and SF_ERROR on success.
long sseek(Stream *stream, long offset, int origin);
// The offset of the next byte as the caller sees it (direct: as the handle stands), or -1.
long stream_stell(Stream *stream, int direct);
// Buffer refill and flush behind sgetc and sputc: as sgetc and sputc.
int _sfilbuf(Stream *stream);
int _sflsbuf(int byte, Stream *stream);
// Flushes, closes the handle and frees the stream, also when a step fails: 0, or -1
// (EBADF for a pointer that is not an open stream, which is then left alone).
int sclose(Stream *stream);
// The stream's descriptor, or -1 for streams without one (memory, remote).
int sfileno(Stream *stream);
// fcntl's result: 0, or -1 with errno.
int set_close_on_exec(int fd);
int reset_close_on_exec(int fd);

// The database client installs the descriptor lookup of its channels.
void stream_set_ipc_fileno_hook(StreamIpcFilenoFn hook);

// Big-endian primitives. A value cut short by the end of the stream sets SF_ERROR and
// errno ENODATA: r_short then answers -1, r_long answers -1 and callers test SF_ERROR.
// The writers answer 0, or -1 when the stream refused the bytes.
int w_short(Stream *stream, int value);
int w_bu4(Stream *stream, uint32_t value);
int r_short(Stream *stream);
int32_t r_long(Stream *stream);
// Reads a NUL-terminated string, storing at most size - 1 bytes and dropping the rest; the
// stored length, or -1 when the stream ended (or failed) before the NUL.
int r_string_n(Stream *stream, char *buffer, int size);

// The last expanded file name: copied into buffer (cut to size - 1 bytes, NUL-terminated):
// 0, or -1 for no buffer or size <= 0. The pointer form stays valid until the next open.
int get_last_exploded_fname(char *buffer, int size);
const char *get_last_exploded_fname_ptr(void);
// Keeps the first existing file of a ';'-separated list of names as the last expanded name; 1, or 0 when none exists.
int get_explode_fname(const char *names);

// File operations by name, on the first candidate of the name (remote names through the
// file server): the system call's result (0, or -1 with errno) unless noted.
int stream_stat(const char *name, struct stat *st);
// The first candidate that exists: 0, or -1.
int stream_stat_with_explode(const char *name, struct stat *st);
int stream_fstat(Stream *stream, struct stat *st);
int stream_chmod(const char *name, int mode);
int stream_chown(const char *name, const char *owner, const char *group);
int stream_access(const char *name, int mode);
// Creates the directory and its missing parents: 0, or -1.
int stream_mkdir(const char *name);
// 1 when removed, -1 when not.
int stream_rmdir(const char *name);
int stream_unlink(const char *name);
// 1 when removed, -1 when not.
int stream_rm(const char *name);
// 0, or -1 (every failure), -2 read, -3 write failed; a move whose source stays answers -4
// and removes the copy.
int stream_cp(const char *from, const char *to);
int stream_mv(const char *from, const char *to);
// Remote names only: the file server's answer; -1 with ENOSYS for local names.
int stream_diskinfo(const char *name, char *text, int text_size, int *value1, long *value2);
// 1 when binary and text mode are the same for the stream, 0 for channels.
int stream_isBinModeCompatible(Stream *stream);
// A listing of the directory (one level, or depth levels of a tree, 0 the deepest a walk
// allows), or null.
StreamDir *stream_opendir(const char *name);
StreamDir *stream_opentree(const char *name, int depth);
// The next entry whose kind is in kind_mask (HAL_TYPE_* bits, 0: directories and regular
// files), with its kind, access bits and size; null at the end. The name stays valid until
// the next call on the listing.
const char *stream_readdir(StreamDir *dir, int kind_mask, int *kind, long *value1, long *value2);
// 0, or negative (-3 for a null listing).
int stream_rewinddir(StreamDir *dir);
// Frees the listing: 0, or negative (-3 for a null listing).
int stream_closedir(StreamDir *dir);

// Record locks: kinds 1 shared and 2 exclusive range, 3 shared and 4 exclusive whole file.
// Never waits: 0 when set or cleared, -1 with errno (EINVAL unknown kind or bad range,
// EBADF no descriptor, EAGAIN/EACCES held by another process). stream_islocked: 1 when
// another process holds a conflicting lock, 0 when none, -1 on failure.
int stream_lock(Stream *stream, int kind, long start, long length);
int stream_unlock(Stream *stream, int kind, long start, long length);
int stream_islocked(Stream *stream, int kind, long start, long length);

// Trace lines under bits of the runtime debug mask.
void file_trace(int mask, const char *format, ...) __attribute__((format(printf, 2, 3)));
void file_set_trace_fun_hook(FileTraceHookFn hook);

}  // extern "C"

// r_string bounded by the caller's array.
template <size_t N>
inline int r_string(Stream *stream, char (&buffer)[N]) {
    return r_string_n(stream, buffer, static_cast<int>(N));
}

// Trace bits of the stream layer.
constexpr int FILE_TRACE_NAMES = 0x400;
constexpr int FILE_TRACE_OPENS = 0x80000;
