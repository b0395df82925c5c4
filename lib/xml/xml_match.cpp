// Applying match expressions to sibling runs, and the match operations.
#include <cstring>
#include <functional>

#include "xml/xml_internal.h"
#include "xml/xml_match_expression.h"
#include "xml/xml_results.h"

using namespace xmlmatch;

namespace {

// Called with each node reached; returns true to stop.
using Sink = std::function<bool(XmlNode *)>;

// A step with neither name nor tests lets every element through; any other kind of node fails at
// once.
bool passes(const Step &step, const XmlNode *node) {
    if (!xml_is_element(node)) return false;
    if (step.hasName && step.name != node->text) return false;
    // Each test needs one attribute that satisfies both its name and its value. A test with only
    // the value 7 holds for an attribute of any name whose value is 7, and one with only a name
    // holds whatever the value.
    for (const AttributeTest &test : step.tests) {
        bool held = false;
        for (const XmlAttr *a = node->attributes; a != nullptr && !held; a = a->next)
            held = (!test.hasName || test.name == a->name) && (!test.hasValue || test.value == a->value);
        if (!held) return false;
    }
    return true;
}

// Walks the steps by recursion, one call of run per step and run of siblings. It holds references
// only, so the steps and the sink must outlive it. Once the sink returns true, stopped ends every
// loop on the way back up.
struct Matcher {
    const std::vector<Step> &steps;
    const Sink &sink;
    bool stopped = false;

    // The rest of the expression from step index on the run from start to stop (null: the end).
    void run(std::size_t index, XmlNode *start, XmlNode *stop) {
        // Moves hand over null links freely, such as the next of a last sibling; that path ends
        // here.
        if (stopped || start == nullptr) return;
        // Only the head of the remaining run is reported, so fChild alone yields the first child
        // and not its siblings.
        if (index == steps.size()) {
            stopped = sink(start);
            return;
        }
        const Step &step = steps[index];
        // The stop node is compared after the visit, so it is included; with a null stop the loop
        // goes on to the last sibling.
        auto each = [&](auto &&visit) {
            for (XmlNode *n = start; n != nullptr && !stopped; n = n->next) {
                visit(n);
                if (n == stop) break;
            }
        };
        switch (step.code) {
            case kTest:
                each([&](XmlNode *n) {
                    // The passing node becomes the head of a run to the end of its siblings. With
                    // siblings a, b, c, the expression <a>.right therefore reports b and then c.
                    if (passes(step, n)) run(index + 1, n, nullptr);
                });
                break;
            case kRight:
                each([&](XmlNode *n) { run(index + 1, n->next, nullptr); });
                break;
            case kLeft:
                each([&](XmlNode *n) { run(index + 1, n->previous, nullptr); });
                break;
            case kFirstChild:
                // Looks at the head alone. The head is the node that just passed a test, so <a><b>
                // looks for b below that a and not below the siblings after it.
                if (xml_has_children(start)) run(index + 1, start->first_child, nullptr);
                break;
            case kLastChild:
                each([&](XmlNode *n) {
                    if (xml_is_element(n)) run(index + 1, n->last_child, nullptr);
                });
                break;
            case kParent:
                // Siblings share a parent, so a run of three continues from the same parent three
                // times.
                each([&](XmlNode *n) { run(index + 1, n->parent, nullptr); });
                break;
            case kDepthSearch:
                depthSearch(index, start, stop);
                break;
            case kLevelSearch:
                levelSearch(index, start, stop);
                break;
            case kAncestorSearch:
                // Starts with the head itself, which can match before its ancestors do; stop plays
                // no part here.
                for (XmlNode *n = start; n != nullptr && !stopped; n = n->parent)
                    if (passes(step, n)) run(index + 1, n, nullptr);
                break;
            default:
                break;
        }
    }

    // Document order: a node, then all below it, then its next sibling. Stop limits the outermost
    // run only, since child runs are passed null and searched to their end.
    void depthSearch(std::size_t index, XmlNode *start, XmlNode *stop) {
        for (XmlNode *n = start; n != nullptr && !stopped; n = n->next) {
            if (passes(steps[index], n)) run(index + 1, n, nullptr);
            if (n->first_child != nullptr) depthSearch(index, n->first_child, nullptr);
            if (n == stop) break;
        }
    }

    // Tests the whole run before going below it, then finishes the first node's subtree before the
    // second's. For a run a, b where a holds a1, which holds a2, and b holds b1, the order is a,
    // b, a1, a2, b1.
    void levelSearch(std::size_t index, XmlNode *start, XmlNode *stop) {
        for (XmlNode *n = start; n != nullptr && !stopped; n = n->next) {
            if (passes(steps[index], n)) run(index + 1, n, nullptr);
            if (n == stop) break;
        }
        for (XmlNode *n = start; n != nullptr && !stopped; n = n->next) {
            if (n->first_child != nullptr) levelSearch(index, n->first_child, nullptr);
            if (n == stop) break;
        }
    }
};

// False means the expression did not compile; a search without matches still returns true. The
// steps live in this frame, so a sink must not keep references to them.
bool apply(const char *expression, XmlNode *first, XmlNode *last, const Sink &sink) {
    std::vector<Step> steps;
    if (!compile(expression, steps)) return false;
    Matcher m{steps, sink};
    m.run(0, first, last);
    return true;
}

// The sink returns true on its first call, which stops the matcher. Null stands both for no match
// and for an expression that does not compile.
XmlNode *firstMatch(XmlNode *first, XmlNode *last, const char *expression) {
    XmlNode *found = nullptr;
    apply(expression, first, last, [&](XmlNode *n) {
        found = n;
        return true;
    });
    return found;
}

// No match gives an empty list rather than null, and so does an expression that does not compile;
// null means the list could not be built.
XmlNode *allMatches(XmlNode *first, XmlNode *last, const char *expression, XmlContext *context) {
    XmlNode *list = xml_result_list("InMemory XmlNodes", nullptr, context);
    if (list == nullptr) return nullptr;
    int count = 0;
    bool failed = false;
    apply(expression, first, last, [&](XmlNode *n) {
        // Entries are numbered from 0 in the order found. The first one that cannot be added stops
        // the search.
        failed = !xml_result_add(list, count++, n, context);
        return failed;
    });
    if (failed) {
        xmlDeleteList(list, list, context);
        return nullptr;
    }
    return list;
}

// Both ends are checked before xml_resolve_list follows their links. The parameters are
// references, so a null end is replaced in the caller, which can then pass both on.
bool checkList(XmlNode *&first, XmlNode *&last, const char *action) {
    return xml_check_optional(first, action) && xml_check_optional(last, action) && xml_resolve_list(first, last);
}

}  // namespace

extern "C" {

XmlNode *xmlFindFirstMatch(XmlNode *node, const char *expression) {
    if (!xml_check(node, "xmlFindFirstMatch")) return nullptr;
    // The node is both ends of the run, so the first step does not see its siblings.
    return firstMatch(node, node, expression);
}

XmlNode *xmlFindFirstMatchInList(XmlNode *first, XmlNode *last, const char *expression) {
    if (!checkList(first, last, "xmlFindFirstMatchInList")) return nullptr;
    return firstMatch(first, last, expression);
}

XmlNode *xmlFindMatch(XmlNode *node, const char *expression, XmlContext *context) {
    if (!xml_check(node, "xmlFindMatch") || context == nullptr) return nullptr;
    return allMatches(node, node, expression, context);
}

XmlNode *xmlFindMatchInList(XmlNode *first, XmlNode *last, const char *expression, XmlContext *context) {
    if (!checkList(first, last, "xmlFindMatchInList") || context == nullptr) return nullptr;
    return allMatches(first, last, expression, context);
}

}  // extern "C"
