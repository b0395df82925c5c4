// The program's own zone and the UTC zone as loaded states, for the converters of lib/tz.
#pragma once

#include "tz/zone_state.h"

namespace tz {

// The user's zone setting; empty when the user has none.
const char *userTimezone();
// The own zone, brought up to date with its name first.
const ZoneState &ownZone();
// The UTC zone, loaded on first use.
const ZoneState &utcZone();
// Converts t with a zone and publishes the abbreviation used; null when out of range.
struct tm *convertWith(const ZoneState &state, int64_t t, struct tm &out, bool publish);

}  // namespace tz
