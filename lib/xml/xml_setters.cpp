// Changing a node: its name, its text, its attributes and the data of named children.
#include <cstring>

#include "xml/xml_internal.h"

namespace {

// Changes a node in place: its name or text, its attributes, or the data of its named children.
// Names and texts live in the context's string pool and are swapped through replaceText, which
// gets the new text before it releases the old one, so a failure leaves the node as it was.
// Attribute names and values are separate copies, freed here with mal_free. Unfit arguments give
// -1, and xmlRewriteDataElement returns -2 when changing the children fails.
int replaceText(XmlNode *node, const char *text, XmlContext *context) {
    char *pooled = xml_pool_get(context, text, static_cast<long>(std::strlen(text)));
    if (pooled == nullptr) return -1;
    xml_pool_release(context, node->text);
    node->text = pooled;
    return 0;
}

}  // namespace

extern "C" {

int xmlSetName(XmlNode *node, const char *name, XmlContext *context) {
    if (!xml_check(node, "xmlSetName") || name == nullptr || context == nullptr || !xml_has_children(node)) return -1;
    return replaceText(node, name, context);
}

int xmlSetData(XmlNode *node, const char *text, XmlContext *context) {
    if (!xml_check(node, "xmlSetData") || text == nullptr || context == nullptr || !xml_has_data(node)) return -1;
    return replaceText(node, text, context);
}

int xmlSetAttribute(XmlNode *node, const char *name, const char *value, XmlContext *context) {
    if (!xml_check(node, "xmlSetAttribute") || name == nullptr || value == nullptr || context == nullptr ||
        !xml_has_children(node))
        return -1;
    // Copied before the old value is freed, so value may point at the attribute's own current
    // text, and a failed copy changes nothing.
    char *copy = xml_copy_text(context, value);
    if (copy == nullptr) return -1;
    if (XmlAttr *existing = xml_find_attribute(node, name)) {
        mal_free(existing->value);
        existing->value = copy;
        return 0;
    }
    auto *attribute = static_cast<XmlAttr *>(xml_alloc_block(context, sizeof(XmlAttr)));
    char *nameCopy = attribute != nullptr ? xml_copy_text(context, name) : nullptr;
    // Null stands for either failure, as the name is not copied when the block is missing.
    if (nameCopy == nullptr) {
        mal_free(attribute);
        mal_free(copy);
        return -1;
    }
    attribute->name = nameCopy;
    attribute->value = copy;
    // Appending keeps attributes in the order in which they were first set.
    XmlAttr **tail = &node->attributes;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = attribute;
    return 0;
}

int xmlDeleteAttribute(XmlNode *node, const char *name, XmlContext *) {
    if (!xml_check(node, "xmlDeleteAttribute") || name == nullptr || !xml_has_children(node)) return -1;
    for (XmlAttr **link = &node->attributes; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->name, name) != 0) continue;
        XmlAttr *gone = *link;
        *link = gone->next;
        mal_free(gone->name);
        mal_free(gone->value);
        mal_free(gone);
        break;
    }
    // Also reached when no attribute has that name.
    return 0;
}

int xmlRewriteDataElement(XmlNode *node, const char *name, const char *text, XmlContext *context) {
    if (!xml_check(node, "xmlRewriteDataElement") || name == nullptr || text == nullptr || context == nullptr ||
        !xml_has_children(node))
        return -1;
    bool found = false;
    for (XmlNode *child = node->first_child; child != nullptr; child = child->next) {
        if (!xml_is_element(child) || std::strcmp(child->text, name) != 0) continue;
        found = true;
        if (child->first_child == nullptr) return xmlNewData(text, child, context) != nullptr ? 0 : -2;
        XmlNode *data = nullptr;
        for (XmlNode *n = child->first_child; n != nullptr;) {
            XmlNode *next = n->next;
            // The first data child is kept for the new text and the other children are deleted,
            // nested elements included: x, an element b and y end as one data child.
            if (data == nullptr && n->kind == kXmlData)
                data = n;
            else
                xmlDeleteList(n, n, context);
            n = next;
        }
        // Without a data child the former content is all gone by now, so a new one is made.
        if (data != nullptr ? xmlSetData(data, text, context) != 0 : xmlNewData(text, child, context) == nullptr)
            return -2;
    }
    if (!found && xmlNewDataElement(name, text, node, context) == nullptr) return -2;
    return 0;
}

}  // extern "C"
