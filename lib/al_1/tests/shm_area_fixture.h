// A private installation root for shared-memory tests; at the end every segment and
// semaphore of the test's area must be gone.
#pragma once

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <string>
#include <vector>

#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/shm_layout.h"
#include "al_1/stream.h"
#include "temp_dir.h"

class ShmAreaFixture : public ::testing::Test {
protected:
    // The key comes from the parameter file's inode, so parallel runs use different keys.
    void SetUp() override {
        BaseInit("/opt/bin/Zamo.x -opt");
        set_qve(qve_.path().c_str());
        qve_.write("lib/shm_config", "shm_segment_size: 65536\nshm_max_segments: 8\n");
        ShmSetAlloc(nullptr);
        shmSetAlloc(nullptr);
    }

    void TearDown() override {
        while (shm_linked() > 0) unlink_shm();
        if (link_shm_nolog() == 0) {
            remember_ids();
            clean_shm();
        }
        key_t key = ftok(qve_.file("lib/shm_config").c_str(), 1);
        EXPECT_EQ(shmget(key, 0, 0), -1) << "first segment left behind";
        for (int shmid : shmids_) EXPECT_EQ(shmctl(shmid, IPC_STAT, nullptr), -1) << "segment " << shmid << " left";
        for (int semid : semids_) EXPECT_EQ(semctl(semid, 0, GETVAL), -1) << "semaphore " << semid << " left";
    }

    static ShmHead *head() { return static_cast<ShmHead *>(ShmGetNode()); }

    static int used_segments() {
        int used = 0;
        while (used < kShmMaxSegments && head()->segments[used].address != nullptr) ++used;
        return used;
    }

    // Notes every segment and the semaphore of the linked area for the final check.
    void remember_ids() {
        if (head() == nullptr) return;
        semids_.push_back(head()->semid);
        for (int i = 0; i < used_segments(); ++i) shmids_.push_back(head()->segments[i].shmid);
    }

    // Creates the area in this process, as the loader would.
    void create_area(long size = 65536, int maximum = 8, void *address = nullptr, long step = 0) {
        ASSERT_EQ(alloc_m_seg(size, maximum, address, step), 1);
        remember_ids();
    }

    zamo_test::TempDir qve_;
    std::vector<int> shmids_;
    std::vector<int> semids_;
};
