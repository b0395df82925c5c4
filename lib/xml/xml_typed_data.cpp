// Typed data: the codes of the "dt" and "ct" attributes.
#include <cstring>

#include "xml/xml_internal.h"

namespace {

// Maps the text of a node's dt or ct attribute to a number by exact, case-sensitive comparison.
// xmlGetDt also copies the attribute's text or a message into the caller's buffer.
const struct {
    const char *value;
    int code;
} kDataTypes[] = {
    {"string", 1},   {"i1", 2},          {"ui1", 3},          {"i2", 4},    {"ui2", 5},   {"i4", 6},
    {"int", 6},      {"ui4", 7},         {"i8", 8},           {"ui8", 9},   {"r4", 10},   {"r8", 11},
    {"boolean", 12}, {"dateTime", 13},   {"dateTime.tz", 14}, {"date", 15}, {"time", 16}, {"time.tz", 17},
    {"fixed", 18},   {"bin.base64", 19}, {"xml.node", 20},
};

}  // namespace

extern "C" {

int xmlGetDt(XmlNode *node, char *buffer, int size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    if (!xml_check(node, "xmlGetDt") || !xml_has_children(node)) {
        xml_copy_bounded("Invalid XML node", buffer, size);
        return 0;
    }
    XmlAttr *dt = xml_find_attribute(node, "dt");
    if (dt == nullptr) {
        xml_copy_bounded("XML attribute 'dt=' not specified", buffer, size);
        // The same code as for string; only the buffer tells the two cases apart.
        return 1;
    }
    xml_copy_bounded(dt->value, buffer, size);
    for (const auto &type : kDataTypes)
        if (std::strcmp(dt->value, type.value) == 0) return type.code;
    // An unknown type gives 0 like an invalid node, but the buffer then holds the attribute's
    // value.
    return 0;
}

int xmlGetCt(XmlNode *node) {
    if (!xml_check(node, "xmlGetCt") || !xml_has_children(node)) return 0;
    XmlAttr *ct = xml_find_attribute(node, "ct");
    if (ct == nullptr) return 0;
    if (std::strcmp(ct->value, "array") == 0) return 1;
    if (std::strcmp(ct->value, "elements") == 0) return 2;
    // Unknown values, a missing attribute and an invalid node all give 0.
    return 0;
}

}  // extern "C"
