// Loading libUxsConvert by its logical name and resolving the function-pointer table in
// one go; a failure is fatal once per process.
#include "mb/uxs_convert_binding.h"

#include <unistd.h>

#include <cstdlib>

#include "al_1/log.h"
#include "al_1/shared_library.h"
#include "mb/uxs.h"

namespace {

constexpr const char *cLogicalName = "UxsConvert";

void *sSharedLibrary = nullptr;
int sUxsConvertStatus = UXS_CONVERT_NOT_LOADED;
bool sFatalPathTaken = false;

void LoadSharedLibrary() {
    if (sSharedLibrary != nullptr) return;
    sUxsConvertStatus = UXS_CONVERT_LOAD_ATTEMPTED;
    sSharedLibrary = sli_open(cLogicalName, nullptr);
}

void UnloadSharedLibrary() {
    sli_close(sSharedLibrary);
    sSharedLibrary = nullptr;
    sUxsConvertStatus = UXS_CONVERT_NOT_LOADED;
}

// Every name is looked up, so that each missing one is logged; a missing one keeps its stub.
bool ResolveSymbols() {
    bool all = true;
    for (const uxs::BoundEntry *entry = uxs::boundEntries(); entry->name != nullptr; ++entry) {
        void *address = sli_sym(sSharedLibrary, entry->name);
        if (address != nullptr)
            entry->assign(address);
        else
            all = false;
    }
    return all;
}

[[noreturn]] void FailFatally() {
    // An exit handler that converts text comes back here while the process is ending.
    if (sFatalPathTaken) _exit(1);
    sFatalPathTaken = true;
    log_mesg("lib/mb/UxsConvert", 1120, cLogicalName, 0, "Fatal error: UxsConvertInitialize failed.");
    std::exit(1);
}

}  // namespace

extern "C" void UxsConvertInitialize(int fatal) {
    if (sUxsConvertStatus == UXS_CONVERT_BOUND) return;
    LoadSharedLibrary();
    if (sSharedLibrary != nullptr && ResolveSymbols()) {
        sUxsConvertStatus = UXS_CONVERT_BOUND;
        // Until the locale layer installs its handlers, UXS output follows the installation's
        // mode once it is known, and the classic form before that.
        UxsSetUtftModeHandler(DefaultUtftModeHandler);
    }
    if (sUxsConvertStatus != UXS_CONVERT_BOUND && fatal) FailFatally();
}

extern "C" int UxsConvertGetStatus(void) { return sUxsConvertStatus; }

extern "C" void UxsConvertUninitialize(void) { UnloadSharedLibrary(); }
