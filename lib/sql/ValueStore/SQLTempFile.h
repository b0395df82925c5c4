// A private temporary file of one row buffer: created exclusively with mode 0600 in the
// temporary directory and removed when the object goes. Writes are positioned (pwrite), a
// run of writes to consecutive offsets gathered in a buffer; reads copy from a read-only
// mapping of the file, so that rows read back one by one, in any order, cost no system
// call and no refill of a block. Only bytes this object wrote are ever read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SQLTempFile {
public:
    SQLTempFile();
    SQLTempFile(const SQLTempFile &) = delete;
    SQLTempFile &operator=(const SQLTempFile &) = delete;
    ~SQLTempFile();

    // Each transfer is one block; a short one raises SQLExFileIOError (a gathered write
    // may raise it at the transfer that sends it to the file).
    void Write(const void *bytes, std::size_t count);
    void Read(void *bytes, std::size_t count);
    // Offsets are 64-bit in both builds: a file may pass 2 GB also where long has 32 bits.
    int64_t Seek(int64_t offset, int whence);
    int64_t Tell();
    int Get();
    void Put(int byte);

    // Sends gathered writes to the file and frees their buffer until the next write.
    void Settle();

    const std::string &Name() const { return name; }

    // directory + "/" + prefix + base-52 digits of a random number mixed with the process id.
    static std::string TempName(const std::string &directory, const char *prefix);
    // Bytes the process has written to temporary files so far (benchmarks report it).
    static uint64_t BytesWritten() { return _bytesWritten; }

private:
    static constexpr std::size_t kGatherBytes = 16384;
    static constexpr std::size_t kFirstMapping = std::size_t{1} << 20;

    void flush();
    void writeAt(const unsigned char *bytes, std::size_t count, int64_t offset);
    // Maps at least the first bytes of the file.
    void map(std::size_t bytes);
    int64_t end() const;

    std::string name;
    int fd = -1;
    int64_t position = 0;
    std::vector<unsigned char> gathered;  // not yet in the file, to go at gatheredAt
    int64_t gatheredAt = 0;
    int64_t written = 0;  // the end of what is in the file
    const unsigned char *mapping = nullptr;
    std::size_t mapped = 0;

    static uint64_t _bytesWritten;
};
