// Slot counts of the engine's hash tables: primes of at least twice the expected size.
#pragma once

// The primes in ascending order, ended by 0 (the database client's table).
extern "C" const int hash_size_primes[];

// The smallest prime not less than twice the request; the largest one beyond the table.
int numHashSlots(int request);

// Slot of a hash: masked for a power-of-two slot count, else the unsigned remainder.
unsigned hashSlotOf(unsigned hash, int slotCount);
