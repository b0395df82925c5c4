// A table with a column of every kind a UNION, an ORDER BY or a SET clause treats apart:
// numbers, texts, a multi-language text, dates and time stamps, a BLOB, an array, a
// combined column of one member and a stored row time stamp.
#pragma once

#include <string>

#include "qpd/tests/dd_sample_dumps.h"

namespace dd_test {

inline std::string px_domains_with_date() { return px_domains() + "D\n" + a("N", "pxdate") + a("T", "t"); }

inline std::string pxuni100() {
    return column("pxuni100.id", "pxnum") + column("pxuni100.price", "pxamount") +
           column("pxuni100.label", "pxcode") + column("pxuni100.title", "pxname", a("M", "1")) +
           column("pxuni100.born", "pxdate") + column("pxuni100.stamp", "pxutc") + column("pxuni100.doc", "pxblob") +
           column("pxuni100.tags", "pxcode", a("DEP", "3")) + "F\n" + a("N", "pxuni100.solo") +
           a("C", slots({"pxuni100.label"})) + column("pxuni100.rcd_utc", "pxutc") + "I\n" + a("I", "1") +
           a("A", "1") + a("K  F", slots({"pxuni100.id"}));
}

}  // namespace dd_test
