// Finding an object file by its logical name: the first candidate that opens for reading.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/file_names.h"
#include "al_1/stream.h"

// Walks the candidates of a logical name and settles on the first that opens for reading. The
// stream is closed at once and only the path is handed back, so a caller has to open the file
// itself. The other two functions put "F_OBJ:" before an object name and build on this search.
extern "C" int _find_object(const char *logical_name, char *out, int size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    if (logical_name == nullptr) return 0;
    FnameExplodeContext context{};
    char candidate[FNAME_MAX];
    while (_explode_fname("_find_object", logical_name, candidate, 0, &context)) {
        // The prefix goes to sopen only; out receives the bare candidate.
        Stream *stream = sopen(("{nolog}" + std::string(candidate)).c_str(), "r");
        if (stream == nullptr) continue;
        sclose(stream);
        if (out != nullptr && size > 0) {
            size_t length = std::min(strlen(candidate), static_cast<size_t>(size - 1));
            memcpy(out, candidate, length);
            out[length] = '\0';
        }
        return 1;
    }
    return 0;
}

extern "C" int al_full_object_name(const char *object, char *out, int size) {
    std::string name = std::string("F_OBJ:") + (object != nullptr ? object : "");
    return _find_object(name.c_str(), out, size);
}

extern "C" int al_object_avail(const char *object) {
    char out[FNAME_MAX];
    return al_full_object_name(object, out, sizeof out);
}
