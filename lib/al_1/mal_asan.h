// Lets AddressSanitizer see the allocator's blocks: only the caller's bytes of a live
// allocation are addressable, headers and free memory stay poisoned.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MAL_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAL_WITH_ASAN 1
#endif
#endif

#ifdef MAL_WITH_ASAN
#include <sanitizer/asan_interface.h>
// The allocator's own code reads headers and free memory, which are poisoned.
#define MAL_INTERNAL __attribute__((no_sanitize_address))
inline void mal_poison(const void *p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void mal_unpoison(const void *p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
#define MAL_INTERNAL
inline void mal_poison(const void *, size_t) {}
inline void mal_unpoison(const void *, size_t) {}
#endif
