// SQLTempFile: exclusive creation with a fresh name on a clash, gathered writes, reads from
// a mapping, checked transfers.
#include "sql/ValueStore/SQLTempFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "al_1/log.h"
#include "hal/hal.h"
#ifdef _WIN32
#include "hal/hal_win_pwrite.h"
#endif
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExKelo.h"

// Keeps a temporary file with a current position that Write, Read and Seek share. Small writes
// that follow each other are gathered in memory and reach the file through flush; reads copy from
// a mapping that grows on demand. A Read touching gathered bytes flushes them first, so a caller
// sees its own writes. The byte counter is shared by all objects and grows on Write, before the
// bytes need have reached the file.
uint64_t SQLTempFile::_bytesWritten = 0;

std::string SQLTempFile::TempName(const std::string &directory, const char *prefix) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        seeded = true;
    }
    // Unsigned, so that a large process id shifts without overflow.
    unsigned v = static_cast<unsigned>(std::rand()) | (static_cast<unsigned>(getpid()) << 16);
    std::string result = directory.empty() ? std::string() : directory + "/";
    result += prefix;
    // Writes v in base 52, lowest digit first: 53 gives "bb".
    for (; v != 0; v /= 52) result += alphabet[v % 52];
    return result;
}

SQLTempFile::SQLTempFile() {
    const std::string directory = SQLRuntime::TempDirectory();
    // Runs until a name is free. An existing file just leads to another name; any other error ends
    // the construction.
    for (;;) {
        name = TempName(directory, "sql");
        fd = HAL_openPrivateFile(name.c_str(), HAL_PRIVATE_NEW);
        if (fd >= 0) return;
        if (errno != EEXIST) throw SQLExFileIOError();
    }
}

SQLTempFile::~SQLTempFile() {
    if (mapping) munmap(const_cast<unsigned char *>(mapping), mapped);
    // Failures are logged and not thrown, since a destructor must not let an exception out.
    if (close(fd) != 0) LOG_MESG("SQL", 0, "Failed to close temporary file '%s'", name.c_str());
    if (std::remove(name.c_str()) != 0) LOG_MESG("SQL", 0, "Failed to remove temporary file '%s'", name.c_str());
}

// A transfer may be partial, so the rest is sent from where it stopped. An interrupted call is
// repeated; an error or a transfer of 0 bytes raises.
void SQLTempFile::writeAt(const unsigned char *bytes, std::size_t count, int64_t offset) {
    while (count > 0) {
        const ssize_t n = pwrite(fd, bytes, count, offset);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            throw SQLExFileIOError();
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        offset += n;
    }
    // Takes the maximum because a write in the middle of the file must not lower the end.
    written = std::max(written, offset);
}

void SQLTempFile::flush() {
    if (gathered.empty()) return;
    // Dropped before the transfer, so that a failed one is not repeated by every later call.
    std::vector<unsigned char> out;
    out.swap(gathered);
    writeAt(out.data(), out.size(), gatheredAt);
    out.clear();
    // Hands the emptied vector back with its capacity, so the next gathering need not allocate
    // again.
    gathered.swap(out);
}

void SQLTempFile::Write(const void *bytes, std::size_t count) {
    if (count == 0) return;
    const auto *p = static_cast<const unsigned char *>(bytes);
    // Only bytes that start exactly where the gathered ones end can be appended; after a Seek
    // elsewhere the old run is flushed first.
    const bool follows = !gathered.empty() && position == gatheredAt + static_cast<int64_t>(gathered.size());
    if (!follows || gathered.size() + count > kGatherBytes) {
        flush();
        // A block this large goes straight to the file. The flush before it keeps the order: older
        // gathered bytes cannot overwrite newer ones later.
        if (count >= kGatherBytes) {
            writeAt(p, count, position);
        } else {
            // Reserved whole, so that later transfers allocate nothing.
            if (gathered.capacity() < kGatherBytes) gathered.reserve(kGatherBytes);
            gatheredAt = position;
            gathered.insert(gathered.end(), p, p + count);
        }
    } else {
        gathered.insert(gathered.end(), p, p + count);
    }
    position += static_cast<int64_t>(count);
    _bytesWritten += count;
}

void SQLTempFile::map(std::size_t bytes) {
    std::size_t length = mapped ? mapped : kFirstMapping;
    while (length < bytes) length *= 2;
    // Pages past the end of the file are never touched: reads stay below what was written.
    // Populated at once: rows come back in any order, and one fault per page costs more.
    void *m = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    // The old mapping is removed only after the new one succeeded, so a failure leaves it usable.
    if (m == MAP_FAILED) throw SQLExFileIOError();
    if (mapping) munmap(const_cast<unsigned char *>(mapping), mapped);
    mapping = static_cast<const unsigned char *>(m);
    mapped = length;
}

void SQLTempFile::Read(void *bytes, std::size_t count) {
    if (count == 0) return;
    const int64_t last = position + static_cast<int64_t>(count);
    // Flushes only if the ranges overlap: with bytes 100 to 149 gathered, a read of 120 to 129
    // flushes and one of 0 to 9 does not.
    if (!gathered.empty() && position < gatheredAt + static_cast<int64_t>(gathered.size()) && gatheredAt < last)
        flush();
    // Checked before mapping, since touching a mapped page beyond the end of the file would raise
    // a signal instead of an error.
    if (last > written) throw SQLExFileIOError();
    if (static_cast<std::size_t>(last) > mapped) map(static_cast<std::size_t>(last));
    std::memcpy(bytes, mapping + position, count);
    position = last;
}

void SQLTempFile::Settle() {
    flush();
    // Swapping with an empty vector frees the memory, which clear would keep.
    std::vector<unsigned char>().swap(gathered);
}

// Counts gathered bytes too: with 100 written and 20 gathered at 100, the end is 120.
int64_t SQLTempFile::end() const {
    const int64_t gatheredEnd = gathered.empty() ? 0 : gatheredAt + static_cast<int64_t>(gathered.size());
    return std::max(written, gatheredEnd);
}

int64_t SQLTempFile::Seek(int64_t offset, int whence) {
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target += position;
    else if (whence == SEEK_END)
        target += end();
    else if (whence != SEEK_SET)
        throw SQLExFileIOError();
    // Tested before position is assigned, so a refused Seek leaves it unchanged. A target past the
    // end is accepted.
    if (target < 0) throw SQLExFileIOError();
    position = target;
    return position;
}

int64_t SQLTempFile::Tell() { return position; }

// At the end of the file Read raises, so there is no EOF value to test for.
int SQLTempFile::Get() {
    unsigned char c = 0;
    Read(&c, 1);
    return c;
}

void SQLTempFile::Put(int byte) {
    const auto c = static_cast<unsigned char>(byte);
    Write(&c, 1);
}
