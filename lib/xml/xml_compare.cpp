// Comparing two lists of nodes: kinds, names, attributes, texts and children to a depth.
#include <cstring>

#include "xml/xml_internal.h"

namespace {

// Compares two sibling runs in step and reports 0 for equal, 1 for different and -1 for handles or
// lists that fail the checks. sameList walks both runs, sameNode judges one pair, and sameChildren
// calls sameList again one level down until the depth is used up. A depth of zero or less is
// replaced by this constant.
constexpr int kUnlimited = 99999;

// Attributes are compared in list order, so the same pairs stored in another order count as
// different.
bool sameAttributes(const XmlNode *a, const XmlNode *b) {
    const XmlAttr *x = a->attributes, *y = b->attributes;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
        if (std::strcmp(x->name, y->name) != 0 || std::strcmp(x->value, y->value) != 0) return false;
    return x == nullptr && y == nullptr;
}

bool sameNode(const XmlNode *a, const XmlNode *b, int flags) {
    if (a->kind != b->kind) return false;
    // XML_CMP_NO_TEXT does not reach this branch: names of elements and DTDs are compared whatever
    // the flags.
    if (xml_has_children(a))
        return std::strcmp(a->text, b->text) == 0 && ((flags & XML_CMP_NO_ATTRIBUTES) || sameAttributes(a, b));
    return (flags & XML_CMP_NO_TEXT) || std::strcmp(a->text, b->text) == 0;
}

bool sameList(XmlNode *a, XmlNode *lastA, XmlNode *b, XmlNode *lastB, int depth, int flags);

bool sameChildren(const XmlNode *a, const XmlNode *b, int depth, int flags) {
    // Depth 1 compares the listed nodes alone, depth 2 their children too.
    if (depth <= 1) return true;
    if ((a->first_child == nullptr) != (b->first_child == nullptr)) return false;
    if (a->first_child == nullptr) return true;
    return sameList(a->first_child, a->last_child, b->first_child, b->last_child, depth - 1, flags);
}

bool sameList(XmlNode *a, XmlNode *lastA, XmlNode *b, XmlNode *lastB, int depth, int flags) {
    XmlNode *startA = a, *startB = b;
    for (;;) {
        if (!sameNode(a, b, flags)) return false;
        if (!(flags & XML_CMP_RUN_FIRST) && !sameChildren(a, b, depth, flags)) return false;
        // A run ends at its last node or at the end of the siblings, whichever comes first.
        bool endA = a == lastA || a->next == nullptr, endB = b == lastB || b->next == nullptr;
        if (endA != endB) return false;
        if (endA) break;
        a = a->next;
        b = b->next;
    }
    // With this flag the whole level has matched before any child is visited. Both runs are then
    // known to be equally long, so testing the end of a is enough.
    if (flags & XML_CMP_RUN_FIRST)
        for (a = startA, b = startB;; a = a->next, b = b->next) {
            if (!sameChildren(a, b, depth, flags)) return false;
            if (a == lastA || a->next == nullptr) break;
        }
    return true;
}

}  // namespace

extern "C" int xmlListCmp(XmlNode *first1, XmlNode *last1, XmlNode *first2, XmlNode *last2, int depth, int flags) {
    const char *action = "xmlListCmp";
    if (!xml_check_optional(first1, action) || !xml_check_optional(last1, action) ||
        !xml_check_optional(first2, action) || !xml_check_optional(last2, action))
        return -1;
    if (!xml_resolve_list(first1, last1) || !xml_resolve_list(first2, last2)) return -1;
    return sameList(first1, last1, first2, last2, depth <= 0 ? kUnlimited : depth, flags) ? 0 : 1;
}
