// Fuzz target of the request reader: random bytes as the command input of one
// application object. The loop must end (no crash, no hang) with a defined result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Application.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The program looks the converter up by name along the library path: put the built one there.
    std::string path = UXSCONVERT_LIBRARY_PATH;
    ::setenv("LD_LIBRARY_PATH", path.substr(0, path.rfind('/')).c_str(), 1);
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
