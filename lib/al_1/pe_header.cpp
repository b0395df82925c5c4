// PE headers: the DOS header points at the "PE\0\0" signature, which the COFF header (its
// Machine field first) and the optional header's magic follow.
#include "al_1/pe_header.h"

#include <cstdint>

namespace {

// Reads the machine number out of an image held in memory and turns such numbers into names.
// pe_machine_from_bytes follows the offset in the DOS header to the new header, checks the length
// left before reading there, and answers -1 at the first test that fails. pe_machine_name accepts
// that -1 like an unlisted number.
constexpr size_t kDosHeaderSize = 64;
constexpr size_t kRelocationOffset = 24;
constexpr size_t kNewHeaderOffset = 60;
constexpr size_t kNewHeaderBytes = 26;  // signature 4, COFF header 20, optional magic 2
constexpr size_t kMagicOffset = 24;

// Low byte first, whatever the host's own byte order or alignment rules: 0x64, 0x86 gives 0x8664,
// which is 34404.
unsigned read16(const unsigned char *p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, because a top byte of 128 or more shifted by 24 does not
// fit in an int.
uint32_t read32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

struct MachineName {
    int machine;
    const char *name;
};

constexpr MachineName kNames[] = {
    {0, "IMAGE_FILE_MACHINE_UNKNOWN"},     {332, "IMAGE_FILE_MACHINE_I386"},
    {354, "IMAGE_FILE_MACHINE_R3000"},     {358, "IMAGE_FILE_MACHINE_R4000"},
    {360, "IMAGE_FILE_MACHINE_R10000"},    {361, "IMAGE_FILE_MACHINE_WCEMIPSV2"},
    {388, "IMAGE_FILE_MACHINE_ALPHA"},     {418, "IMAGE_FILE_MACHINE_SH3"},
    {419, "IMAGE_FILE_MACHINE_SH3DSP"},    {420, "IMAGE_FILE_MACHINE_SH3E"},
    {422, "IMAGE_FILE_MACHINE_SH4"},       {424, "IMAGE_FILE_MACHINE_SH5"},
    {448, "IMAGE_FILE_MACHINE_ARM"},       {450, "IMAGE_FILE_MACHINE_THUMB"},
    {467, "IMAGE_FILE_MACHINE_AM33"},      {496, "IMAGE_FILE_MACHINE_POWERPC"},
    {497, "IMAGE_FILE_MACHINE_POWERPCFP"}, {512, "IMAGE_FILE_MACHINE_IA64"},
    {614, "IMAGE_FILE_MACHINE_MIPS16"},    {644, "IMAGE_FILE_MACHINE_ALPHA64"},
    {870, "IMAGE_FILE_MACHINE_MIPSFPU"},   {1126, "IMAGE_FILE_MACHINE_MIPSFPU16"},
    {1312, "IMAGE_FILE_MACHINE_TRICORE"},  {3311, "IMAGE_FILE_MACHINE_CEF"},
    {3772, "IMAGE_FILE_MACHINE_EBC"},      {34404, "IMAGE_FILE_MACHINE_AMD64"},
    {36929, "IMAGE_FILE_MACHINE_M32R"},    {49390, "IMAGE_FILE_MACHINE_CEE"},
};

}  // namespace

extern "C" int pe_machine_from_bytes(const unsigned char *data, size_t size) {
    if (data == nullptr || size < kDosHeaderSize || data[0] != 'M' || data[1] != 'Z') return -1;
    if (read16(data + kRelocationOffset) < kDosHeaderSize) return -1;
    uint32_t header = read32(data + kNewHeaderOffset);
    // The first test keeps the subtraction from wrapping around. With size 100, offset 74 leaves
    // exactly the 26 bytes needed and 75 is refused.
    if (header > size || size - header < kNewHeaderBytes) return -1;
    const unsigned char *pe = data + header;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return -1;
    unsigned magic = read16(pe + kMagicOffset);
    // 0x10B marks a 32-bit image (PE32) and 0x20B a 64-bit one (PE32+).
    if (magic != 0x10B && magic != 0x20B) return -1;
    // The number is not checked against kNames, so 0 and unlisted values are returned as they are.
    return static_cast<int>(read16(pe + 4));
}

extern "C" const char *pe_machine_name(int machine) {
    for (const MachineName &entry : kNames)
        if (entry.machine == machine) return entry.name;
    return "BAD_IMAGE_FILE_MACHINE";
}
