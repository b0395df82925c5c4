// Binding of the converter library libUxsConvert: loaded by its logical name at the first
// conversion or at start-up, whichever comes first, with all its entry points at once.
#pragma once

// Binding states of UxsConvertGetStatus.
enum UxsConvertStatus { UXS_CONVERT_NOT_LOADED = 0, UXS_CONVERT_LOAD_ATTEMPTED = 1, UXS_CONVERT_BOUND = 2 };

// Number of library functions the program binds.
constexpr int UXS_CONVERT_BOUND_ENTRIES = 69;

extern "C" {

// Loads and resolves the library unless it is bound; with fatal set a failure logs
// "Fatal error: UxsConvertInitialize failed." and ends the process with status 1.
void UxsConvertInitialize(int fatal);
int UxsConvertGetStatus(void);
// Closes the library; the entries may not be called again before UxsConvertInitialize.
void UxsConvertUninitialize(void);

}  // extern "C"

namespace uxs {

// One entry of the function-pointer table: the exported name and the store of its pointer.
struct BoundEntry {
    const char *name;
    void (*assign)(void *address);
};

// The table in binding order, ended by an entry with a null name.
const BoundEntry *boundEntries();

}  // namespace uxs
