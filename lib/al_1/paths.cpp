// Path utilities of the file-name layer.
#include "al_1/paths.h"

#include "al_1/stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// Answers questions about path text and creates missing directory chains. The slash finders and
// al_basename return pointers into the caller's string, while al_dirname and make_absolute_path
// build their result apart and copy it out at the end. PathIsAbsolute tells make_absolute_path and
// make_dir whether a path needs a prefix. al_dirname without out writes to one shared buffer, so
// its next such call overwrites the earlier result.
char g_dirname_buffer[1024];
constexpr size_t kWorkingDirectoryMax = 990;
}  // namespace

extern "C" int PathIsAbsolute(const char *path) {
    if (path == nullptr) return 0;
#ifdef _WIN32
    // A drive's root ("C:/", "C:\\") or a share ("\\\\host\\share") too.
    if (path[0] == '\\') return 1;
    // path[2] is read after path[1] matched ':', so a shorter string is not read past its end.
    // "C:foo" depends on the drive's current directory and counts as relative.
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
        (path[2] == '/' || path[2] == '\\'))
        return 1;
#endif
    return path[0] == '/';
}

extern "C" char *FindFirstSlash(const char *path) {
    return path != nullptr ? const_cast<char *>(strchr(path, '/')) : nullptr;
}

extern "C" char *FindLastSlash(const char *path) { return _FindLastSlash(path, -1); }

extern "C" char *_FindLastSlash(const char *path, int position) {
    if (path == nullptr) return nullptr;
    int length = static_cast<int>(strlen(path));
    // A position past the end is clamped to the last character. An empty path makes last -1 and
    // the loop does not run. With "a/b/c" and position 2 the result points at index 1.
    int last = position < 0 || position >= length ? length - 1 : position;
    for (int i = last; i >= 0; --i)
        if (path[i] == '/') return const_cast<char *>(path + i);
    return nullptr;
}

extern "C" const char *al_basename(const char *path) {
    if (path == nullptr) return nullptr;
    if (const char *bang = strchr(path, '!')) path = bang + 1;
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

extern "C" char *al_dirname(const char *path, char *out, int size) {
    if (out == nullptr) {
        out = g_dirname_buffer;
        size = sizeof g_dirname_buffer;
    }
    if (size <= 0) return out;
    std::string text = path != nullptr ? path : "";
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    size_t slash = text.rfind('/');
    std::string result;
    if (slash == std::string::npos) {
        result = ".";
    } else {
        // Repeated slashes before the name go too: "a//b" gives "a", while "/b" leaves end at 0,
        // which means the root.
        size_t end = slash;
        while (end > 0 && text[end - 1] == '/') --end;
        result = end == 0 ? "/" : text.substr(0, end);
    }
    if (result.size() > static_cast<size_t>(size - 1)) result.resize(static_cast<size_t>(size - 1));
    memcpy(out, result.c_str(), result.size() + 1);
    return out;
}

extern "C" int make_absolute_path(const char *path, char *out) {
    std::string source;
    if (!PathIsAbsolute(path)) {
        char cwd[kWorkingDirectoryMax + 1];
        if (getcwd(cwd, sizeof cwd) == nullptr) return -1;
        source = std::string(cwd) + "/";
    }
    source += path;
    std::string result;
    // With "/a/b/../c" the loop first copies "/a/b/"; at "../" it pops the slash, finds the last
    // '/' at 2 and cuts to "/a/", then adds "c". Dots count only at the start or after a slash, so
    // "x./y" stays as it is.
    for (size_t i = 0; i < source.size();) {
        if (source.compare(i, 2, "./") == 0 && (result.empty() || result.back() == '/')) {
            i += 2;
            continue;
        }
        if (source.compare(i, 3, "../") == 0 && (result.empty() || result.back() == '/')) {
            // Drop the last copied component with its slash.
            if (result.size() <= 1) return -1;
            result.pop_back();
            size_t slash = result.rfind('/');
            if (slash == std::string::npos) return -1;
            result.resize(slash + 1);
            i += 3;
            continue;
        }
        char c = source[i++];
        if (c == '/' || c == '\\') {
            if (result.empty() || result.back() != '/') result += c;
            continue;
        }
        result += c;
    }
    memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

extern "C" int os_mkdir(const char *path, mode_t mode) { return mkdir(path, mode); }

extern "C" int make_dir(const char *path) {
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return -1;
    }
    if (strchr(path, '!') != nullptr) return stream_mkdir(path);  // a directory on another host
    // The "./" gives a bare name a slash, so the ancestor search below can end at ".".
    std::string full = PathIsAbsolute(path) ? path : std::string("./") + path;
    struct stat info;
    if (stat(full.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : (errno = EEXIST, -1);
    // Find the deepest existing ancestor, then create the rest downwards.
    size_t existing = full.size();
    while (true) {
        size_t slash = full.rfind('/', existing - 1);
        if (slash == std::string::npos || slash == 0) {
            existing = slash == 0 ? 1 : 0;
            break;
        }
        existing = slash;
        if (stat(full.substr(0, existing).c_str(), &info) == 0) break;
    }
    std::string ancestor = existing > 0 ? full.substr(0, existing) : std::string(".");
    // Tested before the first mkdir, so an unusable ancestor fails with nothing created.
    if (access(ancestor.c_str(), R_OK | W_OK) != 0) return -1;
    // The search starts behind the ancestor's own slash: "./a/b" with ancestor "." gives the parts
    // "./a" and "./a/b". A part ending in '/' comes from a doubled or trailing slash and is
    // skipped.
    for (size_t slash = full.find('/', existing + 1);; slash = full.find('/', slash + 1)) {
        std::string part = full.substr(0, slash);
        if (!part.empty() && part.back() != '/' && stat(part.c_str(), &info) != 0 && os_mkdir(part.c_str(), 0777) != 0)
            return -1;
        if (slash == std::string::npos) break;
    }
    return 1;
}
