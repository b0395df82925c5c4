// The performance data block that the performance library creates and processes of an
// installation write counters into: its layout, read and changed only inside the view.
// Portable: the Linux build compiles it for its fuzz target.
//
// Block: header size, version, number of objects (32-bit each, machine order); the objects
// follow. Object: header (size, number, -, instances in use, maximum instances or -1,
// counters, free-chain head, in-use-chain head), one definition per counter (size, number,
// ..., kind at 24), then one record per counter (size, value) or, with instances, the
// instance slots: a definition (size, 32-byte name, next, own slot, references taken,
// references released) followed by one record per counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kPerfNameSize = 32;
constexpr int kPerfNoInstances = -1;

enum PerfCounterKind { PERF_KIND_SET = 1, PERF_KIND_ADD = 2, PERF_KIND_TIME = 4 };

struct PerfSizes {
    uint32_t blockHeader = 0, objectHeader = 0, counterDefinition = 0, instanceDefinition = 0, counterRecord = 0;
};

struct PerfObject {
    size_t offset = 0;
    int32_t number = 0;
    int32_t maxInstances = kPerfNoInstances;
    int32_t counters = 0;
};

struct PerfBlock {
    uint8_t *base = nullptr;
    size_t size = 0;
    int32_t version = 0;
    PerfSizes sizes;
    std::vector<PerfObject> objects;
};

// Reads the layout of a mapped block; false when the version is 0 or any size, count or
// object lies outside the view.
bool perf_block_read(uint8_t *base, size_t size, PerfBlock &block);
const PerfObject *perf_block_object(const PerfBlock &block, int number);
// The kind and the value of a counter in the object (slot: the instance, or -1); false
// when the object has no such counter.
bool perf_block_counter(const PerfBlock &block, const PerfObject &object, int counter, int slot, int32_t &kind,
                        int32_t *&value);

// Instances; the caller holds the block's lock. Failures: the text to log, or null.
struct PerfResult {
    int slot = -1;
    const char *failure = nullptr;
};
// The instance of that name on the in-use chain, or slot -1.
PerfResult perf_block_find_instance(const PerfBlock &block, const PerfObject &object, const char *name);
// Takes a free slot for name and appends it to the in-use chain, its counters 0.
PerfResult perf_block_take_instance(PerfBlock &block, const PerfObject &object, const char *name);
// One more reference taken (released: one more released, freeing the slot when the
// releases reach the references taken).
void perf_block_take_reference(PerfBlock &block, const PerfObject &object, int slot);
const char *perf_block_release_reference(PerfBlock &block, const PerfObject &object, int slot);
