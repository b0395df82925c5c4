// The cipher's built-in values: the four keys (as stored pieces) and the legacy scrambler's
// generator constants. Every program that shares enciphered texts includes this one file.
#pragma once

#include <cstdint>

namespace kcrypt_values {

// A key is four pieces joined; piece k (0-based) is read from its k-th character on, so the
// first k characters of each piece are filler.
struct KeyPieces {
    const char *piece[4];
};

constexpr KeyPieces kLoginKey = {
    {"12A0295C34A0C30C", "gDA9271AEABEF9626", "q7C5F51C8FABE7061F", "zk2188BE7FB7DEC29DF"}};
constexpr KeyPieces kStorageKey = {
    {"6F5D97084B5A7088", "x2087735C203A014E", "m0079531DA92F15473", "rt99FA427B803E27B3E"}};
constexpr KeyPieces kClientKey = {
    {"C0E62B402D02E539", "h93EDDEAC109950E3", "pw9F73A35B8A1CCAA3", "bnsF2A3FB1A4EB2772B"}};
constexpr KeyPieces kAdmStorageKey = {
    {"0891968916129B21", "k08F7BB4D4C215CCE", "deCB5D2E7560F10393", "uvw03DAC7DED8431546"}};

// Congruential step x := x * kLcgMultiplier + kLcgAddend (mod 2^32).
constexpr uint32_t kLcgMultiplier = 1664525u;
constexpr uint32_t kLcgAddend = 1013904223u;

constexpr uint32_t kStartWords[32] = {
    0xB8603647, 0x127A71DE, 0xF49163CA, 0xBE53CF59, 0x62F6482A, 0xA125BBD5, 0x683FA842, 0xFB15C83F,
    0x533DB296, 0xA70E7842, 0x732556FC, 0x2ADA78CE, 0x63AE7E1A, 0x3BCE117A, 0x8B387FB4, 0x051578FD,
    0xF7A51A10, 0x204B403C, 0xC3D9AA41, 0x9DA5166C, 0x2C62D1B8, 0xB80AE259, 0xF68F8994, 0x081F6EC7,
    0x496AB5A6, 0xD61C2CA3, 0x3DC1C215, 0xD9EB621F, 0x2157BB33, 0xE28C3842, 0x4EC256F6, 0x6FF8A5F4,
};

// Byte-selection masks, four per row; each row picks every byte once.
constexpr uint32_t kMaskRows[16][4] = {
    {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, {0x00FF0000, 0xFF000000, 0x000000FF, 0x0000FF00},
    {0x0000FF00, 0x000000FF, 0xFF000000, 0x00FF0000}, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {0xFF000000, 0x0000FF00, 0x00FF0000, 0x000000FF}, {0x00FF0000, 0x000000FF, 0xFF000000, 0x0000FF00},
    {0x0000FF00, 0xFF000000, 0x000000FF, 0x00FF0000}, {0x000000FF, 0x00FF0000, 0x0000FF00, 0xFF000000},
    {0xFF000000, 0x000000FF, 0x0000FF00, 0x00FF0000}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, {0x000000FF, 0xFF000000, 0x00FF0000, 0x0000FF00},
    {0xFF000000, 0x00FF0000, 0x000000FF, 0x0000FF00}, {0x00FF0000, 0xFF000000, 0x0000FF00, 0x000000FF},
    {0x0000FF00, 0x000000FF, 0x00FF0000, 0xFF000000}, {0x000000FF, 0x0000FF00, 0xFF000000, 0x00FF0000},
};

// The environment variable that names a key file replacing these values.
constexpr const char *kKeyFileVariable = "KELO_CRYPT_KEYFILE";

}  // namespace kcrypt_values
