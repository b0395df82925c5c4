// Tables for grouped-query tests over the sample domains plus a date domain: measurements
// (a date, a BLOB and an array column) and texts (a multi-language column).
#pragma once

#include <string>

#include "qpd/tests/dd_sample_dumps.h"

namespace dd_test {

inline std::string px_domains_with_day() { return px_domains() + "D\n" + a("N", "pxday") + a("T", "t"); }

inline std::string pxmea200() {
    return column("pxmea200.meano", "pxnum") + column("pxmea200.day", "pxday") + column("pxmea200.pic", "pxblob") +
           column("pxmea200.vals", "pxnum", a("DEP", "3")) + "I\n" + a("I", "1") + a("A", "1") +
           a("K  F", slots({"pxmea200.meano"}));
}

// Texts with a multi-language title (needs data languages).
inline std::string pxtxt300() {
    return column("pxtxt300.tno", "pxnum") + column("pxtxt300.title", "pxname", a("M", "1")) + "I\n" + a("I", "1") +
           a("A", "1") + a("K  F", slots({"pxtxt300.tno"}));
}

}  // namespace dd_test
