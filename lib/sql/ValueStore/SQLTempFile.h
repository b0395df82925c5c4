// A private temporary file of one row buffer: created exclusively with mode 0600 in the
// temporary directory and removed when the object goes. Transfers are positioned (pread,
// pwrite): a run of writes to consecutive offsets is gathered in a buffer, and a read
// fetches a window behind it that grows while reading goes on in sequence, so that rows
// read back one by one cost one system call at most and never a refill of a whole block.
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
    long Seek(long offset, int whence);
    long Tell();
    int Get();
    void Put(int byte);

    // Sends gathered writes to the file and frees both buffers until the next transfer.
    void Settle();

    const std::string &Name() const { return name; }

    // directory + "/" + prefix + base-52 digits of a random number mixed with the process id.
    static std::string TempName(const std::string &directory, const char *prefix);
    // Bytes the process has written to temporary files so far (benchmarks report it).
    static uint64_t BytesWritten() { return _bytesWritten; }

private:
    static constexpr std::size_t kGatherBytes = 16384;
    static constexpr std::size_t kFirstWindow = 256;
    static constexpr std::size_t kLargestWindow = 16384;

    void flush();
    void writeAt(const unsigned char *bytes, std::size_t count, long offset);
    // Bytes read at offset, at least count of them, into the window.
    void fill(std::size_t count, long offset);
    long end();

    std::string name;
    int fd = -1;
    long position = 0;
    std::vector<unsigned char> gathered;  // not yet in the file, to go at gatheredAt
    long gatheredAt = 0;
    std::vector<unsigned char> window;  // file bytes from windowAt
    long windowAt = 0;
    std::size_t windowBytes = 0;
    std::size_t nextWindow = kFirstWindow;

    static uint64_t _bytesWritten;
};
