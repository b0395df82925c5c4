// Stand-in for the performance library: CreateKeloPerformanceData makes the block under
// "Global\KELO_PERFORMANCE_DATA" (when no process has it yet) and holds it while loaded.
// Version 2 has object 0 (counters 0 to 10, no instances) and object 1 (counters 11 to 14,
// four instances); the version-1 variant has only object 0.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Sizes in bytes of the block's parts. An instance is its 52 bytes followed by one 8-byte record
// for each counter.
constexpr uint32_t kBlockHeader = 12, kObjectHeader = 32, kDefinition = 28, kInstance = 52, kRecord = 8;
constexpr int32_t kInstances = 4;
// Counter kinds: 1 set, 2 add, 4 time stamp; 8 is a kind no writer knows.
constexpr int32_t kObject0Kinds[] = {1, 2, 4, 1, 1, 1, 1, 1, 1, 1, 8};
constexpr int32_t kObject1Kinds[] = {1, 2, 4, 1};

// Null until a call succeeds. The open handle keeps the named block in existence after the view is
// unmapped.
HANDLE gMapping = nullptr;

// Copies bytes, so the offset needs no alignment; the block must already reach four bytes past it.
void put(std::vector<uint8_t> &block, size_t offset, int32_t value) {
    std::memcpy(block.data() + offset, &value, sizeof value);
}

// Appends one object: header, definitions, then records. Negative instances means the records
// follow the definitions directly. Object 0 takes 32 + 11 * 28 + 11 * 8 = 428 bytes, object 1
// takes 32 + 4 * 28 + 4 * (52 + 32) = 480.
void addObject(std::vector<uint8_t> &block, int32_t number, const int32_t *kinds, int32_t counters,
               int32_t firstCounter, int32_t instances) {
    size_t at = block.size();
    size_t records = size_t(counters) * kRecord;
    size_t body = instances < 0 ? records : size_t(instances) * (kInstance + records);
    // The new bytes are zero, so fields not put below stay 0. Growing may move the storage, hence
    // offsets and not pointers.
    block.resize(at + kObjectHeader + size_t(counters) * kDefinition + body);
    put(block, at, kObjectHeader);
    put(block, at + 4, number);
    put(block, at + 16, instances);
    put(block, at + 20, counters);
    put(block, at + 24, instances > 0 ? 0 : -1);
    put(block, at + 28, -1);
    size_t definitions = at + kObjectHeader;
    for (int32_t i = 0; i < counters; ++i) {
        put(block, definitions + i * kDefinition, kDefinition);
        put(block, definitions + i * kDefinition + 4, firstCounter + i);
        put(block, definitions + i * kDefinition + 24, kinds[i]);
    }
    size_t rest = definitions + size_t(counters) * kDefinition;
    if (instances < 0) {
        for (int32_t i = 0; i < counters; ++i) put(block, rest + i * kRecord, kRecord);
        return;
    }
    for (int32_t slot = 0; slot < instances; ++slot) {
        size_t s = rest + size_t(slot) * (kInstance + records);
        put(block, s, kInstance);
        // Holds the next slot's number: 1, 2, 3 and then -1 in the last of four.
        put(block, s + 36, slot + 1 < instances ? slot + 1 : -1);
        put(block, s + 40, slot);
        for (int32_t i = 0; i < counters; ++i) put(block, s + kInstance + i * kRecord, kRecord);
    }
}

// With the 12-byte header the block comes to 920 bytes, or 440 in the version-1 variant.
std::vector<uint8_t> makeBlock() {
    std::vector<uint8_t> block(kBlockHeader);
    put(block, 0, kBlockHeader);
#ifdef RPERFDLL_VERSION1
    put(block, 4, 1);
    put(block, 8, 1);
#else
    put(block, 4, 2);
    put(block, 8, 2);
#endif
    addObject(block, 0, kObject0Kinds, 11, 0, -1);
#ifndef RPERFDLL_VERSION1
    addObject(block, 1, kObject1Kinds, 4, 11, kInstances);
#endif
    return block;
}

}  // namespace

extern "C" __declspec(dllexport) int CreateKeloPerformanceData() {
    // A repeated call succeeds without opening a second handle.
    if (gMapping != nullptr) return 1;
    std::vector<uint8_t> block = makeBlock();
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(block.size()),
                                        "Global\\KELO_PERFORMANCE_DATA");
    if (mapping == nullptr) return 0;
    // An existing name also yields a valid handle; only the last error tells the two apart, so it
    // is read before any other call.
    bool fresh = GetLastError() != ERROR_ALREADY_EXISTS;
    // Only the process that made the block fills it; a later one would wipe out values already
    // counted.
    if (fresh) {
        void *view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        if (view == nullptr) {
            // gMapping is still null here, so a later call can try again.
            CloseHandle(mapping);
            return 0;
        }
        std::memcpy(view, block.data(), block.size());
        UnmapViewOfFile(view);
    }
    gMapping = mapping;
    return 1;
}
