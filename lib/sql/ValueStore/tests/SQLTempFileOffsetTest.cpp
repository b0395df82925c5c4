// A temporary file past 2 GB, in both builds: positions, seeks and positioned writes beyond
// 2^31 bytes. The file is sparse: only the bytes written far out take room.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "al_1/qve_roots.h"
#include "sql/Exception/SQLException.h"
#include "sql/ValueStore/SQLTempFile.h"
#include "temp_dir.h"

namespace {

constexpr int64_t kTwoGigabytes = int64_t{1} << 31;

// The bytes of the file at offset, read by the C library rather than the file's mapping.
std::string bytesAt(const std::string &path, int64_t offset, std::size_t count) {
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return "(no file)";
#ifdef _WIN32
    const int moved = _fseeki64(in, offset, SEEK_SET);
#else
    const int moved = fseeko(in, offset, SEEK_SET);
#endif
    std::string bytes(count, '\0');
    bytes.resize(moved == 0 ? std::fread(bytes.data(), 1, count, in) : 0);
    std::fclose(in);
    return bytes;
}

TEST(SQLTempFileOffsets, SeeksAndWritesPastTwoGigabytesLandWhereTheySay) {
    zamo_test::TempDir dir;
    set_qve_tmp(dir.path().c_str());
    SQLTempFile file;
    file.Write("head", 4);
    // A gathered write across the 2 GB mark, then one past it sent to the file at once.
    EXPECT_EQ(file.Seek(kTwoGigabytes - 2, SEEK_SET), kTwoGigabytes - 2);
    file.Write("span", 4);
    EXPECT_EQ(file.Tell(), kTwoGigabytes + 2);
    const std::string block(20000, 'b');
    EXPECT_EQ(file.Seek(kTwoGigabytes + 100, SEEK_CUR), 2 * kTwoGigabytes + 102);
    file.Write(block.data(), block.size());
    const int64_t end = 2 * kTwoGigabytes + 102 + static_cast<int64_t>(block.size());
    EXPECT_EQ(file.Tell(), end);
    EXPECT_EQ(file.Seek(0, SEEK_END), end);
    EXPECT_EQ(file.Seek(-static_cast<int64_t>(block.size()) - 1, SEEK_CUR), end - 20001);
    file.Settle();

    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(file.Name())), end);
    EXPECT_EQ(bytesAt(file.Name(), 0, 4), "head");
    EXPECT_EQ(bytesAt(file.Name(), kTwoGigabytes - 2, 4), "span");
    EXPECT_EQ(bytesAt(file.Name(), end - 20000, 20000), block);
    // Nothing is read beyond what was written, far out as near.
    file.Seek(end, SEEK_SET);
    char c = 0;
    EXPECT_THROW(file.Read(&c, 1), SQLException);
    EXPECT_THROW(file.Seek(-end - 1, SEEK_END), SQLException);
}

}  // namespace
