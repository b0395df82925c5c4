// Fuzz target of the request reader: random bytes as the command input of one
// application object. The loop must end (no crash, no hang) with a defined result.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Application.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The program loads the converter by name; load the built one first so that name finds it.
    if (::dlopen(UXSCONVERT_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", UXSCONVERT_LIBRARY_PATH, ::dlerror());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::FILE *input = std::tmpfile();
    std::FILE *output = std::fopen("/dev/null", "wb");
    if (input == nullptr || output == nullptr) std::abort();
    std::fwrite(data, 1, size, input);
    std::rewind(input);
    {
        Application app("zamo");
        app.SetInput(input);
        app.Output().SetOutputFile(output);
        app.ProcessCommands();
    }  // the application closes both files
    return 0;
}
