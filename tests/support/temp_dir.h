// A private temporary directory for one test, removed with everything in it.
#pragma once

#include <string>

namespace zamo_test {

// Removed by its destructor, or at exit() by the process that made it when the test ends the
// process without unwinding (a lost driver, an exit status under test). A forked child leaves
// its parent's directories alone; a crash leaves them.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Path of a file below the directory.
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }
    // Writes a file below the directory, creating its parent folders.
    void write(const std::string &relative, const std::string &content) const;
    std::string read(const std::string &relative) const;
    // How many entries the directory itself holds.
    int count() const;

private:
    std::string path_;
};

}  // namespace zamo_test
