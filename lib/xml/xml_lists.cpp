// Runs of siblings: deleting, moving and copying them.
#include <cstring>

#include "xml/xml_internal.h"

namespace {

// Every node of the list lies in one sibling run from first to last.
bool validList(XmlNode *&first, XmlNode *&last, const char *action) {
    if (!xml_check_optional(first, action) || !xml_check_optional(last, action)) return false;
    if (!xml_resolve_list(first, last)) return false;
    // If last precedes first or sits in another run, the walk reaches null and the list is
    // refused. Other loops here stop only at last, without a null test, and depend on this check.
    for (XmlNode *n = first; n != nullptr; n = n->next)
        if (n == last) return true;
    return false;
}

// Cuts the run out of its place, mending neighbours and the parent.
void unlink(XmlNode *first, XmlNode *last) {
    // The neighbours and the parent are read before any link changes.
    XmlNode *before = first->previous, *after = last->next, *parent = first->parent;
    if (before != nullptr) before->next = after;
    if (after != nullptr) after->previous = before;
    if (parent != nullptr) {
        // When the run is the whole child list, after and before are both null, which leaves the
        // parent with no children.
        if (parent->first_child == first) parent->first_child = after;
        if (parent->last_child == last) parent->last_child = before;
    }
    first->previous = nullptr;
    last->next = nullptr;
    // This walk ends at null, so last->next must be cleared first; otherwise the siblings left
    // behind would lose their parent too.
    for (XmlNode *n = first; n != nullptr; n = n->next) n->parent = nullptr;
}

// Links a free run in between before and after (either may be null) under parent.
void link(XmlNode *first, XmlNode *last, XmlNode *parent, XmlNode *before, XmlNode *after) {
    // Every node in the run needs the parent, not just its ends. The loop stops at last because
    // last->next is set only afterwards.
    for (XmlNode *n = first;; n = n->next) {
        n->parent = parent;
        if (n == last) break;
    }
    first->previous = before;
    last->next = after;
    // Without a node before it, the run becomes the start of the parent's child list. At the top
    // level there is no parent to mend.
    if (before != nullptr)
        before->next = first;
    else if (parent != nullptr)
        parent->first_child = first;
    if (after != nullptr)
        after->previous = last;
    else if (parent != nullptr)
        parent->last_child = last;
}

// Climbs from node through its ancestors and compares each with the run, so it also finds a node
// lying deep below one of the run's members.
bool inList(XmlNode *node, XmlNode *first, XmlNode *last) {
    for (XmlNode *up = node; up != nullptr; up = up->parent)
        for (XmlNode *n = first;; n = n->next) {
            if (n == up) return true;
            if (n == last) break;
        }
    return false;
}

enum Placement { kBefore, kAfter, kEnd, kChildStart, kChildEnd, kAlone };

// A target is needed for every placement but kAlone, and placing among children needs a target
// that can have them.
bool placementPossible(XmlNode *target, Placement where) {
    if (where == kAlone) return true;
    if (target == nullptr) return false;
    return (where != kChildStart && where != kChildEnd) || xml_has_children(target);
}

void place(XmlNode *first, XmlNode *last, XmlNode *target, Placement where) {
    switch (where) {
        case kBefore:
            // The target's neighbours are read at this moment, so a run being moved must already
            // be cut out. If it stood right before the target, target->previous would otherwise
            // still point into it.
            link(first, last, target->parent, target->previous, target);
            break;
        case kAfter:
            link(first, last, target->parent, target, target->next);
            break;
        case kEnd: {
            // The target may be any sibling; the walk finds the end of its run.
            XmlNode *end = target;
            while (end->next != nullptr) end = end->next;
            link(first, last, target->parent, end, nullptr);
            break;
        }
        case kChildStart:
            // In an empty child list the old first child is null, so link sets both ends of the
            // list.
            link(first, last, target, nullptr, target->first_child);
            break;
        case kChildEnd:
            link(first, last, target, target->last_child, nullptr);
            break;
        case kAlone:
            break;
    }
}

// All refusals come before the first change, so a null result leaves the tree as it was. Only
// links change: the nodes stay in the storage of the context that made them.
XmlNode *moveList(XmlNode *first, XmlNode *last, XmlNode *target, Placement where, const char *action) {
    if (!validList(first, last, action) || !xml_check_optional(target, action)) return nullptr;
    if (!placementPossible(target, where)) return nullptr;
    // Placing a run next to or below one of its own nodes would close the links into a loop.
    if (target != nullptr && inList(target, first, last)) return nullptr;
    xml_trace(action, first, nullptr);
    unlink(first, last);
    place(first, last, target, where);
    return first;
}

// Copies a node with its attributes and everything below it into context, which need not be the
// context of the source. It either returns a complete copy or removes what it had made.
XmlNode *copyNode(const XmlNode *source, XmlNode *parent, XmlContext *context) {
    XmlNode *copy =
        xml_alloc_node(context, source->kind, source->text, xml_pool_length(source->text), parent, "xmlDuplicate");
    if (copy == nullptr) return nullptr;
    bool ok = true;
    // The first failure stops both loops through ok, and the partial copy is then undone below.
    for (XmlAttr *a = source->attributes; ok && a != nullptr; a = a->next)
        ok = xmlSetAttribute(copy, a->name, a->value, context) == 0;
    for (const XmlNode *child = source->first_child; ok && child != nullptr; child = child->next)
        ok = copyNode(child, copy, context) != nullptr;
    if (!ok) {
        // xml_alloc_node has already appended the copy to the parent, and xml_delete_tree does not
        // mend neighbours. The copy is the parent's last child, so taking it off the end is
        // enough.
        if (parent != nullptr) {
            parent->last_child = copy->previous;
            if (copy->previous != nullptr)
                copy->previous->next = nullptr;
            else
                parent->first_child = nullptr;
        }
        xml_delete_tree(context, copy);
        return nullptr;
    }
    return copy;
}

XmlNode *dupList(XmlNode *first, XmlNode *last, XmlNode *target, Placement where, XmlContext *context,
                 const char *action) {
    if (context == nullptr || !validList(first, last, action) || !xml_check_optional(target, action)) return nullptr;
    if (!placementPossible(target, where)) return nullptr;
    xml_trace(action, first, context);
    XmlNode *copyFirst = nullptr, *copyLast = nullptr;
    for (XmlNode *n = first;; n = n->next) {
        // Copies start without a parent; the loop joins them to each other, and place sets their
        // parent if there is one.
        XmlNode *copy = copyNode(n, nullptr, context);
        if (copy == nullptr) {
            // The failed copy has already cleaned up after itself, so only the finished ones
            // before it are deleted.
            if (copyFirst != nullptr) xmlDeleteList(copyFirst, copyLast, context);
            return nullptr;
        }
        if (copyLast != nullptr) {
            copyLast->next = copy;
            copy->previous = copyLast;
        } else {
            copyFirst = copy;
        }
        copyLast = copy;
        if (n == last) break;
    }
    // The copies are linked in only after all have succeeded, so a failure leaves the target's
    // tree unchanged. It also lets the target lie inside the source run, which moveList must
    // refuse: the copying is over before the tree grows.
    place(copyFirst, copyLast, target, where);
    return copyFirst;
}

}  // namespace

// Frees a detached node with everything below it.
void xml_delete_tree(XmlContext *context, XmlNode *node) {
    for (XmlNode *child = node->first_child; child != nullptr;) {
        // The next sibling must be fetched first, since xml_free_node clears the child's links.
        // The same holds in xmlDeleteList.
        XmlNode *next = child->next;
        xml_delete_tree(context, child);
        child = next;
    }
    // Attributes and text are released while the node still points to them; xml_free_node wipes
    // those pointers.
    xml_free_attributes(node);
    xml_pool_release(context, node->text);
    xml_trace("DeleteList", node, context);
    xml_free_node(context, node);
}

extern "C" {

int xmlDeleteList(XmlNode *first, XmlNode *last, XmlContext *context) {
    if (!validList(first, last, "xmlDeleteList")) return -1;
    // Without a context, the batch holding the first node tells which context owns it.
    if (context == nullptr) context = xml_context_of(first);
    if (context == nullptr) return -1;
    // The run is cut out before anything is freed, so the remaining siblings and the parent never
    // point to freed nodes. It also ends the run with null, which the loop below relies on.
    unlink(first, last);
    for (XmlNode *n = first; n != nullptr;) {
        XmlNode *next = n->next;
        xml_delete_tree(context, n);
        n = next;
    }
    return 0;
}

// With no target the run is just cut out and returned as a list of its own at the top level. It
// stays allocated until it is placed again, deleted, or its context is deleted.
XmlNode *xmlMoveList(XmlNode *first, XmlNode *last) { return moveList(first, last, nullptr, kAlone, "xmlMoveList"); }
XmlNode *xmlMoveListAndInsert(XmlNode *first, XmlNode *last, XmlNode *target) {
    return moveList(first, last, target, kBefore, "xmlMoveListAndInsert");
}
XmlNode *xmlMoveListAndAdd(XmlNode *first, XmlNode *last, XmlNode *target) {
    return moveList(first, last, target, kAfter, "xmlMoveListAndAdd");
}
XmlNode *xmlMoveListAndAppend(XmlNode *first, XmlNode *last, XmlNode *target) {
    return moveList(first, last, target, kEnd, "xmlMoveListAndAppend");
}
XmlNode *xmlMoveListAndInsertInChildList(XmlNode *first, XmlNode *last, XmlNode *target) {
    return moveList(first, last, target, kChildStart, "xmlMoveListAndInsertInChildList");
}
XmlNode *xmlMoveListAndAppendToChildList(XmlNode *first, XmlNode *last, XmlNode *target) {
    return moveList(first, last, target, kChildEnd, "xmlMoveListAndAppendToChildList");
}

// The copy is a separate run without a parent, and the source is left as it was.
XmlNode *xmlDupList(XmlNode *first, XmlNode *last, XmlContext *context) {
    return dupList(first, last, nullptr, kAlone, context, "xmlDuplicateList");
}
XmlNode *xmlDupListAndInsert(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context) {
    return dupList(first, last, target, kBefore, context, "xmlDuplicateListAndInsert");
}
XmlNode *xmlDupListAndAdd(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context) {
    return dupList(first, last, target, kAfter, context, "xmlDuplicateListAndAdd");
}
XmlNode *xmlDupListAndAppend(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context) {
    return dupList(first, last, target, kEnd, context, "xmlDuplicateListAndAppend");
}
XmlNode *xmlDupListAndInsertInChildList(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context) {
    return dupList(first, last, target, kChildStart, context, "xmlDuplicateListAndInsertInChildList");
}
XmlNode *xmlDupListAndAppendToChildList(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context) {
    return dupList(first, last, target, kChildEnd, context, "xmlDuplicateListAndAppendToChildList");
}

}  // extern "C"
