// The directory of objects that the loader placed in shared memory, found by the identity
// of the file each was made from and a package combination.
#pragma once

#include <sys/stat.h>

#include <cstdint>

struct Stream;

// Kind bits of ShmGetType.
enum ShmKind : int {
    SHM_KIND_STATIC = 1,
    SHM_KIND_DYNAMIC = 2,
    SHM_KIND_SDS = 4,
    SHM_KIND_NODES = 8,
};

// Object kinds passed by the callers.
enum ShmObjectKind : int {
    SHM_OBJ_DOMAIN_LIST = 2,
    SHM_OBJ_TABLE_DEFINITION = 3,
    SHM_OBJ_LOCALE_TABLE = 6,
};

constexpr unsigned kShmDirectoryVersion = 0x08040303;

typedef void *(*ShmAllocFn)(long size);

struct SdsContextEntry;
// Callback of sds_loop: user data, name, status (device, inode, time), object, context entry.
typedef void (*SdsLoopFn)(void *user, const char *name, const struct stat *status, void *object,
                          SdsContextEntry *context);
// Callback of SshmLoop: user data, file name, section name, package combination, object, kind.
typedef void (*ShmNodeLoopFn)(void *user, const char *file_name, const char *section_name, const char *pac_comb,
                              void *object, int kind);

extern "C" {

int ShmGetType(void);
int ShmTypeIsStatic(void);
int ShmTypeIsDynamic(void);
int ShmTypeIsSDS(void);
int ShmTypeIsNodes(void);
int ShmTrace(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

int ShmIsObjectKQ(const char *path);
const char *ShmHaveContext(const char *path, const char *pac_comb);
void ShmSetPacComb(const char *pac_comb);
const char *ShmGetPacComb(void);

void *ShmInitGlobals(ShmAllocFn alloc, void **common);
int ShmInitNodes(Stream *sizing_file);
unsigned ShmGetVersion(void *root);
int ShmLoadPossible(void);
void ShmSetAlloc(ShmAllocFn alloc);
int ShmAddObject(const char *pac_comb, const char *section_name, const char *file_name, int kind, void *object,
                 const struct stat *status);
int ShmAddOrReplaceObject(const char *pac_comb, const char *section_name, const char *file_name, int kind, void *object,
                          const struct stat *status);
void *ShmGetObject(const char *file_name, const char *section_name, Stream **stream, struct stat *status,
                   const char *pac_comb);
void *ShmGetObjectByFN(const char *file_name, Stream **stream, struct stat *status, const char *pac_comb);
void *ShmOpenAndGetObject(char *file_name, const char *section_name, Stream **stream, struct stat *status,
                          const char *pac_comb);
void *ShmOpenAndGetObjectByFN(char *file_name, Stream **stream, const char *pac_comb);
void *ShmSearchUxsObject(const char *path, Stream *stream, struct stat *status);

// The shared directory service.
void *sds_set_base(void *first_device_node, unsigned version);
void sds_set_alloc(ShmAllocFn alloc);
int sds_load_possible(void);
unsigned sds_get_version(const void *device_node);
int sds_add(const char *file_name, const struct stat *status, void *object, const char *context);
int sds_change(const char *file_name, const struct stat *status, void *object, const char *context);
void *sds_search(const char *file_name, const struct stat *status, const char *context);
void sds_loop(SdsLoopFn callback, void *user);

// Object nodes, the older kind.
void **shmSetShmContents(void **slot, unsigned version);
void *shmSetToZero(void *anything);
void **shmClearShmContents(void **slot);
void shmSetAlloc(ShmAllocFn alloc);
int shmIamSrddInit(void);
void srddInitNodeArrays(long size);
unsigned shmGetVersion(const void *root);
void *shmGetObject(const char *section_name);
void *shmGetObjectByFN(const char *file_name, const char *context);
void *shmGetUxsObject(const char *path);
int shmAddObjectToShm(const char *context, const char *section_name, const char *file_name, int kind, void *object);
int shmHideObjectInShm(const char *context, const char *section_name, const char *file_name);
void SshmLoop(ShmNodeLoopFn callback, void *user);
int shmExpandDescr(const char *file_name, char *buffer, int size);

}  // extern "C"
