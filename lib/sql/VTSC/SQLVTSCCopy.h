// Helpers of the deep copies of expressions, conditions and rows: a missing part stays
// missing, and a finished copy takes the original's nesting depth and line.
#pragma once

#include <memory>

#include "sql/VTNode/SQLVTObject.h"

// Owns a copy of part (empty when part is null) until the new parent takes it.
template <class T>
std::unique_ptr<T> SQLVTSCCopyOf(T *part) {
    return std::unique_ptr<T>(part ? static_cast<T *>(part->Copy()) : nullptr);
}

enum SQLVTSCCopyLine : int { SQLVTSC_COPY_KEEP_LINE = 0, SQLVTSC_COPY_LINE_0 = 1 };

// Gives copy original's depth, and its line or line 0; returns copy.
template <class T>
T *SQLVTSCPlaceCopy(T *copy, const SQLVTObject &original, SQLVTSCCopyLine line) {
    copy->SetDepth(original.GetDepth());
    copy->SetLineNumber(line == SQLVTSC_COPY_LINE_0 ? 0 : original.GetLineNumber());
    return copy;
}
