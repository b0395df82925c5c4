// The program's side of every bound converter function: a forwarder of the library's name
// that jumps through a pointer, and a first-call stub that binds the library and goes on.
// The forwarders stay out of the dynamic symbol table, so that the library's own calls of
// its exports never reach them.
#pragma GCC visibility push(hidden)
#include "mb/utft/UxsConvert.h"
#pragma GCC visibility pop

#include "mb/uxs_convert_binding.h"
#include "mb/uxs_convert_entries.h"

namespace {

#define UXS_DECLARE_POINTER(ret, name, params, args) \
    ret init_##name params;                          \
    ret(*s##name) params = init_##name;
UXS_CONVERT_ENTRIES(UXS_DECLARE_POINTER)
#undef UXS_DECLARE_POINTER

#define UXS_DEFINE_STUB(ret, name, params, args) \
    ret init_##name params {                     \
        UxsConvertInitialize(1);                 \
        return s##name args;                     \
    }
UXS_CONVERT_ENTRIES(UXS_DEFINE_STUB)
#undef UXS_DEFINE_STUB

#define UXS_TABLE_ENTRY(ret, name, params, args) \
    {#name, [](void *address) { s##name = reinterpret_cast<decltype(s##name)>(address); }},
const uxs::BoundEntry sFunctionPointerTable[] = {UXS_CONVERT_ENTRIES(UXS_TABLE_ENTRY){nullptr, nullptr}};
#undef UXS_TABLE_ENTRY

}  // namespace

#define UXS_DEFINE_FORWARDER(ret, name, params, args) \
    extern "C" ret name params { return s##name args; }
UXS_CONVERT_ENTRIES(UXS_DEFINE_FORWARDER)
#undef UXS_DEFINE_FORWARDER

const uxs::BoundEntry *uxs::boundEntries() { return sFunctionPointerTable; }
