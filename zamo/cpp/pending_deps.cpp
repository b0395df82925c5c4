// INTERIM SEAM (see pending_deps.h): stand-ins with the final behaviour of the few
// services not merged yet. The converter functions here only bind libUxsConvert by
// name; all conversion is the library's.
#include "pending_deps.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"

extern "C" const char *kfxerrorstr(int number) {
    static char text[64];
    if (number == 0) return "";
    if (number > 1000) std::snprintf(text, sizeof text, "database error %d", number - 1000);
    else std::snprintf(text, sizeof text, "kfx_errno %d", number);
    return text;
}

extern "C" const char *get_version(int selector) {
    switch (selector) {
        case 0: return ZAMO_PORT_IDENT;
        case 100: return ZAMO_RELEASE_SET;
        default: return "unknown";
    }
}

extern "C" void print_version(short) {
    std::fprintf(stderr, "-------------------------------------------------------\n");
    std::fprintf(stderr, "Product ver.: %s\n", ZAMO_RELEASE_SET);
    std::fprintf(stderr, "Port number : %s\n", ZAMO_PORT_IDENT);
    std::fprintf(stderr, "-------------------------------------------------------\n");
}

extern "C" const char *get_qve(void) { return std::getenv("QVE"); }

extern "C" const char *get_qve_rem(void) {
    const char *host = std::getenv("QVE_REM");
    return host != nullptr && *host != '\0' ? host : nullptr;
}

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
    void *library = ::dlopen("libUxsConvert.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        LOG_MESG("sli_open", 0, "Cannot load shared library libUxsConvert.so: %s", ::dlerror());
    } else {
        sUtf16BytesToUxs = reinterpret_cast<ConvertFunction>(::dlsym(library, "UxsConvertUtf16BytesToUxs"));
        sUxsToUtf16Bytes = reinterpret_cast<ConvertFunction>(::dlsym(library, "UxsConvertUxsToUtf16Bytes"));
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

SQLException::SQLException(const char *sqlState, int code, std::string message)
    : code_(code), message_(std::move(message)) {
    std::snprintf(state_, sizeof state_, "%s", sqlState);
    if (message_.empty()) message_ = kfxerrorstr(code);
}
