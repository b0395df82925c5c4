// Finding elements by name: the first one, all of them, or grouped by sibling runs.
#include <cstring>

#include "xml/xml_internal.h"
#include "xml/xml_results.h"

namespace {

// Walks node trees depth first for elements whose name matches exactly, and returns either the
// node itself or a new list of references. The first-match functions stop at the first hit in
// document order. The list functions create the list, fill it through a Collector that carries the
// limit, the count and a failure flag, and leave it to finishList to return or delete it. A list
// without matches is not returned: the caller gets null and a count of 0.
bool named(const XmlNode *node, const char *name) {
    return xml_has_children(node) && std::strcmp(node->text, name) == 0;
}

XmlNode *findBelow(XmlNode *node, const char *name) {
    if (named(node, name)) return node;
    for (XmlNode *child = node->first_child; child != nullptr; child = child->next)
        if (XmlNode *found = findBelow(child, name)) return found;
    return nullptr;
}

struct Collector {
    const char *name;
    int maximum;
    int count = 0;
    XmlContext *context;
    bool failed = false;
    // A maximum of zero or less means no limit.
    bool full() const { return maximum > 0 && count >= maximum; }
};

void collect(Collector &c, XmlNode *node, XmlNode *list) {
    if (c.full() || c.failed) return;
    if (named(node, c.name)) {
        if (!xml_result_add(list, c.count, node, c.context)) {
            c.failed = true;
            return;
        }
        ++c.count;
    }
    // No stop test here: once the limit is reached or an add has failed, the calls for the
    // remaining siblings return at once.
    for (XmlNode *child = node->first_child; child != nullptr; child = child->next) collect(c, child, list);
}

// One group per sibling run holding matches, then the runs of each node's children.
void collectRuns(Collector &c, XmlNode *run, int depth, XmlNode *list) {
    XmlNode *group = nullptr;
    int index = 0;
    for (XmlNode *n = run; n != nullptr && !c.full() && !c.failed; n = n->next) {
        if (!named(n, c.name)) continue;
        // Made at the first match, so a run without matches leaves no empty entry.
        if (group == nullptr) {
            char label[24];
            // The label is the depth, not a running number: two matching runs at depth 1 both ask
            // for an entry e1.
            std::snprintf(label, sizeof label, "e%d", depth);
            XmlNode *entry = xmlNewElement(label, list, c.context);
            group = entry != nullptr ? xml_result_list("InMemory XmlNodeId", entry, c.context) : nullptr;
            if (group == nullptr) {
                c.failed = true;
                return;
            }
        }
        // index restarts at 0 in each group, while c.count runs over all groups and is what the
        // maximum limits.
        if (!xml_result_add(group, index++, n, c.context)) {
            c.failed = true;
            return;
        }
        ++c.count;
    }
    // Descends only after the whole run was scanned: with a maximum of 2, two matching siblings
    // win over a match nested in the first.
    for (XmlNode *n = run; n != nullptr && !c.full() && !c.failed; n = n->next)
        if (n->first_child != nullptr) collectRuns(c, n->first_child, depth + 1, list);
}

XmlNode *finishList(Collector &c, XmlNode *list, int *count) {
    if (count != nullptr) *count = c.failed ? 0 : c.count;
    if (c.failed || c.count == 0) {
        xmlDeleteList(list, list, c.context);
        return nullptr;
    }
    return list;
}

}  // namespace

extern "C" {

XmlNode *xmlFindFirst(XmlNode *node, const char *name) {
    if (!xml_check(node, "xmlFindFirst") || name == nullptr) return nullptr;
    return findBelow(node, name);
}

XmlNode *xmlFindFirstInList(XmlNode *first, XmlNode *last, const char *name) {
    if (!xml_check_optional(first, "xmlFindFirstInList") || !xml_check_optional(last, "xmlFindFirstInList") ||
        name == nullptr || !xml_resolve_list(first, last))
        return nullptr;
    for (XmlNode *n = first; n != nullptr; n = n->next) {
        if (XmlNode *found = findBelow(n, name)) return found;
        // Tested after the search, so the last node is included.
        if (n == last) break;
    }
    return nullptr;
}

XmlNode *xmlFindNodes(XmlNode *node, const char *name, int maximum, int *count, XmlContext *context) {
    if (count != nullptr) *count = 0;
    if (!xml_check(node, "xmlFindNodes") || name == nullptr || context == nullptr) return nullptr;
    XmlNode *list = xml_result_list("InMemory XmlNodes", nullptr, context);
    if (list == nullptr) return nullptr;
    Collector c{name, maximum, 0, context};
    collect(c, node, list);
    return finishList(c, list, count);
}

XmlNode *xmlFindSetOfSiblingNodes(XmlNode *node, const char *name, int maximum, int *count, XmlContext *context) {
    if (count != nullptr) *count = 0;
    if (!xml_check(node, "xmlFindSetOfSiblingNodes") || name == nullptr || context == nullptr) return nullptr;
    XmlNode *list = xml_result_list("Enumeration", nullptr, context);
    if (list == nullptr) return nullptr;
    Collector c{name, maximum, 0, context};
    // The following siblings of node belong to the first run and are searched too, unlike in
    // xmlFindNodes.
    collectRuns(c, node, 0, list);
    return finishList(c, list, count);
}

}  // extern "C"
