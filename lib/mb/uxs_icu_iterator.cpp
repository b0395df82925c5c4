// ICU's character iterator over UXS text: UTF-16 units are pulled one at a time from the
// converter library's UXS-to-UTF-16 iterator, so a collation decided early converts only
// the beginning of its strings. Moving back by more than one unit restarts the conversion.
#include "mb/uxs_icu.h"

namespace {

UxsIteratorUxsToUtf16 *source(UCharIterator *it) {
    return static_cast<UxsIteratorUxsToUtf16 *>(const_cast<void *>(it->context));
}

// Takes the UXS iterator's next unit: it is now the one at position limit - 1.
void take(UCharIterator *it) {
    it->reservedField = UxsIteratorUxsToUtf16_GetNext(source(it));
    ++it->limit;
}

// Takes units until limit reaches position or the text ends.
void takeUntil(UCharIterator *it, int32_t position) {
    while (it->limit < position && UxsIteratorUxsToUtf16_HasNext(source(it))) take(it);
}

// The length is counted by running the UXS iterator to the end and taking the units up to
// limit again; a copy of its record would share a pending reordering buffer.
int32_t lengthOf(UCharIterator *it) {
    if (it->length > 0) return it->length;
    int32_t taken = it->limit;
    int32_t more = 0;
    UxsIteratorUxsToUtf16 *uxs = source(it);
    while (UxsIteratorUxsToUtf16_HasNext(uxs)) {
        UxsIteratorUxsToUtf16_SkipCurrent(uxs);
        ++more;
    }
    it->length = taken + more;
    if (more > 0) {
        UxsIteratorUxsToUtf16_Reset(uxs);
        it->limit = 0;
        takeUntil(it, taken);
    }
    return it->length;
}

int32_t UxsIteratorUxsToUtf16_UCharIteratorGetIndex(UCharIterator *it, UCharIteratorOrigin origin) {
    switch (origin) {
        case UITER_CURRENT:
            return it->index;
        case UITER_LIMIT:
        case UITER_LENGTH:
            return lengthOf(it);
        default:
            return 0;
    }
}

int32_t UxsIteratorUxsToUtf16_UCharIteratorMove(UCharIterator *it, int32_t delta, UCharIteratorOrigin origin) {
    int32_t position;
    if (origin == UITER_LIMIT || origin == UITER_LENGTH) {
        position = lengthOf(it) + (delta > 0 ? 0 : delta);
    } else {
        position = delta + (origin == UITER_CURRENT ? it->index : 0);
    }
    if (position < 0) position = 0;
    if (position <= it->index || position <= it->limit) {
        it->index = position;
    } else if (it->length > 0) {
        it->index = position < it->length ? position : it->length;
    } else {
        takeUntil(it, position - 1);
        if (it->limit < position - 1) position = it->limit + 1;
        if (!UxsIteratorUxsToUtf16_HasNext(source(it))) {
            it->length = it->limit = it->index = position - 1;
        } else {
            it->index = position;
        }
    }
    return it->index;
}

UBool UxsIteratorUxsToUtf16_UCharIteratorHasNext(UCharIterator *it) {
    if (it->index < it->limit) return true;
    if (it->length > 0) return it->index < it->length;
    takeUntil(it, it->index);
    if (UxsIteratorUxsToUtf16_HasNext(source(it))) return true;
    it->length = it->index;
    return false;
}

UBool UxsIteratorUxsToUtf16_UCharIteratorHasPrevious(UCharIterator *it) { return it->index > 0; }

UChar32 UxsIteratorUxsToUtf16_UCharIteratorCurrent(UCharIterator *it) {
    UxsIteratorUxsToUtf16 *uxs = source(it);
    if (it->index > it->limit) takeUntil(it, it->index);
    if (it->index + 1 < it->limit) {
        UxsIteratorUxsToUtf16_Reset(uxs);
        it->limit = 0;
        takeUntil(it, it->index);
        return UxsIteratorUxsToUtf16_HasNext(uxs) ? UxsIteratorUxsToUtf16_GetCurrent(uxs) : U_SENTINEL;
    }
    if (it->index + 1 == it->limit) return it->reservedField;
    if (it->index != it->limit) return U_SENTINEL;  // the text ended before index
    if (it->length > 0) return it->index < it->length ? UxsIteratorUxsToUtf16_GetCurrent(uxs) : U_SENTINEL;
    // Taken at once, so that the next step forward finds it as the unit at limit - 1 and
    // a forward walk costs one pull per unit.
    if (UxsIteratorUxsToUtf16_HasNext(uxs)) {
        take(it);
        return it->reservedField;
    }
    it->length = it->index;
    return U_SENTINEL;
}

UChar32 UxsIteratorUxsToUtf16_UCharIteratorNext(UCharIterator *it) {
    UChar32 unit = UxsIteratorUxsToUtf16_UCharIteratorCurrent(it);
    if (unit != U_SENTINEL) ++it->index;
    return unit;
}

UChar32 UxsIteratorUxsToUtf16_UCharIteratorPrevious(UCharIterator *it) {
    if (it->index == 0) return U_SENTINEL;
    --it->index;
    return UxsIteratorUxsToUtf16_UCharIteratorCurrent(it);
}

int32_t UxsIteratorUxsToUtf16_UCharIteratorReserved(UCharIterator *, int32_t) { return 0; }
uint32_t UxsIteratorUxsToUtf16_UCharIteratorGetState(const UCharIterator *it) {
    return static_cast<uint32_t>(it->index);
}
void UxsIteratorUxsToUtf16_UCharIteratorSetState(UCharIterator *it, uint32_t state, UErrorCode *) {
    it->index = static_cast<int32_t>(state);
}

int32_t NoOperation_UCharIteratorGetIndex(UCharIterator *, UCharIteratorOrigin) { return 0; }
int32_t NoOperation_UCharIteratorMove(UCharIterator *, int32_t, UCharIteratorOrigin) { return 0; }
UBool NoOperation_UCharIteratorHas(UCharIterator *) { return false; }
UChar32 NoOperation_UCharIteratorUnit(UCharIterator *) { return 0; }
uint32_t NoOperation_UCharIteratorGetState(const UCharIterator *) { return 0; }
void NoOperation_UCharIteratorSetState(UCharIterator *, uint32_t, UErrorCode *) {}

}  // namespace

extern "C" void uiter_setUxsIteratorUxsToUtf16(UCharIterator *iter, UxsIteratorUxsToUtf16 *uxs) {
    if (iter == nullptr) return;
    *iter = UCharIterator{};
    iter->context = uxs;
    if (uxs != nullptr) {
        iter->getIndex = UxsIteratorUxsToUtf16_UCharIteratorGetIndex;
        iter->move = UxsIteratorUxsToUtf16_UCharIteratorMove;
        iter->hasNext = UxsIteratorUxsToUtf16_UCharIteratorHasNext;
        iter->hasPrevious = UxsIteratorUxsToUtf16_UCharIteratorHasPrevious;
        iter->current = UxsIteratorUxsToUtf16_UCharIteratorCurrent;
        iter->next = UxsIteratorUxsToUtf16_UCharIteratorNext;
        iter->previous = UxsIteratorUxsToUtf16_UCharIteratorPrevious;
        iter->reservedFn = UxsIteratorUxsToUtf16_UCharIteratorReserved;
        iter->getState = UxsIteratorUxsToUtf16_UCharIteratorGetState;
        iter->setState = UxsIteratorUxsToUtf16_UCharIteratorSetState;
    } else {
        iter->getIndex = NoOperation_UCharIteratorGetIndex;
        iter->move = NoOperation_UCharIteratorMove;
        iter->hasNext = NoOperation_UCharIteratorHas;
        iter->hasPrevious = NoOperation_UCharIteratorHas;
        iter->current = NoOperation_UCharIteratorUnit;
        iter->next = NoOperation_UCharIteratorUnit;
        iter->previous = NoOperation_UCharIteratorUnit;
        iter->reservedFn = UxsIteratorUxsToUtf16_UCharIteratorReserved;
        iter->getState = NoOperation_UCharIteratorGetState;
        iter->setState = NoOperation_UCharIteratorSetState;
    }
}
