// Points the runtime at the converter library of the build before any test runs.
#include <cstdlib>
#include <string>

namespace {

const bool library_path_set = [] {
    const char *current = std::getenv("LD_LIBRARY_PATH");
    std::string path = UXSCONVERT_LIBRARY_DIR;
    if (current != nullptr && *current != '\0') path += std::string(":") + current;
    return setenv("LD_LIBRARY_PATH", path.c_str(), 1) == 0;
}();

}  // namespace
