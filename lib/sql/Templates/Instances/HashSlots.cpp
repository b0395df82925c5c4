// The slot arithmetic shared by Hash and Recycler over the client's prime table.
#include "sql/Templates/Instances/HashSlots.h"

int numHashSlots(int request) {
    const long long wanted = 2LL * request;
    int largest = 0;
    for (const int *p = hash_size_primes; *p != 0; ++p) {
        if (*p >= wanted) return *p;
        largest = *p;
    }
    return largest;
}

unsigned hashSlotOf(unsigned hash, int slotCount) {
    const auto count = static_cast<unsigned>(slotCount);
    if ((count & (count - 1)) == 0) return hash & (count - 1);
    return hash % count;
}
