// The head of the Windows build's shared-memory area: one segment on one named file
// mapping. Addresses and the directory words are pointer-sized; every other field is a
// 32-bit word, the free space counted from the area's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "al_1/shm_layout.h"

constexpr int kShmWinReservedSegments = 8;

// SHMSERV commands.
enum ShmServCommand { SHMSERV_ATTACH = 1, SHMSERV_DETACH = 2, SHMSERV_CALLER = 3 };

struct ShmWinHead {
    char *address;       // the creator's mapping address
    uint32_t next_free;  // offset of the next free byte
    uint32_t free_bytes;
    int32_t segment_id;  // 1: the one segment
    int32_t reserved_segments[kShmWinReservedSegments];
    // The object directory's words; a reset clears them all (the last is the word of the
    // shared clock).
    void *common[kShmCommonPointers];
    int32_t key;
    uint32_t segment_size;
    int32_t segments;
    int32_t caller_word;
    char *address_again;  // checked when linking
    int32_t attached;     // kept by SHMSERV
    int32_t command;
    int32_t command_argument;
};

// Data follows the head; a segment holds at least the head and as much data again.
constexpr size_t kShmWinHeadSize = (sizeof(ShmWinHead) + 7) & ~size_t{7};
constexpr long kShmWinMinimumSize = 2 * static_cast<long>(kShmWinHeadSize);
