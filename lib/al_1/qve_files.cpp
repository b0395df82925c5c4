// Candidate lists of installation files and their opening through the stream layer.
#include "al_1/qve_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "al_1/qve_roots.h"

namespace {
// Turns an installation file name into a ';' list of places to look and hands it to sopen. The
// open_qve_file variants pass their arguments to v_open_qve_file, which formats the name, gets the
// list from qve_candidate_list and refuses one that is empty or too long. open_installation_file
// then trades the Stream for a FILE, through a duplicated descriptor or, without one, a temporary
// copy; the caller closes it.
constexpr size_t kNameMax = 511;
constexpr size_t kListMax = 1023;
}  // namespace

std::string qve_candidate_list(const std::string &name, bool local_only) {
    // local_only overrules the flag; otherwise the two together would leave no candidate.
    bool ignore_local = get_ignore_local_qve_files_flag() != 0 && !local_only;
    const char *remote = local_only ? nullptr : get_qve_rem();
    std::string list;
    auto add = [&list](const std::string &candidate) {
        if (!list.empty()) list += ';';
        list += candidate;
    };
    size_t begin = 0;
    // The "<=" admits begin just past a final ';', where substr gives an empty text that is
    // skipped. With remote root "h", "a;b" gives "${QVE}/a;h!${QVE}/a;${QVE}/b;h!${QVE}/b".
    while (begin <= name.size()) {
        size_t end = name.find(';', begin);
        std::string alternative = name.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!alternative.empty()) {
            if (!ignore_local) add("${QVE}/" + alternative);
            if (remote != nullptr) add(std::string(remote) + "!${QVE}/" + alternative);
        }
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return list;
}

extern "C" Stream *v_open_qve_file(const char *format, const char *mode, int local_only, va_list arguments) {
    char name[kNameMax + 1];
    int length = vsnprintf(name, sizeof name, format, arguments);
    // vsnprintf returns the length it needed, so a name cut to fit is noticed here and not opened
    // as a different, shorter one.
    if (length < 0 || static_cast<size_t>(length) > kNameMax) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::string list = qve_candidate_list(name, local_only != 0);
    if (list.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (list.size() > kListMax) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    return sopen(list.c_str(), mode);
}

extern "C" Stream *open_qve_file(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Stream *stream = v_open_qve_file(format, "rt", 0, arguments);
    va_end(arguments);
    return stream;
}

extern "C" Stream *open_qve_file_ext(const char *format, const char *mode, ...) {
    va_list arguments;
    va_start(arguments, mode);
    Stream *stream = v_open_qve_file(format, mode, 0, arguments);
    va_end(arguments);
    return stream;
}

extern "C" Stream *open_qve_file_ext2(const char *format, const char *mode, int local_only, ...) {
    va_list arguments;
    va_start(arguments, local_only);
    Stream *stream = v_open_qve_file(format, mode, local_only, arguments);
    va_end(arguments);
    return stream;
}

namespace {

// A stream without a descriptor of its own (a file of another host) as a private unnamed
// temporary file; installation files are small, so at most 4 MiB are taken.
FILE *copy_to_file(Stream *stream) {
    constexpr long kCopyMax = 4L << 20;
    FILE *file = tmpfile();
    char buffer[4096];
    long total = 0, n;
    while (file != nullptr && (n = sread_blok(buffer, sizeof buffer, stream)) > 0) {
        total += n;
        // A file over the limit yields null, not its first 4 MiB.
        if (total > kCopyMax || fwrite(buffer, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
            fclose(file);
            file = nullptr;
        }
    }
    // Read before the stream is closed. The loop ends alike at the end of the data and on an
    // error, and this flag tells them apart.
    bool failed = (stream->flags & SF_ERROR) != 0;
    sclose(stream);
    if (file != nullptr && failed) {
        fclose(file);
        return nullptr;
    }
    if (file != nullptr) rewind(file);
    return file;
}

}  // namespace

FILE *open_installation_file(const std::string &name, bool local_only, std::string *opened) {
    // The "%s" keeps a '%' in name from being taken as a conversion.
    Stream *stream = open_qve_file_ext2("%s", "rt", local_only ? 1 : 0, name.c_str());
    if (stream == nullptr) return nullptr;
    if (opened != nullptr) *opened = get_last_exploded_fname_ptr();
    int fd = sfileno(stream);
    if (fd < 0) return copy_to_file(stream);
    // The duplicate stays open whatever sclose does with the stream's descriptor.
    int own = dup(fd);
    sclose(stream);
    FILE *file = own >= 0 ? fdopen(own, "r") : nullptr;
    // fdopen leaves the descriptor open when it fails.
    if (file == nullptr && own >= 0) close(own);
    return file;
}
