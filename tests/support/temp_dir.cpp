// Temporary directories for tests.
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zamo_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zamo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string &relative, const std::string &content) const {
    std::filesystem::path p = file(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::read(const std::string &relative) const {
    std::ifstream in(file(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int TempDir::count() const {
    std::error_code ignored;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(path_, ignored); it != std::filesystem::directory_iterator();
         it.increment(ignored))
        ++n;
    return n;
}

}  // namespace zamo_test
