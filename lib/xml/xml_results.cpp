// Building and reading the result lists of the searches.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "xml/xml_internal.h"
#include "xml/xml_results.h"

// Callers get a list with its TYPE set or null; a list whose attribute cannot be set is deleted.
XmlNode *xml_result_list(const char *type, XmlNode *parent, XmlContext *context) {
    XmlNode *list = xmlNewElement("Enumeration", parent, context);
    if (list == nullptr) return nullptr;
    if (xmlSetAttribute(list, "TYPE", type, context) != 0) {
        xmlDeleteList(list, list, context);
        return nullptr;
    }
    return list;
}

// Stores the node's address as decimal text in an element named e0, e1 and so on; xmlResultNode
// turns it back into a pointer. The entry refers to the node and does not copy it.
bool xml_result_add(XmlNode *list, int index, XmlNode *node, XmlContext *context) {
    char name[24], reference[32];
    std::snprintf(name, sizeof name, "e%d", index);
    std::snprintf(reference, sizeof reference, "%" PRIuPTR, reinterpret_cast<std::uintptr_t>(node));
    return xmlNewDataElement(name, reference, list, context) != nullptr;
}

// Accepts only an element whose first child is data holding a complete decimal number. The address
// is returned only if xmlValidNode accepts it.
extern "C" XmlNode *xmlResultNode(XmlNode *entry) {
    if (!xml_check(entry, "xmlResultNode") || !xml_is_element(entry)) return nullptr;
    XmlNode *data = entry->first_child;
    if (data == nullptr || data->kind != kXmlData || data->text[0] == '\0') return nullptr;
    char *end = nullptr;
    unsigned long long value = std::strtoull(data->text, &end, 10);
    if (*end != '\0') return nullptr;
    auto *node = reinterpret_cast<XmlNode *>(static_cast<std::uintptr_t>(value));
    return xmlValidNode(node) ? node : nullptr;
}
