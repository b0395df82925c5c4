// Reading and changing the performance data block inside its view.
#include "al_1/al_perf_block.h"

#include <cstring>

namespace {

// Field offsets.
constexpr size_t kBlockVersion = 4, kBlockObjects = 8;
constexpr size_t kObjectNumber = 4, kObjectInUse = 12, kObjectMaxInstances = 16, kObjectCounters = 20,
                 kObjectFreeHead = 24, kObjectInUseHead = 28;
constexpr size_t kDefinitionNumber = 4, kDefinitionKind = 24;
constexpr size_t kInstanceName = 4, kInstanceNext = 36, kInstanceSlot = 40, kInstanceTaken = 44, kInstanceReleased = 48;
constexpr size_t kRecordValue = 4;
// Smallest sizes that hold the fields above.
constexpr uint32_t kMinBlockHeader = 12, kMinObjectHeader = 32, kMinDefinition = 28, kMinInstance = 52, kMinRecord = 8;
// Bounds that keep the size arithmetic far from overflow.
constexpr int32_t kMaxObjects = 1024, kMaxCounters = 4096, kMaxInstances = 65536;

constexpr const char *kBrokenChain = "Chain of in-use instances not correct";

// Copying with memcpy works at whatever alignment the offset has and does not depend on the type
// of the bytes beneath.
int32_t get(const uint8_t *base, size_t offset) {
    int32_t value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

void put(uint8_t *base, size_t offset, int32_t value) { std::memcpy(base + offset, &value, sizeof value); }

// Written with a subtraction because offset + length could wrap; the first test keeps the
// subtraction from going below zero. In a block of 100 bytes, offset 96 with length 4 fits and
// with length 5 does not.
bool fits(const PerfBlock &block, uint64_t offset, uint64_t length) {
    return offset <= block.size && length <= block.size - offset;
}

// Multiples of 4 keep the 32-bit fields aligned relative to the base, which the value pointer
// handed out by perf_block_counter needs.
bool goodSize(uint32_t size, uint32_t minimum) { return size >= minimum && size % 4 == 0; }

size_t definitionsOffset(const PerfBlock &block, const PerfObject &object) {
    return object.offset + block.sizes.objectHeader;
}

// For an object with instances the slots start here, for one without them its counter records do.
size_t recordsOffset(const PerfBlock &block, const PerfObject &object) {
    return definitionsOffset(block, object) + size_t(object.counters) * block.sizes.counterDefinition;
}

// A definition of 52 bytes and 4 counters with records of 8 bytes make a slot of 52 + 32 = 84
// bytes.
size_t slotSize(const PerfBlock &block, const PerfObject &object) {
    return block.sizes.instanceDefinition + size_t(object.counters) * block.sizes.counterRecord;
}

// Does not check the slot; callers pass numbers that went through validSlot or came from
// inUseChain.
size_t slotOffset(const PerfBlock &block, const PerfObject &object, int slot) {
    return recordsOffset(block, object) + size_t(slot) * slotSize(block, object);
}

// With a header of 32, definitions of 28, slots of 52 plus records of 8, an object of 4 counters
// and 10 instances takes 32 + 112 + 10 * 84 = 984 bytes; without instances it takes 32 + 112 + 32
// = 176. The limits on counters and instances keep the 64-bit products from overflowing.
uint64_t objectSize(const PerfBlock &block, const PerfObject &object) {
    uint64_t records = uint64_t(object.counters) * block.sizes.counterRecord;
    uint64_t body = object.maxInstances == kPerfNoInstances
                        ? records
                        : uint64_t(object.maxInstances) * (block.sizes.instanceDefinition + records);
    return block.sizes.objectHeader + uint64_t(object.counters) * block.sizes.counterDefinition + body;
}

// The sizes that the first object having them gives; false when one is unusable.
bool learnSizes(PerfBlock &block, const PerfObject &object) {
    // The order matters: recordsOffset needs the counter definition's size, and the first record
    // of an object with instances lies behind an instance definition. A size once learned applies
    // to the whole block, so later objects do not read it again.
    PerfSizes &sizes = block.sizes;
    if (object.counters > 0 && sizes.counterDefinition == 0) {
        // Checking 4 bytes is enough to read the size field; perf_block_read checks the full
        // extent of the object afterwards.
        if (!fits(block, definitionsOffset(block, object), 4)) return false;
        sizes.counterDefinition = uint32_t(get(block.base, definitionsOffset(block, object)));
        if (!goodSize(sizes.counterDefinition, kMinDefinition)) return false;
    }
    if (object.maxInstances > 0 && sizes.instanceDefinition == 0) {
        if (!fits(block, recordsOffset(block, object), 4)) return false;
        sizes.instanceDefinition = uint32_t(get(block.base, recordsOffset(block, object)));
        if (!goodSize(sizes.instanceDefinition, kMinInstance)) return false;
    }
    // An object with maxInstances 0 has neither slots nor records, so there is no record to learn
    // the size from.
    bool hasRecords = object.counters > 0 && (object.maxInstances == kPerfNoInstances || object.maxInstances > 0);
    if (hasRecords && sizes.counterRecord == 0) {
        size_t first =
            recordsOffset(block, object) + (object.maxInstances == kPerfNoInstances ? 0 : sizes.instanceDefinition);
        if (!fits(block, first, 4)) return false;
        sizes.counterRecord = uint32_t(get(block.base, first));
        if (!goodSize(sizes.counterRecord, kMinRecord)) return false;
    }
    return true;
}

// With maxInstances 0 or -1 no slot number passes.
bool validSlot(const PerfObject &object, int32_t slot) { return slot >= 0 && slot < object.maxInstances; }

int32_t slotField(const PerfBlock &block, const PerfObject &object, int slot, size_t field) {
    return get(block.base, slotOffset(block, object, slot) + field);
}

void setSlotField(PerfBlock &block, const PerfObject &object, int slot, size_t field, int32_t value) {
    put(block.base, slotOffset(block, object, slot) + field, value);
}

// The in-use chain as slot numbers; false when a link leaves the object or loops.
bool inUseChain(const PerfBlock &block, const PerfObject &object, std::vector<int> &chain) {
    chain.clear();
    for (int32_t slot = get(block.base, object.offset + kObjectInUseHead); slot != -1;
         slot = slotField(block, object, slot, kInstanceNext)) {
        // A chain without a loop has at most maxInstances entries, so one more must be a repeat.
        // With 3 slots linked 0, 1, 0, the walk stores three entries and fails on the fourth.
        if (!validSlot(object, slot) || int32_t(chain.size()) >= object.maxInstances) return false;
        chain.push_back(slot);
    }
    return true;
}

// A counter of the shared block one higher; it wraps as the block's 32-bit field does.
int32_t countedOnce(int32_t counter) { return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

}  // namespace

// Walks the objects one after another, the computed length of each giving the start of the next.
// The result points into the view and must not be used after unmapping; after false it may be
// partly filled.
bool perf_block_read(uint8_t *base, size_t size, PerfBlock &block) {
    block = PerfBlock();
    block.base = base;
    block.size = size;
    if (base == nullptr || !fits(block, 0, kMinBlockHeader)) return false;
    block.sizes.blockHeader = uint32_t(get(base, 0));
    block.version = get(base, kBlockVersion);
    int32_t count = get(base, kBlockObjects);
    if (!goodSize(block.sizes.blockHeader, kMinBlockHeader) || block.version == 0 || count < 0 || count > kMaxObjects)
        return false;
    uint64_t offset = block.sizes.blockHeader;
    for (int32_t i = 0; i < count; ++i) {
        if (!fits(block, offset, kMinObjectHeader)) return false;
        PerfObject object;
        object.offset = size_t(offset);
        // The first object's header size holds for all objects of the block.
        if (block.sizes.objectHeader == 0) {
            block.sizes.objectHeader = uint32_t(get(base, object.offset));
            if (!goodSize(block.sizes.objectHeader, kMinObjectHeader)) return false;
        }
        object.number = get(base, object.offset + kObjectNumber);
        object.maxInstances = get(base, object.offset + kObjectMaxInstances);
        object.counters = get(base, object.offset + kObjectCounters);
        // The counts are limited before learnSizes uses them in its offset calculations.
        if (object.counters < 0 || object.counters > kMaxCounters || object.maxInstances < kPerfNoInstances ||
            object.maxInstances > kMaxInstances || !fits(block, offset, block.sizes.objectHeader) ||
            !learnSizes(block, object))
            return false;
        uint64_t length = objectSize(block, object);
        // Once this passes, the object's definitions, slots and records all lie in the view; the
        // other functions rely on it and check only the slot number.
        if (!fits(block, offset, length)) return false;
        block.objects.push_back(object);
        offset += length;
    }
    return true;
}

// The pointer refers to an element of block.objects and is lost when the block is read again. If a
// number occurs twice, the first object wins.
const PerfObject *perf_block_object(const PerfBlock &block, int number) {
    for (const PerfObject &object : block.objects)
        if (object.number == number) return &object;
    return nullptr;
}

bool perf_block_counter(const PerfBlock &block, const PerfObject &object, int counter, int slot, int32_t &kind,
                        int32_t *&value) {
    // Definitions and records run in parallel: the index of the matching definition also picks the
    // record.
    for (int i = 0; i < object.counters; ++i) {
        size_t definition = definitionsOffset(block, object) + size_t(i) * block.sizes.counterDefinition;
        if (get(block.base, definition + kDefinitionNumber) != counter) continue;
        kind = get(block.base, definition + kDefinitionKind);
        // Offset 0 can stand for an invalid slot, since the block header always comes before the
        // records. An object without instances ignores slot.
        size_t records = object.maxInstances == kPerfNoInstances ? recordsOffset(block, object)
                         : validSlot(object, slot) ? slotOffset(block, object, slot) + block.sizes.instanceDefinition
                                                   : 0;
        if (records == 0) return false;
        value =
            reinterpret_cast<int32_t *>(block.base + records + size_t(i) * block.sizes.counterRecord + kRecordValue);
        return true;
    }
    return false;
}

PerfResult perf_block_find_instance(const PerfBlock &block, const PerfObject &object, const char *name) {
    std::vector<int> chain;
    // A damaged chain is reported with a text, a missing name with slot -1 and no text; only the
    // latter lets the caller take a new slot.
    if (!inUseChain(block, object, chain)) return {-1, kBrokenChain};
    // All 32 bytes are compared, so name must be a full buffer padded in the same way as when the
    // slot was taken.
    for (int slot : chain)
        if (std::memcmp(block.base + slotOffset(block, object, slot) + kInstanceName, name, kPerfNameSize) == 0)
            return {slot, nullptr};
    return {};
}

PerfResult perf_block_take_instance(PerfBlock &block, const PerfObject &object, const char *name) {
    // All tests come before the first write, so a refused request leaves the block as it was.
    int32_t inUse = get(block.base, object.offset + kObjectInUse);
    if (object.maxInstances <= 0 || inUse >= object.maxInstances) return {-1, "no more instances available"};
    std::vector<int> chain;
    int32_t slot = get(block.base, object.offset + kObjectFreeHead);
    // A free head of -1 also ends here: the count promises a free slot that the free chain does
    // not have.
    if (!validSlot(object, slot) || !inUseChain(block, object, chain)) return {-1, kBrokenChain};
    // Both chains use the same next field, so the free head must move on before that field is
    // overwritten below. With free slots 2, 3 and in-use slots 0, 1, taking one leaves 3 free and
    // 0, 1, 2 in use.
    put(block.base, object.offset + kObjectFreeHead, slotField(block, object, slot, kInstanceNext));
    if (chain.empty())
        put(block.base, object.offset + kObjectInUseHead, slot);
    else
        setSlotField(block, object, chain.back(), kInstanceNext, slot);
    setSlotField(block, object, slot, kInstanceNext, -1);
    setSlotField(block, object, slot, kInstanceSlot, slot);
    // The slot starts without references; the caller adds its own with perf_block_take_reference.
    setSlotField(block, object, slot, kInstanceTaken, 0);
    setSlotField(block, object, slot, kInstanceReleased, 0);
    std::memcpy(block.base + slotOffset(block, object, slot) + kInstanceName, name, kPerfNameSize);
    for (int i = 0; i < object.counters; ++i)
        put(block.base,
            slotOffset(block, object, slot) + block.sizes.instanceDefinition + size_t(i) * block.sizes.counterRecord +
                kRecordValue,
            0);
    put(block.base, object.offset + kObjectInUse, inUse + 1);
    return {slot, nullptr};
}

void perf_block_take_reference(PerfBlock &block, const PerfObject &object, int slot) {
    if (!validSlot(object, slot)) return;
    setSlotField(block, object, slot, kInstanceTaken, countedOnce(slotField(block, object, slot, kInstanceTaken)));
}

// Two rising counts are compared instead of lowering one. With 3 taken, the second release only
// counts and the third unlinks the slot. Null means success whether or not the slot was freed.
const char *perf_block_release_reference(PerfBlock &block, const PerfObject &object, int slot) {
    if (!validSlot(object, slot)) return kBrokenChain;
    int32_t released = countedOnce(slotField(block, object, slot, kInstanceReleased));
    setSlotField(block, object, slot, kInstanceReleased, released);
    if (released < slotField(block, object, slot, kInstanceTaken)) return nullptr;
    std::vector<int> chain;
    if (!inUseChain(block, object, chain)) return kBrokenChain;
    // The links run forward only, so the predecessor has to be found by its position in the
    // collected chain.
    size_t at = 0;
    while (at < chain.size() && chain[at] != slot) ++at;
    if (at == chain.size()) return kBrokenChain;
    int32_t next = slotField(block, object, slot, kInstanceNext);
    if (at == 0)
        put(block.base, object.offset + kObjectInUseHead, next);
    else
        setSlotField(block, object, chain[at - 1], kInstanceNext, next);
    // The slot goes to the front of the free chain and is the next one taken. Its old link had to
    // be saved in next first, because this overwrites it.
    setSlotField(block, object, slot, kInstanceNext, get(block.base, object.offset + kObjectFreeHead));
    put(block.base, object.offset + kObjectFreeHead, slot);
    put(block.base, object.offset + kObjectInUse, get(block.base, object.offset + kObjectInUse) - 1);
    // The name stays in the slot, but lookups follow the in-use chain and no longer reach it.
    setSlotField(block, object, slot, kInstanceTaken, 0);
    setSlotField(block, object, slot, kInstanceReleased, 0);
    return nullptr;
}
