// Making nodes, and the links between a node, its parent and its siblings.
#include <cstring>

#include "xml/xml_internal.h"

// Overwrites the node's own links without reading them, so the node must not be in another sibling
// list. The old last child has to be read before last_child is replaced.
void xml_append_child(XmlNode *parent, XmlNode *node) {
    node->parent = parent;
    node->next = nullptr;
    node->previous = parent->last_child;
    if (parent->last_child != nullptr)
        parent->last_child->next = node;
    else
        parent->first_child = node;
    parent->last_child = node;
}

// The comparison is exact, including case, and the first attribute of that name wins.
XmlAttr *xml_find_attribute(XmlNode *node, const char *name) {
    for (XmlAttr *attribute = node->attributes; attribute != nullptr; attribute = attribute->next)
        if (std::strcmp(attribute->name, name) == 0) return attribute;
    return nullptr;
}

// The next link is read before its attribute is freed. Clearing the head afterwards leaves the
// node without attributes, so a second call does nothing.
void xml_free_attributes(XmlNode *node) {
    for (XmlAttr *attribute = node->attributes; attribute != nullptr;) {
        XmlAttr *next = attribute->next;
        mal_free(attribute->name);
        mal_free(attribute->value);
        mal_free(attribute);
        attribute = next;
    }
    node->attributes = nullptr;
}

// Replaces a null end by the outermost sibling on that side. Among a, b, c, a null first with last
// b gives a to b, and first b with a null last gives b to c. Two nulls name no run and return
// false. When both are given they are left as they are; that last follows first is up to the
// caller.
bool xml_resolve_list(XmlNode *&first, XmlNode *&last) {
    if (first == nullptr && last == nullptr) return false;
    if (first == nullptr) {
        first = last;
        while (first->previous != nullptr) first = first->previous;
    }
    if (last == nullptr) {
        last = first;
        while (last->next != nullptr) last = last->next;
    }
    return true;
}

namespace {

// The checks shared by all the makers below. A null parent is allowed, but a given one must be of
// a kind that can hold children. The action names the operation for the parent check and the
// allocation.
XmlNode *makeNode(std::uint16_t kind, const char *text, long length, XmlNode *parent, XmlContext *context,
                  const char *action) {
    if (text == nullptr || context == nullptr || !xml_check_optional(parent, action)) return nullptr;
    if (parent != nullptr && !xml_has_children(parent)) return nullptr;
    return xml_alloc_node(context, kind, text, length, parent, action);
}

// Runs before makeNode can refuse a null text, so it must not pass null to strlen.
long lengthOf(const char *text) { return text != nullptr ? static_cast<long>(std::strlen(text)) : 0; }

}  // namespace

extern "C" {

// Translates the public XML_TYPE values into the internal node kinds; a value outside these four
// gives null.
XmlNode *xmlNewNode(const char *text, XmlNode *parent, XmlContext *context, int kind) {
    switch (kind) {
        case XML_TYPE_DATA:
            return makeNode(kXmlData, text, lengthOf(text), parent, context, "NewData");
        case XML_TYPE_ELEMENT:
            return makeNode(kXmlElement, text, lengthOf(text), parent, context, "NewElement");
        case XML_TYPE_DTD:
            return makeNode(kXmlDtd, text, lengthOf(text), parent, context, "NewDTD");
        case XML_TYPE_PI:
            return makeNode(kXmlPi, text, lengthOf(text), parent, context, "NewPI");
        default:
            return nullptr;
    }
}

XmlNode *xmlNewElement(const char *name, XmlNode *parent, XmlContext *context) {
    return makeNode(kXmlElement, name, lengthOf(name), parent, context, "NewElement");
}

XmlNode *xmlNewData(const char *text, XmlNode *parent, XmlContext *context) {
    return makeNode(kXmlData, text, lengthOf(text), parent, context, "NewData");
}

XmlNode *xmlNewDataNBytes(const char *bytes, int count, XmlNode *parent, XmlContext *context) {
    // A negative count is refused here because makeNode does not look at the length.
    if (count < 0) return nullptr;
    return makeNode(kXmlData, bytes, count, parent, context, "NewDataNBytes");
}

// Makes the element first and the data below it. A null bytes pointer or a negative count shows up
// only in the second step, so the element is deleted again and the caller gets both nodes or
// neither.
XmlNode *xmlNewDataElementNBytes(const char *name, const char *bytes, int count, XmlNode *parent, XmlContext *context) {
    XmlNode *element = xmlNewElement(name, parent, context);
    if (element == nullptr) return nullptr;
    if (xmlNewDataNBytes(bytes, count, element, context) == nullptr) {
        xmlDeleteList(element, element, context);
        return nullptr;
    }
    return element;
}

XmlNode *xmlNewDataElement(const char *name, const char *text, XmlNode *parent, XmlContext *context) {
    // Checked before strlen, and before an element is made.
    if (text == nullptr) return nullptr;
    return xmlNewDataElementNBytes(name, text, static_cast<int>(std::strlen(text)), parent, context);
}

}  // extern "C"
