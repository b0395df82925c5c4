// Lookups in the shared-memory object directory: one device walk, one block walk and a
// binary search, for directories of a few hundred to many thousand files.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"

namespace {

struct stat status_of(uint64_t inode) {
    struct stat status {};
    status.st_dev = 3;
    status.st_ino = inode;
    status.st_mtime = 1000;
    return status;
}

// An area of its own under a private root, filled with files; removed again at the end.
class DirectoryFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State &state) override {
        char pattern[] = "/tmp/zamo-bench-shm-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/lib");
        std::ofstream(root_ + "/lib/shm_config") << "shm_segment_size: 16777216\n";
        BaseInit("bench_shm_directory");
        set_qve(root_.c_str());
        ready_ = alloc_m_seg(16L << 20, 4, nullptr, 0) == 1;
        if (!ready_) return;
        ShmInitGlobals(shm_brk, qshellptrs);
        for (int64_t i = 1; i <= state.range(0); ++i) {
            struct stat status = status_of(static_cast<uint64_t>(i) * 3);
            sds_add("/qve/dd/file.dd", &status, this, nullptr);
        }
    }
    void TearDown(const benchmark::State &) override {
        if (ready_) {
            ShmSetAlloc(nullptr);
            clean_shm();
        }
        std::filesystem::remove_all(root_);
    }

protected:
    std::string root_;
    bool ready_ = false;
};

BENCHMARK_DEFINE_F(DirectoryFixture, SearchKnownFile)(benchmark::State &state) {
    if (!ready_) {
        state.SkipWithError("no shared memory");
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> pick(1, state.range(0));
    std::vector<struct stat> wanted;
    for (int i = 0; i < 1024; ++i) wanted.push_back(status_of(static_cast<uint64_t>(pick(random)) * 3));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sds_search("/qve/dd/file.dd", &wanted[next], nullptr));
        next = (next + 1) % wanted.size();
    }
}
BENCHMARK_REGISTER_F(DirectoryFixture, SearchKnownFile)->Arg(256)->Arg(4096)->Arg(32768);

}  // namespace
