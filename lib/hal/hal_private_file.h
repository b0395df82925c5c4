// What both builds of HAL_openPrivateFile check of its flags.
#pragma once

#include "hal/hal.h"

// The one open kind the flags name (HAL_PRIVATE_NEW, _APPEND or _TRUNCATE), or 0 when they
// name none, several, or NARROW with NEW.
inline int hal_private_kind(int flags) {
    const int kind = flags & (HAL_PRIVATE_NEW | HAL_PRIVATE_APPEND | HAL_PRIVATE_TRUNCATE);
    const bool one = kind != 0 && (kind & (kind - 1)) == 0;
    const bool known = (flags & ~(kind | HAL_PRIVATE_NARROW)) == 0;
    return one && known && !(kind == HAL_PRIVATE_NEW && (flags & HAL_PRIVATE_NARROW)) ? kind : 0;
}
