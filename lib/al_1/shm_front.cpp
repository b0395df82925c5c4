// Front of the shared-memory object directory: binds the directory of the chosen kind and
// dispatches to the directory service or to the object nodes.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/shm_directory.h"
#include "al_1/shm_layout.h"
#include "al_1/stream.h"

namespace {

// Gives callers one interface to two directories: the service, which finds an object by file name,
// file status and context, and the object nodes, which find it by section or file name. Each call
// asks for the configured kind and forwards to the matching side. ShmInitGlobals binds the
// directory to its slot in the area's common table. The lookups may open a stream or fill a status
// on the way, because the service needs the file's identity.
constexpr int kFileNameRoom = 1024;

int g_load_possible = -1;  // cached; a new allocation function computes it again

// Passing null to a %s format is undefined, so it is shown as an empty string.
const char *shown(const char *text) { return text != nullptr ? text : ""; }

// Reads the status of an open stream; on failure closes it and clears the caller's reference.
bool status_of(Stream **stream, struct stat *status, const char *name, const char *category) {
    if (stream_fstat(*stream, status) == 0) return true;
    // Logged before the stream is closed, as closing could change errno.
    log_mesg(__FILE__, __LINE__, category, 0, "stream_fstat on %s failed with errno %d\n", shown(name), errno);
    sclose(*stream);
    *stream = nullptr;
    return false;
}

}  // namespace

extern "C" void ShmSetAlloc(ShmAllocFn alloc) {
    if (ShmTypeIsSDS())
        sds_set_alloc(alloc);
    else
        shmSetAlloc(alloc);
    // The answer belonged to the previous allocation function, so the next ShmLoadPossible asks
    // again.
    g_load_possible = -1;
}

extern "C" int ShmLoadPossible(void) {
    if (g_load_possible < 0) g_load_possible = ShmTypeIsSDS() ? sds_load_possible() : shmIamSrddInit();
    return g_load_possible;
}

extern "C" void *ShmInitGlobals(ShmAllocFn alloc, void **common) {
    ShmTrace(1, "ShmInitGlobals\n");
    // Set before the directory is bound. A null alloc keeps the earlier function, and a null
    // common makes this call set the allocation function only.
    if (alloc != nullptr) ShmSetAlloc(alloc);
    if (common == nullptr) return nullptr;
    void *root = nullptr;
    if (ShmTypeIsSDS()) {
        // The service always lives in slot 1: the slot its first device node is stored in.
        root = sds_set_base(common[kShmSlotObjects], kShmDirectoryVersion);
    } else {
        // The objects slot is used only if it already carries version 0x08040303; otherwise the
        // nodes go to the old slot and the objects slot is left as it is.
        bool current = shmGetVersion(common[kShmSlotObjects]) == kShmDirectoryVersion;
        void **slot = &common[current ? kShmSlotObjects : kShmSlotOldObjects];
        shmSetShmContents(slot, kShmDirectoryVersion);
        // Read after the call above, which gets the slot's address and can fill it.
        root = *slot;
    }
    ShmTrace(1, "\tShmInitGlobals returns %p\n", root);
    return root;
}

extern "C" int ShmInitNodes(Stream *sizing_file) {
    ShmTrace(1, "ShmInitNodes\n");
    if (!ShmTypeIsNodes() || sizing_file == nullptr) return 0;
    struct stat status;
    if (stream_fstat(sizing_file, &status) != 0) {
        ShmTrace(1, "\tCan't stat srddtab\n");
        log_mesg(__FILE__, __LINE__, "ShmInitNodes", 0, "stream_fstat failed with errno %d\n", errno);
        return -1;
    }
    // Only the size of the file counts here, not its contents: a file of 4000 bytes passes 4000.
    srddInitNodeArrays(static_cast<long>(status.st_size));
    return 0;
}

extern "C" unsigned ShmGetVersion(void *root) {
    if (ShmTypeIsSDS()) {
        unsigned version = sds_get_version(root);
        ShmTrace(1, "\tsds_get_version returns %x\n", version);
        return version;
    }
    unsigned version = shmGetVersion(root);
    ShmTrace(1, "\tshmGetVersion returns %x\n", version);
    return version;
}

extern "C" int ShmAddObject(const char *pac_comb, const char *section_name, const char *file_name, int kind,
                            void *object, const struct stat *status) {
    ShmTrace(1, "ShmAddObject '%s' '%s'\n", shown(file_name), shown(section_name));
    int result;
    if (ShmTypeIsSDS()) {
        // The service takes the section name when there is no file name; with neither, the result
        // is -1.
        const char *name = file_name != nullptr ? file_name : section_name;
        result = name != nullptr ? sds_add(name, status, object, ShmHaveContext(name, pac_comb)) : -1;
    } else {
        // Nodes need a file name, so a missing one is built from the root: root "/r" and section
        // "abc" give "/r/abc". The context is then derived from that full name.
        std::string name = file_name != nullptr ? file_name : std::string(get_qve()) + "/" + shown(section_name);
        result = shmAddObjectToShm(ShmHaveContext(name.c_str(), pac_comb), section_name, name.c_str(), kind, object);
    }
    ShmTrace(1, "\tShmAddObject returns %d\n", result);
    return result;
}

extern "C" int ShmAddOrReplaceObject(const char *pac_comb, const char *section_name, const char *file_name, int kind,
                                     void *object, const struct stat *status) {
    ShmTrace(1, "ShmAddOrReplaceObject '%s' '%s'\n", shown(file_name), shown(section_name));
    int result = ShmAddObject(pac_comb, section_name, file_name, kind, object, status);
    // Only a 3 from the dynamic service leads to sds_change, whose 0 is reported as 1 and anything
    // else as -2. Other results pass through unchanged. The name below cannot be null, because two
    // null names already gave -1.
    if (result == 3 && ShmTypeIsSDS() && ShmTypeIsDynamic()) {
        const char *name = file_name != nullptr ? file_name : section_name;
        result = sds_change(name, status, object, ShmHaveContext(name, pac_comb)) == 0 ? 1 : -2;
    }
    ShmTrace(1, "\tShmAddOrReplaceObject returns %d\n", result);
    return result;
}

extern "C" void *ShmGetObject(const char *file_name, const char *section_name, Stream **stream, struct stat *status,
                              const char *pac_comb) {
    ShmTrace(1, "ShmGetObject FN:'%s' SN:'%s' C:'%s'\n", shown(file_name), shown(section_name), shown(pac_comb));
    void *object = nullptr;
    // Nodes look at the section name alone; file name, stream and status matter only to the
    // service.
    if (ShmTypeIsNodes()) {
        object = shmGetObject(section_name);
    } else if (file_name != nullptr && status != nullptr) {
        // Inode 0 stands for a status not yet filled, so callers must pass it either zeroed or
        // complete. Leftover bytes would be taken for a file's identity.
        bool known = status->st_ino != 0;
        if (!known) {
            ShmTrace(2, "ShmGetObject: StatBuffer not yet filled\n");
            // If reading the status fails, the caller's stream comes back closed and null, and no
            // search is made.
            known = stream != nullptr && *stream != nullptr && status_of(stream, status, file_name, "ShmGetObject");
        } else {
            ShmTrace(2, "ShmGetObject: StatBuffer already filled\n");
        }
        if (known) object = sds_search(file_name, status, ShmHaveContext(file_name, pac_comb));
    }
    ShmTrace(1, "\tShmGetObject returns %p\n", object);
    return object;
}

extern "C" void *ShmGetObjectByFN(const char *file_name, Stream **stream, struct stat *status, const char *pac_comb) {
    if (ShmTypeIsNodes())
        return file_name != nullptr ? shmGetObjectByFN(file_name, ShmHaveContext(file_name, pac_comb)) : nullptr;
    return ShmGetObject(file_name, nullptr, stream, status, pac_comb);
}

extern "C" void *ShmOpenAndGetObject(char *file_name, const char *section_name, Stream **stream, struct stat *status,
                                     const char *pac_comb) {
    if (file_name == nullptr || stream == nullptr) return nullptr;
    if (ShmTypeIsNodes()) {
        // A section name containing a slash or backslash counts as a path: "tab/x" is looked up by
        // file_name, "tab" by section. No stream is opened for nodes.
        bool by_file = section_name == nullptr || strchr(section_name, '/') != nullptr || strchr(section_name, '\\');
        return by_file ? shmGetObjectByFN(file_name, ShmHaveContext(file_name, pac_comb)) : shmGetObject(section_name);
    }
    // A stream the caller already opened is used as it is, and file_name then stays unchanged.
    if (*stream == nullptr) {
        *stream = sopen(file_name, "r");
        if (*stream == nullptr) {
            ShmTrace(1, "\tCan't open %s\n", file_name);
            return nullptr;
        }
        // The caller's buffer must have room for 1024 bytes. The name left in it is the one used
        // for the context and the search.
        get_last_exploded_fname(file_name, kFileNameRoom);
        ShmTrace(1, "\topen() returns %s\n", file_name);
    }
    // A miss leaves the stream open, so the caller can still read the file and has to close it.
    return ShmGetObject(file_name, section_name, stream, status, pac_comb);
}

extern "C" void *ShmOpenAndGetObjectByFN(char *file_name, Stream **stream, const char *pac_comb) {
    // Zeroed so that inode 0 makes ShmGetObject read the status from the stream.
    struct stat status {};
    return ShmOpenAndGetObject(file_name, nullptr, stream, &status, pac_comb);
}

extern "C" void *ShmSearchUxsObject(const char *path, Stream *stream, struct stat *status) {
    ShmTrace(1, "ShmSearchUxsObject %s\n", shown(path));
    if (path == nullptr) return nullptr;
    if (ShmTypeIsNodes()) return shmGetUxsObject(path);
    if (stream == nullptr || status == nullptr) return nullptr;
    // The status is read anew on each call, overwriting whatever the caller had in it.
    if (stream_fstat(stream, status) != 0) {
        ShmTrace(1, "\tCan't stat %s\n", path);
        log_mesg(__FILE__, __LINE__, "ShmSearchUxsObject", 0, "stream_fstat on %s failed with errno %d\n", path, errno);
        sclose(stream);
        return nullptr;
    }
    // Searched with a null context, so no package combination takes part.
    return sds_search(path, status, nullptr);
}
