// Temporary directories for tests.
#include "temp_dir.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zamo_test {

namespace {

long this_process() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// A directory a TempDir made: the process that made it and which directory it is, so that a
// path replaced meanwhile (by a link, say) is left alone.
struct MadeDir {
    std::string path;
    long maker = 0;
#ifndef _WIN32
    dev_t device = 0;
    ino_t inode = 0;
#endif
};

// Removes the directory and everything in it, links as links, when it is still the one made.
void remove_made(const MadeDir &made) {
    if (made.maker != this_process()) return;  // a forked child's copy of its parent's
    std::error_code ignored;
#ifdef _WIN32
    if (std::filesystem::symlink_status(made.path, ignored).type() != std::filesystem::file_type::directory) return;
#else
    struct stat now {};
    if (lstat(made.path.c_str(), &now) != 0 || !S_ISDIR(now.st_mode) || now.st_dev != made.device ||
        now.st_ino != made.inode)
        return;
#endif
    std::filesystem::remove_all(made.path, ignored);
}

// The directories of the live TempDirs, for a process that ends through exit() and so runs no
// destructor. Never freed: the exit handler may run after static destructors.
std::mutex g_live_lock;
std::vector<MadeDir> *g_live = nullptr;

void remove_live_at_exit() {
    std::lock_guard<std::mutex> hold(g_live_lock);
    for (const MadeDir &made : *g_live) remove_made(made);
    g_live->clear();
}

void note_live(MadeDir made) {
    std::lock_guard<std::mutex> hold(g_live_lock);
    if (g_live == nullptr) {
        g_live = new std::vector<MadeDir>;
        std::atexit(remove_live_at_exit);
    }
    g_live->push_back(std::move(made));
}

// The record of the directory, no longer live.
MadeDir take_live(const std::string &path) {
    std::lock_guard<std::mutex> hold(g_live_lock);
    auto it = std::find_if(g_live->begin(), g_live->end(), [&](const MadeDir &made) { return made.path == path; });
    if (it == g_live->end()) return {};
    MadeDir made = std::move(*it);
    g_live->erase(it);
    return made;
}

}  // namespace

TempDir::TempDir() {
#ifdef _WIN32
    // A new folder of a name not taken yet; '/' separators, as the runtime writes paths.
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("zamo-test-" + std::to_string(seed()));
        if (std::filesystem::create_directory(candidate)) path_ = candidate.generic_string();
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder");
    note_live({path_, this_process()});
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "zamo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    struct stat made {};
    if (lstat(path_.c_str(), &made) != 0) {
        rmdir(path_.c_str());
        throw std::runtime_error("mkdtemp made no directory");
    }
    note_live({path_, this_process(), made.st_dev, made.st_ino});
#endif
}

TempDir::~TempDir() { remove_made(take_live(path_)); }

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
