// make_string into a std::string sized for it.
#include "al_1/escape_text.h"

#include <cstring>

#include "al_1/strescape.h"

std::string escaped_bytes(const char *text) {
    std::string out(strlen(text) + 1, '\0');
    int written = make_string(text, out.data());
    out.resize(static_cast<size_t>(written > 0 ? written : 0));
    return out;
}
