// The prime table and slot arithmetic shared by Hash and Recycler.
#include "sql/Templates/Instances/HashSlots.h"

const int hash_size_primes[] = {13,       23,       47,        97,        193,       383,       769,
                                1531,     3067,     6143,      12289,     24571,     49157,     98299,
                                196613,   393209,   786433,    1572869,   3145721,   6291449,   12582917,
                                25165813, 50331653, 100663291, 201326611, 402653189, 805306357, 0};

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
