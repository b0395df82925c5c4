// The compress driver: each file of a list compressed to name.Z or expanded from it, the output
// taking the input's status and replacing it; or standard input to standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "al_1/compress.h"
#include "al_1/file_names.h"
#include "al_1/log.h"
#include "al_1/lzw_codec.h"
#include "al_1/runtime_settings.h"
#include "al_1/stream.h"

namespace {

// Runs the LZW codec over files or the standard streams and decides what becomes of input and
// output. For each name, process_file derives the other name, opens both streams, calls run_codec
// and, on success, lets replace_input put the output in the input's place. Results travel up as
// CompressResult codes, and the first one other than COMPRESS_OK ends the list. The last output
// name is kept in shared state for get_ofile.
constexpr long kLargestIoBuffer = 32768;
constexpr const char kSuffix[] = ".Z";

std::string g_output_name;
bool g_have_output = false;

// Lets a StreamHandle close its stream on every early return.
struct StreamClose {
    void operator()(Stream *s) const { sclose(s); }
};
using StreamHandle = std::unique_ptr<Stream, StreamClose>;

// A stream of its own over a duplicate of a standard descriptor.
StreamHandle standard_stream(int fd, const char *mode) {
    if (fd == STDOUT_FILENO) fflush(stdout);  // what the process wrote before comes first
    // The stream gets a duplicate, so closing it leaves the process's own descriptor open. If no
    // stream can be made, the duplicate is closed here.
    int copy = dup(fd);
    if (copy < 0) return nullptr;
    Stream *s = sdopen(copy, mode);
    if (s == nullptr) close(copy);
    return StreamHandle(s);
}

// The bare name ".Z" also counts; process_file catches the empty output name that results.
bool has_suffix(const std::string &name) { return name.size() >= 2 && name.compare(name.size() - 2, 2, kSuffix) == 0; }

std::string unquote(const char *name) {
    std::string s = name;
    // Takes off one surrounding pair; a single quote character alone is left as it is.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// The name's variables expanded, as for every installation file name.
bool expand_name(const std::string &name, std::string &path) {
    if (name.empty() || name.size() >= FNAME_MAX) return false;
    char expanded[FNAME_MAX];
    if (expand_fname(name.c_str(), expanded) == 0) return false;
    path = expanded;
    return true;
}

// The input's hash size grows with the input, so that small files need a small table.
int hash_size_for(long long size) {
    // The limits are exclusive: 4095 bytes get 5003 entries, 4096 bytes get 9001.
    if (size < (1 << 12)) return 5003;
    if (size < (1 << 13)) return 9001;
    if (size < (1 << 14)) return 18013;
    if (size < (1 << 15)) return 35023;
    if (size < 47000) return 50021;
    return lzw::kLargestHashSize;
}

// The file's size, at most 32768 bytes, unless the resource sets the size.
int io_buffer_size(long long file_size) {
    if (al_compress_iobuf_size > 0) return al_compress_iobuf_size;
    long long size = file_size < kLargestIoBuffer ? file_size : kLargestIoBuffer;
    // An empty file, or one whose size could not be read, gets the default, as a size of 0 is no
    // use for a buffer.
    return size > 0 ? static_cast<int>(size) : STREAM_DEFAULT_BUFFER;
}

int normalised_width(int flags) {
    int width = flags & COMPRESS_WIDTH_MASK;
    // No width given means the largest; other values are brought into the codec's range.
    if (width == 0) return lzw::kLargestWidth;
    if (width < lzw::kInitialWidth) return lzw::kInitialWidth;
    return width > lzw::kLargestWidth ? lzw::kLargestWidth : width;
}

void print_saving(long long in, long long out) {
    // Counts hundredths of a percent: 1000 bytes in and 377 out give 6230, printed as 62.30%.
    long long q = in > 0 ? (in - out) * 10000 / in : 0;
    fprintf(stderr, "Compression: ");
    // The sign is printed separately because the division would lose it: -50 has the whole part 0
    // and must show as -0.50%.
    if (q < 0) {
        putc('-', stderr);
        q = -q;
    }
    fprintf(stderr, "%d.%02d%%", static_cast<int>(q / 100), static_cast<int>(q % 100));
}

// Reads the header, or takes width and mode from the flags when the stream has none.
int stream_header(Stream *in, const char *name, int flags, int &width, bool &block_mode) {
    if (flags & COMPRESS_NO_HEADER) {
        width = normalised_width(flags);
        block_mode = (flags & COMPRESS_BLOCK_MODE) != 0;
        return COMPRESS_OK;
    }
    int result = lzw::read_header(in, width, block_mode);
    if (result == COMPRESS_NOT_COMPRESSED) {
        // The same result covers a failed read and a foreign format; the stream's error flag tells
        // them apart for the message.
        if (in->flags & SF_ERROR)
            fprintf(stderr, "Error in reading %s. errno = %d (%s)\n", name, errno, strerror(errno));
        else
            fprintf(stderr, "%s: not in compressed format\n", name);
    } else if (result == COMPRESS_TOO_MANY_BITS) {
        fprintf(stderr, "%s: compressed with %d bits, can only handle %d bits\n", name, width, lzw::kLargestWidth);
    }
    return result;
}

int run_codec(Stream *in, Stream *out, const char *name, int flags, bool expand, int hash_size) {
    // Expanding ignores hash_size and takes width and mode from the header, or from the flags when
    // there is none.
    if (expand) {
        int width = 0;
        bool block_mode = false;
        int result = stream_header(in, name, flags, width, block_mode);
        if (result != COMPRESS_OK) return result;
        bool debug = (flags & COMPRESS_DEBUG) != 0;
        result = lzw::expand_stream(in, out, width, block_mode, debug, debug && (flags & COMPRESS_VERBOSE));
        if (result == COMPRESS_INVALID_CODE) fprintf(stderr, "%s: corrupt input\n", name);
        return result;
    }
    int compress_flags = (flags & ~COMPRESS_WIDTH_MASK) | normalised_width(flags);
    lzw::Counts counts;
    int result = lzw::compress_stream(in, out, compress_flags, hash_size, counts);
    if (result == COMPRESS_CANNOT_OPEN)
        fprintf(stderr, "Error in reading %s. errno = %d (%s)\n", name, errno, strerror(errno));
    // Output that is not smaller is reported too, so the saving shown can be zero or negative.
    if ((flags & COMPRESS_VERBOSE) && (result == COMPRESS_OK || result == COMPRESS_NOT_SMALLER))
        print_saving(counts.in, counts.out);
    return result;
}

// The output replaces the input: it takes the input's status and the input goes.
int replace_input(const std::string &input, const struct stat &status, const std::string &output, bool verbose) {
    if (!S_ISREG(status.st_mode)) {
        if (verbose) fprintf(stderr, " -- not a regular file: unchanged\n");
        unlink(output.c_str());
        return COMPRESS_NOT_REGULAR;
    }
    // Removing this name would leave the old data under the other links, so the input stays and
    // the new output is deleted instead.
    if (status.st_nlink > 1) {
        if (verbose) fprintf(stderr, " -- has %d other links: unchanged\n", static_cast<int>(status.st_nlink - 1));
        unlink(output.c_str());
        return COMPRESS_OTHER_LINKS;
    }
#ifdef _WIN32
    chmod(output.c_str(), status.st_mode & (_S_IREAD | _S_IWRITE));
    struct _utimbuf times = {status.st_atime, status.st_mtime};
    _utime(output.c_str(), &times);
#else
    chmod(output.c_str(), status.st_mode & 07777);
    if (chown(output.c_str(), status.st_uid, status.st_gid) != 0) {
        // a user may not give files away; the file stays the user's own
    }
    // The times are copied only after the caller has closed the output, since a later write would
    // change them again.
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    utimensat(AT_FDCWD, output.c_str(), times, 0);
#endif
    // The input goes last, once the output is complete and has taken over its status.
    unlink(input.c_str());
    if (verbose) fprintf(stderr, " -- replaced with %s\n", output.c_str());
    return COMPRESS_OK;
}

int process_file(const char *raw_name, int flags, bool expand, CompressConfirm confirm) {
    const bool verbose = (flags & COMPRESS_VERBOSE) != 0;
    const bool to_stdout = (flags & COMPRESS_TO_STDOUT) != 0;
    std::string name = unquote(raw_name);
    std::string input;
    if (!expand_name(name, input)) {
        fprintf(stderr, "Unable to expand %s\n", name.c_str());
        return COMPRESS_CANNOT_OPEN;
    }
    std::string output;
    if (expand) {
        // Both "a" and "a.Z" therefore read a.Z and write a.
        if (!has_suffix(input)) input += kSuffix;
        output = input.substr(0, input.size() - 2);
        // Catches ".Z" and "dir/.Z", where nothing is left for a file name.
        if (output.empty() || output.back() == '/') {
            fprintf(stderr, "%s has no .Z suffix -- no decompress\n", input.c_str());
            return COMPRESS_NO_SUFFIX;
        }
    } else {
        if (has_suffix(input)) {
            fprintf(stderr, "%s already has .Z suffix -- no change\n", input.c_str());
            return COMPRESS_HAS_SUFFIX;
        }
        output = input + kSuffix;
    }
    // Recorded before anything is opened, so get_ofile also names the output of a file that fails
    // later, or one written to standard output.
    g_output_name = output;
    g_have_output = true;

    struct stat status {};
    stat(input.c_str(), &status);  // the size for the buffers; a missing file fails to open below
    const int buffer_size = io_buffer_size(status.st_size);
    StreamHandle in(sopen_ex(input.c_str(), "rb", buffer_size));
    if (!in) {
        fprintf(stderr, "Could not open %s\n", input.c_str());
        return COMPRESS_CANNOT_OPEN;
    }
    // Replaces the status found by name with that of the file actually opened; the hash size and
    // replace_input rely on it.
    if (stream_fstat(in.get(), &status) != 0) return COMPRESS_NOT_REGULAR;

    // Asked before the output is opened for writing, so a refusal leaves an existing file
    // untouched. Any answer but n or N goes ahead.
    if (!(flags & COMPRESS_FORCE) && !to_stdout && confirm != nullptr) {
        int answer = confirm(output.c_str());
        if (answer == 'n' || answer == 'N') {
            if (verbose) fprintf(stderr, " -- file not overwritten\n");
            return COMPRESS_NOT_OVERWRITTEN;
        }
    }
    StreamHandle out =
        to_stdout ? standard_stream(STDOUT_FILENO, "w") : StreamHandle(sopen_ex(output.c_str(), "wb", buffer_size));
    if (!out) {
        fprintf(stderr, "Could not open %s. Skipping file\n", to_stdout ? "standard output" : output.c_str());
        return COMPRESS_WRITE_ERROR;
    }
    if (verbose) fprintf(stderr, "%s: ", input.c_str());
    int result = run_codec(in.get(), out.get(), input.c_str(), flags, expand, hash_size_for(status.st_size));
    // Closing can still fail while writing out buffered data, so its result counts. The handle
    // gives up the stream first to avoid a second close, and an earlier codec error is kept.
    if (sclose(out.release()) != 0 && result == COMPRESS_OK) result = COMPRESS_WRITE_ERROR;
    if (result == COMPRESS_WRITE_ERROR)
        LOG_MESG("compress", LOG_DEST_FILE, "An error occured when writing to output stream\n");
    if (result == COMPRESS_NOT_SMALLER && verbose) fprintf(stderr, " -- file unchanged\n");
    // Must come before the clean-up below: with standard output no output file was made, and the
    // input has to stay.
    if (to_stdout) return result;
    // This includes output that did not get smaller: it is removed and the input kept.
    if (result != COMPRESS_OK) {
        unlink(output.c_str());
        return result;
    }
    return replace_input(input, status, output, verbose);
}

}  // namespace

extern "C" {

int process_compress_filelist(char **filelist, int flags, int mode, CompressConfirm confirm) {
    const bool expand = (mode & COMPRESS_OPT_DECOMPRESS) != 0;
    if (filelist == nullptr) {
        g_have_output = false;
        StreamHandle in = standard_stream(STDIN_FILENO, "r");
        StreamHandle out = standard_stream(STDOUT_FILENO, "w");
        if (!in || !out) return COMPRESS_CANNOT_OPEN;
        // The length of standard input is not known beforehand, so the largest hash table is used.
        int result = run_codec(in.get(), out.get(), "stdin", flags, expand, lzw::kLargestHashSize);
        if (sclose(out.release()) != 0 && result == COMPRESS_OK) result = COMPRESS_WRITE_ERROR;
        if (result == COMPRESS_WRITE_ERROR)
            LOG_MESG("compress", LOG_DEST_FILE, "An error occured when writing to output stream\n");
        return result;
    }
    for (char **name = filelist; *name != nullptr; ++name) {
        int result = process_file(*name, flags, expand, confirm);
        // A declined or not smaller file also ends the run here; files already replaced stay
        // replaced.
        if (result != COMPRESS_OK) return result;
    }
    return COMPRESS_OK;
}

// The pointer refers to the shared string and is good only until another file is processed. It is
// null before the first recorded name and after a run on the standard streams.
const char *get_ofile(void) { return g_have_output ? g_output_name.c_str() : nullptr; }

}  // extern "C"
