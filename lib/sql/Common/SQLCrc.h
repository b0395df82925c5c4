// CRC-32 (IEEE 802.3, reflected) used by SQLString::Hash and every hash table of the engine.
#pragma once

// Continues a CRC from seed over count bytes; a count of 0 returns the seed.
unsigned calc_crc(unsigned seed, const unsigned char *bytes, int count);
