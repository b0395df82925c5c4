// Reading a node: kind, relatives, counts, name and attributes.
#include <cstring>

#include "xml/xml_internal.h"

// Answers questions about one node, after checking its handle. Getters of pointers return null for
// a bad handle, counts return 0, and copying getters return -1. Those that copy names or attribute
// values pass through this helper, which follows strncpy: short text is padded with NULs, but text
// of size bytes or more leaves no NUL, as "abc" does with size 3. It returns 0 in that case too.
int xml_copy_bounded(const char *text, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::strncpy(buffer, text, static_cast<std::size_t>(size));
    return 0;
}

namespace {

// Positions count from 1. With two attributes, position 3 steps past the end and gives null; a
// position below 1 takes no step and gives the first.
XmlAttr *attributeAt(XmlNode *node, int position) {
    XmlAttr *attribute = node->attributes;
    for (int i = 1; attribute != nullptr && i < position; ++i) attribute = attribute->next;
    return attribute;
}

// The node itself is not counted.
int countSiblings(XmlNode *node, bool after) {
    int count = 0;
    for (XmlNode *n = after ? node->next : node->previous; n != nullptr; n = after ? n->next : n->previous) ++count;
    return count;
}

}  // namespace

extern "C" {

int xmlGetType(XmlNode *node) {
    if (!xml_check(node, "xmlGetType")) return -1;
    switch (node->kind) {
        case kXmlData:
            return XML_TYPE_DATA;
        case kXmlElement:
            return XML_TYPE_ELEMENT;
        case kXmlDtd:
            return XML_TYPE_DTD;
        case kXmlPi:
            return XML_TYPE_PI;
        // An unknown kind gives the same -1 as a bad handle.
        default:
            return -1;
    }
}

// Null means either a node at the top of its tree or a bad handle; the result alone does not tell
// them apart.
XmlNode *xmlGetParent(XmlNode *node) { return xml_check(node, "xmlGetParent") ? node->parent : nullptr; }
XmlNode *xmlGetFChild(XmlNode *node) {
    // Only elements and DTDs have a child list to read; for data and processing instructions the
    // answer is null.
    return xml_check(node, "xmlGetFChild") && xml_has_children(node) ? node->first_child : nullptr;
}
XmlNode *xmlGetLChild(XmlNode *node) {
    return xml_check(node, "xmlGetLChild") && xml_has_children(node) ? node->last_child : nullptr;
}
XmlNode *xmlGetRSib(XmlNode *node) { return xml_check(node, "xmlGetRSib") ? node->next : nullptr; }
XmlNode *xmlGetLSib(XmlNode *node) { return xml_check(node, "xmlGetLSib") ? node->previous : nullptr; }

int xmlGetNumAttributes(XmlNode *node) {
    if (!xml_check(node, "xmlGetNumAttributes")) return 0;
    int count = 0;
    for (XmlAttr *a = node->attributes; a != nullptr; a = a->next) ++count;
    return count;
}

int xmlGetNumChilds(XmlNode *node) {
    if (!xml_check(node, "xmlGetNumChilds") || !xml_has_children(node)) return 0;
    int count = 0;
    for (XmlNode *n = node->first_child; n != nullptr; n = n->next) ++count;
    return count;
}

int xmlGetNumSib(XmlNode *node) {
    if (!xml_check(node, "xmlGetNumSib")) return 0;
    // For the middle one of three siblings this is 1 + 1 = 2.
    return countSiblings(node, true) + countSiblings(node, false);
}
int xmlGetNumRSib(XmlNode *node) { return xml_check(node, "xmlGetRNumSib") ? countSiblings(node, true) : 0; }
int xmlGetNumLSib(XmlNode *node) { return xml_check(node, "xmlGetNumLSib") ? countSiblings(node, false) : 0; }

// Returns the node's own text, not a copy. The caller must not free it or keep it past the
// deletion of the node.
const char *xmlGetNameValue(XmlNode *node) {
    return xml_check(node, "xmlGetNameValue") && xml_has_children(node) ? node->text : nullptr;
}

int xmlGetName(XmlNode *node, char *buffer, int size) {
    // The text of a data node or processing instruction is not a name, so those kinds give -1;
    // xmlGetData reads them.
    if (!xml_check(node, "xmlGetName") || !xml_has_children(node)) return -1;
    return xml_copy_bounded(node->text, buffer, size);
}

const char *xmlGetAttributeValue(XmlNode *node, const char *name) {
    if (!xml_check(node, "xmlGetAttributeValue") || name == nullptr || !xml_has_children(node)) return nullptr;
    XmlAttr *attribute = xml_find_attribute(node, name);
    // This is the stored value itself, so it lives no longer than the attribute does. Null covers
    // a missing attribute as well as a bad handle.
    return attribute != nullptr ? attribute->value : nullptr;
}

int xmlGetAttribute(XmlNode *node, const char *name, char *buffer, int size) {
    if (!xml_check(node, "xmlGetAttribute") || name == nullptr || !xml_has_children(node)) return -1;
    XmlAttr *attribute = xml_find_attribute(node, name);
    // Nothing is written to the buffer when the attribute is missing, so the caller must look at
    // the result before reading it.
    if (attribute == nullptr) return -1;
    return xml_copy_bounded(attribute->value, buffer, size);
}

const char *xmlGetAttributeNameValue(XmlNode *node, int position) {
    if (!xml_check(node, "xmlGetAttributeNameValue") || !xml_has_children(node)) return nullptr;
    // Walks from the head on each call, so stepping through all attributes by position costs
    // quadratic time.
    XmlAttr *attribute = attributeAt(node, position);
    return attribute != nullptr ? attribute->name : nullptr;
}

int xmlGetAttributeName(XmlNode *node, int position, char *buffer, int size) {
    if (!xml_check(node, "xmlGetAttributeName") || !xml_has_children(node)) return -1;
    XmlAttr *attribute = attributeAt(node, position);
    if (attribute == nullptr) return -1;
    return xml_copy_bounded(attribute->name, buffer, size);
}

}  // extern "C"
