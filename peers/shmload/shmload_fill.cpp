// Filling the area: each file is read into a record of the area and registered in the
// object directory under the file's identity.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/qve_roots.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/stream.h"
#include "shmload.h"
#include "shmload_object.h"

namespace {

void *allocate_in_area(long size) { return shm_brk(size); }

std::string section_name_of(const std::string &file) {
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The file's bytes as an object of the area; null when it cannot be read.
ShmLoadedFile *copy_into_area(Stream *stream, const struct stat &status) {
    auto *object =
        static_cast<ShmLoadedFile *>(allocate_in_area(static_cast<long>(sizeof(ShmLoadedFile) + status.st_size)));
    if (object == nullptr) return nullptr;
    long got = status.st_size > 0 ? sread_blok(object->data(), status.st_size, stream) : 0;
    if (got != status.st_size) return nullptr;  // the space stays used: the area never gives back
    object->size = status.st_size;
    return object;
}

bool load_file(const std::string &file, const std::string &pac_comb, int kind) {
    Stream *stream = sopen(file.c_str(), "r");
    if (stream == nullptr) {
        fprintf(stderr, "shmload: cannot open %s\n", file.c_str());
        return false;
    }
    struct stat status;
    ShmLoadedFile *object = stream_fstat(stream, &status) == 0 ? copy_into_area(stream, status) : nullptr;
    sclose(stream);
    if (object == nullptr) {
        fprintf(stderr, "shmload: cannot read %s\n", file.c_str());
        return false;
    }
    const char *context = pac_comb.empty() ? nullptr : pac_comb.c_str();
    int result = ShmAddOrReplaceObject(context, section_name_of(file).c_str(), file.c_str(), kind, object, &status);
    printf("%s %d\n", file.c_str(), result);
    return result >= 0;
}

}  // namespace

bool bind_directory() {
    if (qshellptrs == nullptr) return false;
    ShmInitGlobals(allocate_in_area, qshellptrs);
    if (!ShmTypeIsNodes()) return true;
    // Object nodes size their indexes from the size of the installation's sizing file.
    std::string sizing = std::string(get_qve()) + "/lib/srddtab";
    Stream *stream = sopen(sizing.c_str(), "r");
    if (stream == nullptr) {
        fprintf(stderr, "shmload: cannot open %s\n", sizing.c_str());
        return false;
    }
    int result = ShmInitNodes(stream);
    sclose(stream);
    return result == 0;
}

int load_files(const std::vector<std::string> &files, const std::string &pac_comb, int kind) {
    ShmSetPacComb(pac_comb.c_str());
    int failed = 0;
    for (const std::string &file : files)
        if (!load_file(file, pac_comb, kind)) ++failed;
    return failed;
}
