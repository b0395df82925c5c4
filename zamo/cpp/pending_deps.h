// INTERIM SEAM: the converter binding of the runtime (first-call stubs that load
// libUxsConvert by name) until its branch lands. The declarations are the final ones;
// when the binding is merged, delete this file and pending_deps.cpp.
#pragma once

#include "mb/utft/UxsConvert.h"

extern "C" {
// Converter binding status: 0 not loaded, 1 load attempted and failed, 2 bound.
int UxsConvertGetStatus(void);
}
