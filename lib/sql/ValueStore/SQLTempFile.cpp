// SQLTempFile: exclusive creation with a fresh name on a clash, checked transfers.
#include "sql/ValueStore/SQLTempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "al_1/log.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExKelo.h"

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
    for (; v != 0; v /= 52) result += alphabet[v % 52];
    return result;
}

SQLTempFile::SQLTempFile() {
    const std::string directory = SQLRuntime::TempDirectory();
    for (;;) {
        name = TempName(directory, "sql");
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            stream = fdopen(fd, "wb+");
            if (!stream) {
                close(fd);
                unlink(name.c_str());
                throw SQLExFileIOError();
            }
            return;
        }
        if (errno != EEXIST) throw SQLExFileIOError();
    }
}

SQLTempFile::~SQLTempFile() {
    if (std::fclose(stream) != 0) LOG_MESG("SQL", 0, "Failed to close temporary file '%s'", name.c_str());
    if (std::remove(name.c_str()) != 0) LOG_MESG("SQL", 0, "Failed to remove temporary file '%s'", name.c_str());
}

void SQLTempFile::prepare(LastTransfer next) {
    if (last != next && last != LastTransfer::None && std::fseek(stream, position, SEEK_SET) != 0)
        throw SQLExFileIOError();
    last = next;
}

void SQLTempFile::Write(const void *bytes, std::size_t count) {
    if (count == 0) return;
    prepare(LastTransfer::Write);
    if (std::fwrite(bytes, count, 1, stream) != 1) throw SQLExFileIOError();
    position += static_cast<long>(count);
}

void SQLTempFile::Read(void *bytes, std::size_t count) {
    if (count == 0) return;
    prepare(LastTransfer::Read);
    if (std::fread(bytes, count, 1, stream) != 1) throw SQLExFileIOError();
    position += static_cast<long>(count);
}

long SQLTempFile::Seek(long offset, int whence) {
    if (whence == SEEK_SET && offset == position) return position;
    if (std::fseek(stream, offset, whence) != 0) throw SQLExFileIOError();
    last = LastTransfer::None;
    position = std::ftell(stream);
    if (position < 0) throw SQLExFileIOError();
    return position;
}

long SQLTempFile::Tell() { return position; }

int SQLTempFile::Get() {
    prepare(LastTransfer::Read);
    const int c = std::fgetc(stream);
    if (c == EOF) throw SQLExFileIOError();
    ++position;
    return c;
}

void SQLTempFile::Put(int byte) {
    prepare(LastTransfer::Write);
    if (std::fputc(byte, stream) == EOF) throw SQLExFileIOError();
    ++position;
}
