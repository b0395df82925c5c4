// Secrets leave memory through explicit_bzero, which no optimisation drops.
#include "al_1/secret_wipe.h"

#include <cstring>
#ifdef _WIN32
#include <windows.h>
#endif

void wipe_secret(void *p, std::size_t size) {
#ifdef _WIN32
    if (p != nullptr) SecureZeroMemory(p, size);
#else
    if (p != nullptr) explicit_bzero(p, size);
#endif
}

void wipe_secret_text(const char *text) {
    if (text != nullptr) wipe_secret(const_cast<char *>(text), std::strlen(text));
}

// The characters are overwritten before clear, which only sets the length to zero; in the other
// order size() would be 0 and nothing would be wiped.
void wipe_secret(std::string &text) {
    wipe_secret(text.data(), text.size());
    text.clear();
}
