// The key limit of the remembering operators.
#include "sql/RowSource/SQLRSKeyLimit.h"

#include <algorithm>

#include "sql/ValueStore/SQLVSBuffer.h"

// Turns the bytes one key or row takes into the number held in memory, with the test override
// going before every other figure.
std::size_t SQLRSKeyLimit::_forTests = 0;

std::size_t SQLRSKeyLimit::Keys(std::size_t keyWidth) {
    if (_forTests != 0) return _forTests;
    const std::size_t cached = static_cast<std::size_t>(SQLVSBuffer::ConfiguredCacheRows()) * kKeysPerCacheRow;
    return std::max({cached, kFloorBytes / std::max<std::size_t>(keyWidth, 1), std::size_t{2}});
}

std::size_t SQLRSKeyLimit::Rows(std::size_t rowWidth) {
    const std::size_t keys = Keys(rowWidth);
    if (_forTests != 0) return keys;
    // With 1 MiB rows and 512 cached rows, Keys gives 8192, but fit is 64, so 64 wins.
    const std::size_t fit = kKeysPerCacheRow * kFloorBytes / std::max<std::size_t>(rowWidth, 1);
    return std::max(std::min(keys, fit), std::size_t{2});
}
