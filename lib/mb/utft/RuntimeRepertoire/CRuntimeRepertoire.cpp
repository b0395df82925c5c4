// Construction and combining-mark searches of the runtime repertoires.
#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"

CRuntimeRepertoire::CRuntimeRepertoire(const uint16_t* repertoireToCatalog,
                                       const uint16_t* catalogToRepertoire, uint16_t windowSize,
                                       uint8_t maximallyCollatingPoint,
                                       const TRepertoirePointRange* ranges, uint8_t rangeCount,
                                       const TRepertoirePointCombiningClass* classes,
                                       uint8_t classCount)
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

bool CRuntimeRepertoire::IsCombining(const uint16_t& point) const {
  const TRepertoirePointRange* base = mRanges;
  unsigned count = mRangeCount;
  while (count != 0) {
    const TRepertoirePointRange* middle = base + count / 2;
    if (middle->last < point) {
      base = middle + 1;
      count = count - count / 2 - 1;
    } else if (point >= middle->first) {
      return true;
    } else {
      count = count / 2;
    }
  }
  return false;
}

uint8_t CRuntimeRepertoire::RepertoireToCombiningClass(const uint16_t& point) const {
  const TRepertoirePointCombiningClass* base = mClasses;
  unsigned count = mClassCount;
  while (count != 0) {
    const TRepertoirePointCombiningClass* middle = base + count / 2;
    if (middle->point < point) {
      base = middle + 1;
      count = count - count / 2 - 1;
    } else if (middle->point == point) {
      return middle->combiningClass;
    } else {
      count = count / 2;
    }
  }
  return 0;
}
