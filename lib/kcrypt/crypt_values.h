// The values the cipher runs with: the built-in ones, or those of the key file that the
// environment names (read once, before anything else needs them).
#pragma once

#include <cstdint>

struct CryptValues {
    char keys[4][65];  // login, storage, client, administration storage
    uint32_t lcg_multiplier;
    uint32_t lcg_addend;
    uint32_t start_words[32];
    uint32_t mask_rows[16][4];
};

enum CryptKeyIndex { CRYPT_KEY_LOGIN, CRYPT_KEY_STORAGE, CRYPT_KEY_CLIENT, CRYPT_KEY_ADMIN };

// The values in force, or null when a key file is named but refused (not a regular file,
// not owned by the user or root, writable by group or others, malformed or incomplete).
const CryptValues *crypt_values();
// Parses a key file's text into values; false when a line is malformed or an entry is
// missing or named twice.
bool crypt_values_parse(const char *text, CryptValues *values);
// Forgets the values so that the next use reads the environment again (tests).
void crypt_values_reset();
