// Event ids: a three-letter category and a four-digit number in one 32-bit value.
#include <cstdio>

#include "al_1/al_event.h"

// Packs three letters as five-bit values above four decimal digits, and unpacks them: "ABC" and 7
// give 1091 * 10000 + 7 = 10910007, which prints as "ABC0007".
extern "C" const char *ev_id_text(unsigned long id, char *buffer) {
    unsigned long category = id / 10000;
    std::snprintf(buffer, 16, "%c%c%c%04d", static_cast<char>(64 + ((category >> 10) & 31)),
                  static_cast<char>(64 + ((category >> 5) & 31)), static_cast<char>(64 + (category & 31)),
                  static_cast<int>(id % 10000));
    return buffer;
}

// number has to lie in 0..9999, or it spills into the category.
extern "C" unsigned long ev_make_id(const char *category, int number) {
    unsigned long code = 0;
    for (int i = 0; i < 3; ++i) code = code * 32 + ((static_cast<unsigned char>(category[i]) - 64) & 31);
    return code * 10000 + static_cast<unsigned long>(number);
}
