// Binding ICU at run time: both libraries are loaded by name and the functions resolved
// under the versioned names of the ICU the program was built against; every wrapper binds
// on its first call, and any failure ends the process.
#ifdef _WIN32
#include "al_1/shared_library_win.h"
#else
#include <dlfcn.h>
#endif

#include <string>

#include <cstdlib>

#include "al_1/log.h"
#include "al_1/shared_library.h"
#include "mb/uxs_icu.h"
#include "mb/uxs_icu_functions.h"

// The two normaliser entries are deprecated by newer ICU releases but belong to the bound set.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#define UXS_ICU_STRING(x) #x
#define UXS_ICU_EXPANDED_STRING(x) UXS_ICU_STRING(x)

namespace {

constexpr const char kSource[] = "lib/mb/icu_wrapper";
constexpr const char kKeyword[] = "initialize_icuwrappers";

bool initialized = false;

decltype(&u_init) my_u_init = nullptr;
#define UXS_ICU_POINTER(ret, name, params, args) decltype(&name) my_##name = nullptr;
UXS_ICU_COMMON_FUNCTIONS(UXS_ICU_POINTER)
UXS_ICU_I18N_FUNCTIONS(UXS_ICU_POINTER)
#undef UXS_ICU_POINTER

struct IcuSymbol {
    const char *name;  // versioned, as the library exports it
    void **address;
};

// The argument of UXS_ICU_EXPANDED_STRING is expanded first, so ICU's renaming macros
// turn u_init into its versioned name.
#define UXS_ICU_ENTRY(ret, name, params, args) {UXS_ICU_EXPANDED_STRING(name), reinterpret_cast<void **>(&my_##name)},
const IcuSymbol icu_common_wrappers[] = {{UXS_ICU_EXPANDED_STRING(u_init), reinterpret_cast<void **>(&my_u_init)},
                                         UXS_ICU_COMMON_FUNCTIONS(UXS_ICU_ENTRY){nullptr, nullptr}};
const IcuSymbol icu_i18n_wrappers[] = {UXS_ICU_I18N_FUNCTIONS(UXS_ICU_ENTRY){nullptr, nullptr}};
#undef UXS_ICU_ENTRY

[[noreturn]] void fail(int line, const char *format, const char *argument = nullptr) {
    log_mesg(kSource, line, kKeyword, 0, format, argument);
    std::exit(1);
}

// The installation's library path first; then the system loader, by the unversioned name
// of a development installation and by the versioned soname of a runtime-only one.
void *openLibrary(const char *name) {
    if (void *handle = sli_access(name, nullptr)) return handle;
#ifdef _WIN32
    // Windows names ICU's libraries by their major version: icuuc72.dll.
    std::string versioned = name + std::string(UXS_ICU_EXPANDED_STRING(U_ICU_VERSION_MAJOR_NUM)) + ".dll";
    return dlopen(versioned.c_str(), RTLD_NOW | RTLD_GLOBAL);
#else
    std::string unversioned = std::string("lib") + name + ".so";
    if (void *handle = dlopen(unversioned.c_str(), RTLD_NOW | RTLD_GLOBAL)) return handle;
    std::string versioned = unversioned + "." UXS_ICU_EXPANDED_STRING(U_ICU_VERSION_MAJOR_NUM);
    return dlopen(versioned.c_str(), RTLD_NOW | RTLD_GLOBAL);
#endif
}

int resolve(void *handle, const IcuSymbol *list) {
    int found = 0;
    for (const IcuSymbol *s = list; s->name != nullptr; ++s) {
        *s->address = sli_sym(handle, s->name);
        if (*s->address != nullptr) ++found;
    }
    return found;
}

}  // namespace

extern "C" void initialize_icuwrappers(void) {
    if (initialized) return;
    void *common = openLibrary(UXS_ICU_COMMON_LIBRARY);
    if (common == nullptr) fail(262, "Failed to open shared library %s", UXS_ICU_COMMON_LIBRARY);
    void *i18n = openLibrary(UXS_ICU_I18N_LIBRARY);
    if (i18n == nullptr) fail(264, "Failed to open shared library %s", UXS_ICU_I18N_LIBRARY);
    int found = resolve(common, icu_common_wrappers) + resolve(i18n, icu_i18n_wrappers);
    if (found < UXS_ICU_BOUND_FUNCTIONS) fail(286, "Failed resolve all needed ICU symbols");
    UErrorCode status = U_ZERO_ERROR;
    my_u_init(&status);
    if (U_FAILURE(status)) fail(300, "Failed to initialize ICU");
    initialized = true;
}

bool uxs::icuBound() { return initialized; }

// Driver libraries loaded into zamo.exe reach ICU through the program: there the wrappers are
// exported by name.
#ifdef _WIN32
#define UXS_ICU_EXPORT __declspec(dllexport)
#else
#define UXS_ICU_EXPORT
#endif
#define UXS_ICU_WRAPPER(ret, name, params, args)    \
    extern "C" UXS_ICU_EXPORT ret name params {     \
        if (!initialized) {                         \
            initialize_icuwrappers();               \
            if (my_##name == nullptr) std::exit(1); \
        }                                           \
        return my_##name args;                      \
    }
UXS_ICU_COMMON_FUNCTIONS(UXS_ICU_WRAPPER)
UXS_ICU_I18N_FUNCTIONS(UXS_ICU_WRAPPER)
#undef UXS_ICU_WRAPPER
#undef UXS_ICU_EXPORT
