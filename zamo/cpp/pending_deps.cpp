// INTERIM SEAM (see pending_deps.h): binds libUxsConvert by name at the first
// conversion; all conversion is the library's.
#include "pending_deps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"
#include "al_1/shared_library.h"

namespace {

using ConvertFunction = int (*)(const unsigned char *, unsigned char *, UxsConversionSettings *);
int sStatus = 0;
ConvertFunction sUtf16BytesToUxs = nullptr;
ConvertFunction sUxsToUtf16Bytes = nullptr;

void bindConverter() {
    if (sStatus == 2) return;
    static bool fatalReached = false;
    if (fatalReached) std::_Exit(1);
    sStatus = 1;
    // By its logical name along the installation's library path; sli_open and sli_sym log
    // what they cannot find.
    void *library = sli_open("UxsConvert", nullptr);
    if (library != nullptr) {
        sUtf16BytesToUxs = reinterpret_cast<ConvertFunction>(sli_sym(library, "UxsConvertUtf16BytesToUxs"));
        sUxsToUtf16Bytes = reinterpret_cast<ConvertFunction>(sli_sym(library, "UxsConvertUxsToUtf16Bytes"));
        if (sUtf16BytesToUxs != nullptr && sUxsToUtf16Bytes != nullptr) {
            sStatus = 2;
            return;
        }
    }
    fatalReached = true;
    log_mesg("lib/mb/UxsConvert", 1120, "UxsConvert", 0, "Fatal error: UxsConvertInitialize failed.");
    std::exit(1);
}

}  // namespace

extern "C" int UxsConvertGetStatus(void) { return sStatus; }

extern "C" int UxsConvertUtf16BytesToUxs(const unsigned char *input, unsigned char *output,
                                         UxsConversionSettings *settings) {
    bindConverter();
    return sUtf16BytesToUxs(input, output, settings);
}

extern "C" int UxsConvertUxsToUtf16Bytes(const unsigned char *input, unsigned char *output,
                                         UxsConversionSettings *settings) {
    bindConverter();
    return sUxsToUtf16Bytes(input, output, settings);
}
