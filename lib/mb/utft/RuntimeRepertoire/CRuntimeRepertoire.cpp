// Construction and combining-mark searches of the runtime repertoires.
#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"

CRuntimeRepertoire::CRuntimeRepertoire(const uint16_t* repertoireToCatalog, const uint16_t* catalogToRepertoire,
                                       uint16_t windowSize, uint8_t maximallyCollatingPoint,
                                       const TRepertoirePointRange* ranges, uint8_t rangeCount,
                                       const TRepertoirePointCombiningClass* classes, uint8_t classCount)
    : mRepertoireToCatalog(repertoireToCatalog),
      mCatalogToRepertoire(catalogToRepertoire),
      // The window starts at the catalogue index of the point its first entry names.
      mFirst(catalogToRepertoire != nullptr ? repertoireToCatalog[catalogToRepertoire[0]] : 0),
      mLast(static_cast<uint16_t>(mFirst + windowSize - 1)),
      mMaximallyCollatingPoint(maximallyCollatingPoint),
      mRanges(ranges),
      mRangeCount(rangeCount),
      mClasses(classes),
      mClassCount(classCount) {}

namespace {

// Binary search over entries sorted by point: the entry whose key range
// (first, last) holds the point, or null.
template <typename TEntry, typename TFirst, typename TLast>
const TEntry* FindByPoint(const TEntry* base, unsigned count, uint16_t point, TFirst first, TLast last) {
  while (count != 0) {
    const TEntry* middle = base + count / 2;
    if (last(*middle) < point) {
      base = middle + 1;
      count = count - count / 2 - 1;
    } else if (point >= first(*middle)) {
      return middle;
    } else {
      count = count / 2;
    }
  }
  return nullptr;
}

}  // namespace

bool CRuntimeRepertoire::IsCombining(const uint16_t& point) const {
  return FindByPoint(
             mRanges, mRangeCount, point, [](const TRepertoirePointRange& r) { return r.first; },
             [](const TRepertoirePointRange& r) { return r.last; }) != nullptr;
}

uint8_t CRuntimeRepertoire::RepertoireToCombiningClass(const uint16_t& point) const {
  const auto key = [](const TRepertoirePointCombiningClass& c) { return c.point; };
  const TRepertoirePointCombiningClass* entry = FindByPoint(mClasses, mClassCount, point, key, key);
  return entry != nullptr ? entry->combiningClass : 0;
}
