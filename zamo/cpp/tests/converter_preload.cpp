// Loads the converter library built beside the tests before any test converts text.
#include "converter_preload.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

void preloadConverterLibrary() {
    static void *library = ::dlopen(UXSCONVERT_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
}
