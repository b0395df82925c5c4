// A value store in the stored form of a table column (the row image: integers most
// significant byte first, reals in the portable form, texts padded), as the domain checks
// and the drivers read rows.
#pragma once

#include <vector>

class SQLValueStore;

// Writes the depth elements of value (the store itself for depth 1) for a column of the
// dictionary's type code and element width from offset on, growing buffer as needed; returns
// the bytes written. A value the column cannot hold raises SQLException with native 205:
// 22003 (number out of range), 22001 (text or bytes cut), 22026 (bytes too short), 23000
// (a language the installation lacks).
unsigned copyValueStoreToRowBuffer(int type, int width, int depth, const SQLValueStore *value, unsigned offset,
                                   unsigned char pad, std::vector<unsigned char> &buffer);
