// A private temporary file of one row buffer: created exclusively with mode 0600 in the
// temporary directory and removed when the object goes.
#pragma once

#include <cstdio>
#include <string>

class SQLTempFile {
public:
    SQLTempFile();
    SQLTempFile(const SQLTempFile &) = delete;
    SQLTempFile &operator=(const SQLTempFile &) = delete;
    ~SQLTempFile();

    // Each transfer is one block; a short one raises SQLExFileIOError.
    void Write(const void *bytes, std::size_t count);
    void Read(void *bytes, std::size_t count);
    long Seek(long offset, int whence);
    long Tell();
    int Get();
    void Put(int byte);

    const std::string &Name() const { return name; }

    // directory + "/" + prefix + base-52 digits of a random number mixed with the process id.
    static std::string TempName(const std::string &directory, const char *prefix);

private:
    enum class LastTransfer { None, Read, Write };
    // stdio needs a seek between a write and a read; one is made only when the direction changes.
    void prepare(LastTransfer next);

    std::string name;
    std::FILE *stream = nullptr;
    long position = 0;  // where the stream stands, kept so that a seek to it costs nothing
    LastTransfer last = LastTransfer::None;
};
