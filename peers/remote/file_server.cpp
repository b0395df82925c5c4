// One request at a time of the file-server protocol, served on this host's files.
#include "file_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "al_1/stream.h"
#include "al_1/stream_seams.h"
#include "nw_1/fs_protocol.h"

namespace {

// Answers the file-server protocol by carrying out each request with system calls on this host.
// serve_files reads a request code; serve_one reads that request's fields, performs it, buffers
// the answer and flushes it. An answer usually starts with a status, and results follow only on
// success. Server holds what lasts between requests: the descriptors opened for the client and its
// directory listings, both named by number in later requests. A request's fields must be consumed
// even when it fails, or the next code would be read from the wrong place.
constexpr int kPathMax = 1024;

struct Listing {
    std::vector<std::string> entries;  // full paths
    // Index of the entry FS_READDIR examines next; FS_REWINDDIR sets it back to 0.
    size_t next = 0;
};

struct Server {
    Stream *in;
    Stream *out;
    std::map<int, Listing> listings;
    std::set<int> files;  // descriptors this client opened: no other is touched
    int next_listing = 1;
};

// The descriptor of an open request, or -1 (EBADF) for any other number.
int file(Server &s, int fd) {
    if (s.files.count(fd)) return fd;
    errno = EBADF;
    return -1;
}

struct FirstExisting {
    std::string first, existing;
};

// Callback that remembers the first candidate and the one found to exist, and returns 1 on a find.
// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
int note_candidate(const char *candidate, void *argument) {
    auto *f = static_cast<FirstExisting *>(argument);
    if (f->first.empty()) f->first = candidate;
    struct stat st;
    if (lstat(candidate, &st) == 0) {
        f->existing = candidate;
        return 1;
    }
    return 0;
}

// A name as this host resolves it: the first candidate that exists, else the first one.
std::string resolve(const char *name) {
    FirstExisting f;
    stream_explode_each("file server", name, note_candidate, &f);
    if (!f.existing.empty()) return f.existing;
    // Without any candidate the name is used as it was sent.
    return f.first.empty() ? std::string(name) : f.first;
}

bool read_path(Server &s, std::string &path) {
    char text[kPathMax];
    if (r_string_n(s.in, text, sizeof text) < 0) return false;
    path = resolve(text);
    return true;
}

// The 0 byte ends the text on the wire, so an empty text is that single byte.
void put_string(Server &s, const std::string &text) {
    sputs(text.c_str(), s.out);
    sputc(0, s.out);
}

// Sends 0 for success, else errno. A failure that left errno at 0, such as a short write in
// copy_file, goes out as EIO, so the client cannot take it for success.
void status(Server &s, int rc) { w_short(s.out, rc == 0 ? 0 : (errno ? errno : EIO)); }

// The values are bits for the mask of FS_READDIR: 4 for a directory, 1 for anything else, so mask
// 5 selects both.
int kind_of(mode_t mode) { return S_ISDIR(mode) ? 4 : 1; }

// Appends a directory's entries, each folder before its contents. Depth 0 lists the directory
// alone, and depth 1 also lists its direct subfolders. A folder that cannot be opened adds
// nothing.
void list_into(const std::string &dir, long depth, std::vector<std::string> &out) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        std::string full = dir + "/" + e->d_name;
        out.push_back(full);
        struct stat st;
        // lstat does not follow links, so a linked directory is listed but not entered, and a link
        // back to a parent cannot cause a loop.
        if (depth > 0 && lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) list_into(full, depth - 1, out);
    }
    closedir(d);
}

// Opens without waiting: a FIFO would hold the server until its other end appears, and its
// reads and writes after that wait on that end too, so it is refused at once (EINVAL), as is
// anything but a regular file that is only read.
int open_without_wait(const std::string &path, int flags, int permissions) {
    // O_NONBLOCK is there for the open itself and is cleared again below, so later reads and
    // writes behave normally. O_NOFOLLOW makes the open fail when the last part of the path is a
    // symbolic link.
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, permissions);
    if (fd < 0) return -1;
    struct stat st;
    bool only_read = (flags & O_ACCMODE) == O_RDONLY;
    if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || (only_read && !S_ISREG(st.st_mode)) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The source is opened first, so a missing one leaves the target untouched; after that an existing
// target is truncated. A new target gets mode 0666 less the umask, not the source's mode. A failed
// copy leaves the partial target in place.
int copy_file(const std::string &from, const std::string &to) {
    int in = open_without_wait(from, O_RDONLY, 0);
    if (in < 0) return -1;
    int out = open_without_wait(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        close(in);
        return -1;
    }
    char buffer[8192];
    ssize_t n;
    int rc = 0;
    while ((n = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, static_cast<size_t>(n)) != n) rc = -1;
    if (n < 0) rc = -1;
    close(in);
    close(out);
    return rc;
}

int lock_file(int fd, int code, int kind, long start, long length, int *answer) {
    struct flock l {};
    // Kinds 1 and 3 ask for a shared lock, all others for an exclusive one; FS_UNLOCK overrides
    // either below.
    l.l_type = (kind == 1 || kind == 3) ? F_RDLCK : F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    if (code == FS_UNLOCK) l.l_type = F_UNLCK;
    if (code == FS_TESTLOCK) {
        // F_GETLK overwrites l with a lock that stands in the way, or sets its type to F_UNLCK if
        // there is none. Nothing is locked by asking.
        if (fcntl(fd, F_GETLK, &l) != 0) return -1;
        *answer = l.l_type == F_UNLCK ? 0 : 1;
        return 0;
    }
    // F_SETLK does not wait: a conflicting lock of another process makes it fail at once.
    return fcntl(fd, F_SETLK, &l);
}

// One request; false at the end request or when the channel broke.
bool serve_one(Server &s, int code) {
    std::string path, other;
    // Clears what an earlier request left, since status reads errno after a failure.
    errno = 0;
    switch (code) {
        case FS_OPEN: {
            if (!read_path(s, path)) return false;
            int flags = r_short(s.in);
            // The permissions are on the wire only when the flags ask for creation; reading them
            // otherwise would eat into the next request.
            int permissions = (flags & SO_CREAT) ? r_short(s.in) : 0;
            int fd = open_without_wait(path, stream_system_open_flags(flags), permissions & 0777);
            // The descriptor travels in 16 bits, so a larger one is closed again and reported as
            // EMFILE.
            if (fd > 0xffff) {
                close(fd);
                fd = -1;
                errno = EMFILE;
            }
            // The resolved path goes out before the status, so the client gets it even when the
            // open failed.
            put_string(s, path);
            status(s, fd < 0 ? -1 : 0);
            if (fd >= 0) {
                s.files.insert(fd);
                w_short(s.out, fd);
            }
            break;
        }
        case FS_CLOSE: {
            int fd = file(s, r_short(s.in));
            // Forgotten before the close, so the number is no longer accepted even if close
            // reports an error.
            s.files.erase(fd);
            status(s, fd < 0 ? -1 : close(fd));
            break;
        }
        case FS_READ: {
            int fd = file(s, r_short(s.in));
            uint32_t count = static_cast<uint32_t>(r_long(s.in));
            // A larger request is cut to the limit and answered as a shorter read; the client
            // learns the actual count.
            if (count > static_cast<uint32_t>(FS_MAX_TRANSFER)) count = FS_MAX_TRANSFER;
            std::vector<char> buffer(count);
            ssize_t n = fd < 0 ? -1 : read(fd, buffer.data(), count);
            status(s, n < 0 ? -1 : 0);
            if (n >= 0) {
                w_bu4(s.out, static_cast<uint32_t>(n));
                swrite_blok(buffer.data(), n, s.out);
            }
            break;
        }
        case FS_WRITE: {
            int fd = file(s, r_short(s.in));
            uint32_t count = static_cast<uint32_t>(r_long(s.in));
            // Unlike a read, an oversized write ends the serving: its data is still in the stream,
            // where the next request code is expected.
            if (count > static_cast<uint32_t>(FS_MAX_TRANSFER)) return false;
            std::vector<char> buffer(count);
            // The data is taken off the stream even when the descriptor was refused, which keeps
            // the stream in step.
            if (count && sread_blok(buffer.data(), count, s.in) != static_cast<long>(count)) return false;
            ssize_t n = fd < 0 ? -1 : write(fd, buffer.data(), count);
            status(s, n < 0 ? -1 : 0);
            if (n >= 0) w_bu4(s.out, static_cast<uint32_t>(n));
            break;
        }
        case FS_SEEK: {
            int fd = file(s, r_short(s.in));
            // The offset is signed, so 0xFFFFFFFF means -1, one byte back from the origin.
            long offset = static_cast<int32_t>(r_long(s.in));
            int origin = r_short(s.in);
            off_t at = lseek(fd, offset, origin);
            status(s, at < 0 ? -1 : 0);
            if (at >= 0) w_bu4(s.out, static_cast<uint32_t>(at));
            break;
        }
        case FS_ACCESS:
            if (!read_path(s, path)) return false;
            status(s, access(path.c_str(), r_short(s.in)));
            break;
        case FS_MKDIR:
            if (!read_path(s, path)) return false;
            status(s, mkdir(path.c_str(), 0777));
            break;
        case FS_STAT:
        case FS_FSTAT: {
            struct stat st;
            int rc;
            if (code == FS_STAT) {
                if (!read_path(s, path)) return false;
                rc = stat(path.c_str(), &st);
            } else {
                rc = fstat(file(s, r_short(s.in)), &st);
            }
            status(s, rc);
            if (rc == 0) fs_write_stat(s.out, st);
            break;
        }
        case FS_REMOVE:
            if (!read_path(s, path)) return false;
            status(s, unlink(path.c_str()));
            break;
        case FS_LOCK:
        case FS_UNLOCK:
        case FS_TESTLOCK: {
            int fd = file(s, r_short(s.in)), kind = r_short(s.in);
            // Start and length are unsigned, unlike the offset of FS_SEEK. A length of 0 reaches
            // to the end of the file, however far it grows.
            long start = static_cast<uint32_t>(r_long(s.in)), length = static_cast<uint32_t>(r_long(s.in));
            int answer = 0;
            int rc = lock_file(fd, code, kind, start, length, &answer);
            status(s, rc);
            if (rc == 0 && code == FS_TESTLOCK) w_short(s.out, answer);
            break;
        }
        case FS_CHMOD:
            if (!read_path(s, path)) return false;
            status(s, chmod(path.c_str(), static_cast<mode_t>(r_short(s.in) & 07777)));
            break;
        case FS_MOVE:
        case FS_COPY:
            if (!read_path(s, path) || !read_path(s, other)) return false;
            // rename does not cross file systems; such a move fails with EXDEV, and no copy is
            // tried instead.
            status(s, code == FS_MOVE ? rename(path.c_str(), other.c_str()) : copy_file(path, other));
            break;
        case FS_RMDIR:
            if (!read_path(s, path)) return false;
            status(s, rmdir(path.c_str()));
            break;
        case FS_CHOWN: {
            char owner[256], group[256];
            // Owner and group are read although they are not used, because they are part of the
            // request.
            if (!read_path(s, path) || r_string_n(s.in, owner, sizeof owner) < 0 ||
                r_string_n(s.in, group, sizeof group) < 0)
                return false;
            // Owners are left as they are: the stand-in runs as one user.
            status(s, access(path.c_str(), F_OK));
            break;
        }
        case FS_OPENDIR:
        case FS_OPENTREE: {
            if (!read_path(s, path)) return false;
            long depth = code == FS_OPENTREE ? static_cast<uint32_t>(r_long(s.in)) : 0;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                if (errno == 0) errno = ENOTDIR;
                status(s, -1);
                break;
            }
            Listing listing;
            // The whole listing is gathered now, at most 16 levels below the directory, so later
            // changes on disk add no entries to it.
            list_into(path, depth > 16 ? 16 : depth, listing.entries);
            int handle = s.next_listing++ & 0x7fff;
            s.listings[handle] = std::move(listing);
            status(s, 0);
            w_short(s.out, handle);
            break;
        }
        case FS_READDIR: {
            int handle = r_short(s.in), mask = r_short(s.in);
            auto it = s.listings.find(handle);
            std::string entry;
            struct stat st {};
            while (it != s.listings.end() && it->second.next < it->second.entries.size()) {
                const std::string &candidate = it->second.entries[it->second.next++];
                // Looks at the entry afresh: one removed since the listing was made is skipped, as
                // is one whose kind the mask leaves out.
                if (lstat(candidate.c_str(), &st) == 0 && (kind_of(st.st_mode) & mask)) {
                    entry = candidate;
                    break;
                }
            }
            // An empty name tells the client that the listing is at its end; an unknown handle
            // gives the same answer.
            put_string(s, entry);
            if (!entry.empty()) {
                w_short(s.out, kind_of(st.st_mode));
                w_bu4(s.out, static_cast<uint32_t>(st.st_size));
                w_bu4(s.out, static_cast<uint32_t>(st.st_mtime));
            }
            break;
        }
        case FS_REWINDDIR:
        case FS_CLOSEDIR: {
            auto it = s.listings.find(r_short(s.in));
            if (it == s.listings.end()) {
                errno = EBADF;
                status(s, -1);
            } else {
                if (code == FS_CLOSEDIR)
                    s.listings.erase(it);
                else
                    it->second.next = 0;
                status(s, 0);
            }
            break;
        }
        case FS_DISKINFO: {
            if (!read_path(s, path)) return false;
            struct statvfs v;
            int rc = statvfs(path.c_str(), &v);
            status(s, rc);
            if (rc == 0) {
                put_string(s, path);
                w_short(s.out, 0);
                // Free space in units of 1024 bytes: 1000 available blocks of 4096 bytes give
                // 4000.
                w_bu4(s.out, static_cast<uint32_t>(v.f_bavail * (v.f_frsize / 1024)));
            }
            break;
        }
        case FS_BINMODE: {
            int fd = file(s, r_short(s.in));
            status(s, fd < 0 ? -1 : 0);
            // The answer is 1 for any open descriptor, and nothing about the descriptor changes.
            if (fd >= 0) w_short(s.out, 1);
        } break;
        default:
            return false;
    }
    // The cases do not test their numeric reads one by one; a channel that ended inside a request
    // is noticed here.
    if (s.in->flags & (SF_ERROR | SF_EOF)) return false;
    return sflush(s.out) == 0;
}

}  // namespace

int serve_files(Stream *in, Stream *out) {
    Server s{in, out, {}, {}, 1};
    for (;;) {
        int code = r_short(in);
        // Tested before the code is used, because a number read at the end of the channel means
        // nothing. Only FS_END leads to a result of 0.
        if (in->flags & (SF_ERROR | SF_EOF)) return 1;
        if (code == FS_END) return 0;
        if (!serve_one(s, code)) return 1;
    }
}
