// Byte layout of the head at the start of the area's first segment (native widths).
// Every address in it is an attach address, the same in every process.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kShmMaxSegments = 32;
constexpr int kShmCommonPointers = 16;
// Slots of the common-pointer table that this runtime itself uses.
constexpr int kShmSlotObjects = 1;
constexpr int kShmSlotOldObjects = 4;
constexpr int kShmSlotAuditSeqNr = 12;
// Size assumed in the out-of-space message while no area is linked.
constexpr unsigned long kShmDefaultSegmentSize = 50331648;

// One entry of the segment table; address 0 marks an unused entry (entries are used in order).
struct ShmSegmentEntry {
    char *address;
    char *free_pointer;
    int64_t free_length;
    int32_t shmid;
    int32_t reserved;
};

struct ShmHead {
    ShmSegmentEntry segments[kShmMaxSegments];  // entry 0 is the first segment itself
    void *common[kShmCommonPointers];
    int32_t semid;
    int32_t maximum_segments;
    int64_t segment_size;  // every segment, the first one included
    int64_t step;          // segment i is attached at base + i x step
    char *base_address;
    int64_t reserved;
};

// The first segment's free space begins here.
constexpr size_t kShmDataOffset = sizeof(ShmHead);
// A first segment must hold the head and as much data again.
constexpr long kShmMinimumSize = 2 * static_cast<long>(sizeof(ShmHead));

static_assert(sizeof(ShmSegmentEntry) == 32);
static_assert(offsetof(ShmHead, common) == kShmMaxSegments * sizeof(ShmSegmentEntry));
static_assert(kShmDataOffset % 8 == 0);
