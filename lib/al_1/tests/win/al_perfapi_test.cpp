// Performance counters: the block's layout checks, counter references, instances per root
// shared between processes, and the messages when the block or the library is missing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "al_1/al_perf_block.h"
#include "al_1/al_perfapi.h"
#include "al_1/al_wutil.h"

namespace {

std::string built(const char *name) { return std::string(PERF_LIBRARY_DIR) + "/" + name; }

// A block as the performance library makes it: object 0 without instances, object 1 with
// max instances; every size 4-aligned.
struct BlockImage {
    // PerfBlock works on these bytes in place: a put after perf_block_read is seen by the next
    // call, and get sees what the calls wrote. Growing the vector may move it, so it must not be
    // resized once a block has been read from it.
    std::vector<uint8_t> bytes;
    // Copies in native byte order. The caller keeps offset + 4 within the bytes already sized.
    void put(size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
    int32_t get(size_t offset) const {
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    // With the default of 2 instances, the header takes 12 bytes, object 0 takes 32 + 2 * 28 + 2 *
    // 8 = 104 and object 1 takes 32 + 2 * 28 + 2 * (52 + 16) = 224, so object 1 starts at 116 and
    // the block ends at 340.
    explicit BlockImage(int32_t instances = 2) {
        bytes.resize(12);
        put(0, 12);
        put(4, 2);
        put(8, 2);
        object(0, 0, 2, -1);
        object(1, 11, 2, instances);
    }
    // Offsets into bytes, not pointers, so they stay good when the vector moves. Their initial
    // zeros are stored before the constructor's body runs, so they do not undo what object()
    // records there.
    size_t inUseHead = 0, freeHead = 0, firstSlot = 0;
    // Appends one object: a 32-byte header, 28 bytes per counter definition, then the values. A
    // negative instance count means one set of values directly after the definitions; otherwise
    // each instance has a slot of 52 bytes followed by its own values.
    void object(int32_t number, int32_t firstCounter, int32_t counters, int32_t instances) {
        size_t at = bytes.size();
        size_t body = instances < 0 ? counters * 8 : instances * (52 + counters * 8);
        // The new bytes are zero, so fields not put below, such as the in-use count at offset 12
        // of the header, start at 0.
        bytes.resize(at + 32 + counters * 28 + body);
        put(at, 32);
        put(at + 4, number);
        put(at + 16, instances);
        put(at + 20, counters);
        // Offset 24 heads the free chain and offset 28 the in-use chain. Links are slot indexes
        // and -1 ends a chain, so a new object has its slots free and none in use.
        put(at + 24, instances > 0 ? 0 : -1);
        put(at + 28, -1);
        for (int32_t i = 0; i < counters; ++i) {
            put(at + 32 + i * 28, 28);
            put(at + 32 + i * 28 + 4, firstCounter + i);
            // The kinds count up from 1 within an object, so counter 12, the second of object 1,
            // gets kind 2.
            put(at + 32 + i * 28 + 24, 1 + i);
        }
        size_t rest = at + 32 + counters * 28;
        if (instances < 0) {
            for (int32_t i = 0; i < counters; ++i) put(rest + i * 8, 8);
            return;
        }
        inUseHead = at + 28;
        freeHead = at + 24;
        firstSlot = rest;
        for (int32_t s = 0; s < instances; ++s) {
            size_t slot = rest + s * (52 + counters * 8);
            put(slot, 52);
            // Offset 36 of a slot links to the next one: with two instances the free chain runs 0,
            // 1, -1.
            put(slot + 36, s + 1 < instances ? s + 1 : -1);
            for (int32_t i = 0; i < counters; ++i) put(slot + 52 + i * 8, 8);
        }
    }
};

TEST(PerfBlock, LayoutCountersAndInstanceChains) {
    BlockImage image;
    PerfBlock block;
    ASSERT_TRUE(perf_block_read(image.bytes.data(), image.bytes.size(), block));
    EXPECT_EQ(block.sizes.counterDefinition, 28u);
    EXPECT_EQ(block.sizes.instanceDefinition, 52u);
    const PerfObject *object = perf_block_object(block, 1);
    ASSERT_NE(object, nullptr);
    char name[kPerfNameSize] = "root";
    // Finding a name does not claim a slot: the result stays -1 until the name is taken.
    EXPECT_EQ(perf_block_find_instance(block, *object, name).slot, -1);
    PerfResult first = perf_block_take_instance(block, *object, name);
    EXPECT_EQ(first.slot, 0);
    char other[kPerfNameSize] = "other";
    EXPECT_EQ(perf_block_take_instance(block, *object, other).slot, 1);
    // Slots 0 and 1 are both taken by now, so the free chain is at -1 and a third take has to
    // report a failure.
    EXPECT_STREQ(perf_block_take_instance(block, *object, other).failure, "no more instances available");
    EXPECT_EQ(perf_block_find_instance(block, *object, name).slot, 0);
    int32_t kind = 0;
    int32_t *value = nullptr;
    ASSERT_TRUE(perf_block_counter(block, *object, 12, 1, kind, value));
    EXPECT_EQ(kind, 2);
    // Two references on slot 0: freed at the second release, back at the free chain's head.
    perf_block_take_reference(block, *object, 0);
    perf_block_take_reference(block, *object, 0);
    EXPECT_EQ(perf_block_release_reference(block, *object, 0), nullptr);
    EXPECT_EQ(perf_block_find_instance(block, *object, name).slot, 0);
    EXPECT_EQ(perf_block_release_reference(block, *object, 0), nullptr);
    EXPECT_EQ(perf_block_find_instance(block, *object, name).slot, -1);
    // Slot 0 heads the free chain again, while slot 1, still held by the other name, is left as
    // the head of the in-use chain.
    EXPECT_EQ(image.get(image.freeHead), 0);
    EXPECT_EQ(image.get(image.inUseHead), 1);
    // Object 1 defines counters 11 and 12 only.
    EXPECT_FALSE(perf_block_counter(block, *object, 15, 0, kind, value));
}

TEST(PerfBlock, WhatLeavesTheViewIsRefused) {
    struct Case {
        const char *what;
        size_t offset;  // 0: the view is cut instead
        int32_t value;
    };
    // The offsets from 12 on lie in object 0, which starts there: its header size, its counter
    // count at + 20 and its first counter definition at + 32. A count of 3 promises an object past
    // the last one, and 1 << 20 counters would need 29360128 bytes of definitions in a view of
    // 340.
    const Case cases[] = {{"cut view", 0, 0},
                          {"version 0", 4, 0},
                          {"object count", 8, 3},
                          {"header size", 12, 6},
                          {"huge counters", 12 + 20, 1 << 20},
                          {"definition size", 12 + 32, 20}};
    for (const Case &c : cases) {
        // A new image for each case, so that one damaged field is the sole reason for the refusal.
        BlockImage image;
        size_t size = image.bytes.size();
        if (c.offset == 0)
            size -= 4;
        else
            image.put(c.offset, c.value);
        PerfBlock block;
        EXPECT_FALSE(perf_block_read(image.bytes.data(), size, block)) << c.what;
    }
    // A chain link outside the object breaks the chain when it is used.
    BlockImage image;
    PerfBlock block;
    ASSERT_TRUE(perf_block_read(image.bytes.data(), image.bytes.size(), block));
    const PerfObject *object = perf_block_object(block, 1);
    char name[kPerfNameSize] = "root";
    // The object has slots 0 and 1, so index 7 leads outside it. The link is damaged after the
    // read was accepted, so the take itself has to check it.
    image.put(image.freeHead, 7);
    EXPECT_STREQ(perf_block_take_instance(block, *object, name).failure, "Chain of in-use instances not correct");
    // The free head is repaired first, then slot 0 becomes the in-use head and its own successor.
    // A search for a name that is not there would never meet -1, so the walk has to notice the
    // loop and fail.
    image.put(image.freeHead, 0);
    image.put(image.inUseHead, 0);
    image.put(image.firstSlot + 36, 0);  // a loop
    EXPECT_STREQ(perf_block_find_instance(block, *object, name).failure, "Chain of in-use instances not correct");
}

// The tests below use the machine-wide mapping name and the prefix's kelo\bin: they hold
// one resource lock.
class PerfCounters : public ::testing::Test {
protected:
    void SetUp() override {
        // Both calls set the root's name: SetEnvironmentVariableA changes the process environment
        // but not the copy getenv reads, which _putenv_s updates.
        SetEnvironmentVariableA("QVE_NAME", "PerfRoot");
        _putenv_s("QVE_NAME", "PerfRoot");
    }
    // Returns what work writes to stderr. GoogleTest allows one stderr capture at a time, so work
    // must not call this again.
    static std::string logged(const std::function<void()> &work) {
        testing::internal::CaptureStderr();
        work();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(PerfCounters, WithoutBlockAndLibraryEveryInitTriesAgain) {
    // The path is a global that outlasts the test, so the tests here set it before their first
    // init.
    perf_library_path = "C:\\no\\such\\rperfdll.dll";
    std::string first = logged([] { EXPECT_EQ(perf_counter_init(0, 0), nullptr); });
    std::string second = logged([] { EXPECT_EQ(perf_counter_init(0, 0), nullptr); });
    EXPECT_NE(first.find("Could not load Kelo Performance DLL!"), std::string::npos) << first;
    EXPECT_NE(first.find("could not link to Kelo Performance Data structure"), std::string::npos) << first;
    // The load is tried, and its failure logged, at both calls; the message about the missing
    // structure comes with the first one only.
    EXPECT_NE(second.find("Could not load Kelo Performance DLL!"), std::string::npos) << second;
    EXPECT_EQ(second.find("could not link"), std::string::npos) << second;
}

TEST_F(PerfCounters, TheLibraryInTheGenericDirectoryCreatesTheBlock) {
    char directory[MAX_PATH];
    ASSERT_TRUE(al_win_generic_kelo_dir(sizeof directory, directory, nullptr, 0));
    std::string bin = std::string(directory) + "\\bin";
    // The results are not checked because the directories may exist already; if one is really
    // missing, the copy below fails the test.
    CreateDirectoryA(directory, nullptr);
    CreateDirectoryA(bin.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(built("rperfdll.dll").c_str(), (bin + "\\rperfdll.dll").c_str(), FALSE));
    // With no path set, the library is looked for in the generic directory, where the copy was
    // just put.
    perf_library_path = nullptr;
    PerfCounterRef *set = perf_counter_init(0, 0);
    ASSERT_NE(set, nullptr);
    perf_counter_set(set, 41);
    EXPECT_EQ(*set->value, 41);
    perf_counter_finish(set);
    DeleteFileA((bin + "\\rperfdll.dll").c_str());
}

TEST_F(PerfCounters, KindsSetAddTimeAndUnknown) {
    perf_library_path = nullptr;
    // Static because the global keeps the pointer from c_str() after this test has returned.
    static std::string path = built("rperfdll.dll");
    perf_library_path = path.c_str();
    PerfCounterRef *set = perf_counter_init(0, 0), *add = perf_counter_init(1, 0), *time = perf_counter_init(2, 0),
                   *odd = perf_counter_init(10, 0);
    ASSERT_TRUE(set && add && time && odd);
    // Counter 0 keeps the last value, 9. Counter 1 adds, so 5 and -2 make 3, provided its count
    // starts at 0. Counter 2 stores the current time when given 1.
    perf_counter_set(set, 5);
    perf_counter_set(set, 9);
    perf_counter_set(add, 5);
    perf_counter_set(add, -2);
    perf_counter_set(time, 1);
    int32_t now = *time->value;
    EXPECT_LE(std::abs(now - static_cast<int32_t>(std::time(nullptr))), 5);
    perf_counter_set(time, 2);  // neither 0 nor 1: unchanged
    EXPECT_EQ(*time->value, now);
    EXPECT_EQ(*set->value, 9);
    EXPECT_EQ(*add->value, 3);
    std::string text = logged([&] { perf_counter_set(odd, 1); });
    EXPECT_NE(text.find("Unknown counter type 8 for counter 10"), std::string::npos) << text;
    // The value pointers are copied first, since the references are not to be used once finished.
    int32_t *setValue = set->value, *timeValue = time->value, *addValue = add->value;
    perf_counter_finish(set);
    perf_counter_finish(time);
    perf_counter_finish(add);
    EXPECT_EQ(*setValue, 0);
    EXPECT_EQ(*timeValue, 0);
    EXPECT_EQ(*addValue, 3);  // an added counter keeps its count
    // A failed init returns null, so both calls have to accept it.
    perf_counter_set(nullptr, 1);
    perf_counter_finish(nullptr);
}

TEST_F(PerfCounters, RefusedCountersAndTheOldLibrary) {
    static std::string path = built("rperfdll.dll");
    perf_library_path = path.c_str();
    // Counter 15 is not in object 1, there is no object 2, and the last two pairs ask for existing
    // counters in the wrong object: 11 belongs to object 1 and 10 to object 0.
    for (auto [counter, object] : {std::pair{15, 1}, {0, 2}, {11, 0}, {10, 1}}) {
        std::string text = logged([&] { EXPECT_EQ(perf_counter_init(counter, object), nullptr); });
        EXPECT_NE(text.find("Unable to initialize counter " + std::to_string(counter) + " in object " +
                            std::to_string(object)),
                  std::string::npos)
            << text;
    }
}

TEST_F(PerfCounters, AVersionOneBlockHasNoObjectOne) {
    static std::string path = built("rperfdll_version1.dll");
    perf_library_path = path.c_str();
    std::string text = logged([] { EXPECT_EQ(perf_counter_init(11, 1), nullptr); });
    EXPECT_NE(text.find("Counter type not supported, old version of the performance DLL"), std::string::npos) << text;
    // Counters of object 0 still work with the old block.
    EXPECT_NE(perf_counter_init(3, 0), nullptr);
}

// A block of the newest version that lacks the object asked for: no counter, and the log
// names the object as the one at fault.
TEST_F(PerfCounters, ABlockWithoutTheObjectRefusesItsCounters) {
    BlockImage image;
    image.put(8, 1);  // object 0 only
    // Backed by the paging file, and mapped in whole pages, so the view is larger than the image
    // and the reader has to accept the bytes after its end. The name exists only while a handle or
    // view is open, so both are kept until the init has run.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(image.bytes.size()), "Global\\KELO_PERFORMANCE_DATA");
    ASSERT_NE(mapping, nullptr);
    void *view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    std::memcpy(view, image.bytes.data(), image.bytes.size());
    // No library can be loaded from here, so the init can only use the block made above.
    perf_library_path = "C:\\no\\such\\rperfdll.dll";
    std::string text = logged([] { EXPECT_EQ(perf_counter_init(11, 1), nullptr); });
    EXPECT_NE(text.find("Incorrect object specification"), std::string::npos) << text;
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

// A death test's child runs the test again up to the EXPECT_EXIT, so it takes its own
// reference on the root's instance first; here it releases that one and exits with its slot.
void releaseInChild(PerfCounterRef *reference) {
    // The slot is read before the release, after which the reference is not to be used. 99 stands
    // for a child that got no reference.
    int slot = reference != nullptr ? reference->instance : 99;
    perf_instance_release(reference);
    std::exit(slot);
}

// Reads the count from the shared block through a view of its own. It gives -1 when there is no
// block or it cannot be read, which keeps that apart from a count of 0.
int instancesInUse() {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\KELO_PERFORMANCE_DATA");
    if (mapping == nullptr) return -1;
    auto *view = static_cast<uint8_t *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    MEMORY_BASIC_INFORMATION region{};
    // The mapping's size is not known here, so the length of the mapped region serves as the limit
    // for perf_block_read.
    VirtualQuery(view, &region, sizeof region);
    PerfBlock block;
    int inUse = -1;
    if (perf_block_read(view, region.RegionSize, block))
        std::memcpy(&inUse, view + perf_block_object(block, 1)->offset + 12, 4);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return inUse;
}

TEST_F(PerfCounters, ProcessesOfOneRootShareAnInstanceUntilBothRelease) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static std::string path = built("rperfdll.dll");
    perf_library_path = path.c_str();
    PerfCounterRef *mine = perf_counter_init(11, 1);
    ASSERT_NE(mine, nullptr);
    PerfCounterRef *again = perf_counter_init(12, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->instance, mine->instance);
    // The instance now has one reference left, the one behind mine.
    perf_instance_release(again);
    // The child finds this process's instance instead of taking another slot.
    EXPECT_EXIT(releaseInChild(mine), ::testing::ExitedWithCode(mine->instance), "");
    // The child has given back its own references, yet the slot stays in use because this process
    // still holds one.
    EXPECT_EQ(instancesInUse(), 1);
    perf_instance_release(mine);
    // The last release frees the slot. A result of 0 and not -1 also shows that the block itself
    // is still there.
    EXPECT_EQ(instancesInUse(), 0);
}

}  // namespace
