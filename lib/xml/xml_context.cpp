// Contexts, node batches, handle checks and the trace callback of the XML object library.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "xml/xml_internal.h"

namespace {

// Keeps the node storage of contexts and decides whether a node handle may be used. Nodes are cut
// from batches, each recorded here by start address with its end and owning context, and wait on
// the context's free list until xml_alloc_node takes one. A handle is good when it falls on a node
// boundary in a recorded batch and the node carries the alive mark. Deleting a context drops its
// batches from the record before the memory goes. The tracer, the batch record and the address
// range are shared by all contexts.
struct Batch {
    std::uintptr_t end;
    XmlContext *context;
};

// Live node batches by start address: a handle is checked against them, so a handle of a
// deleted context fails the check instead of touching released memory.
std::map<std::uintptr_t, Batch> &batches() {
    static std::map<std::uintptr_t, Batch> live;
    return live;
}
// The range starts inverted, so the first batch sets both ends. It only ever widens, even when
// contexts are deleted, so it serves as a hint for the trace and not as proof that memory is live.
std::uintptr_t sRangeLow = UINTPTR_MAX, sRangeHigh = 0;
XmlLogTracer sTracer = nullptr;

const char *storageColour(int kind) {
    static const char *const names[] = {"general", "node", "attribute", "string", "context"};
    return kind >= 0 && kind < 5 ? names[kind] : "general";
}

// The batch holding address p at a node boundary, or null.
const Batch *batchOf(const void *p) {
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    auto &live = batches();
    // upper_bound finds the first batch starting above the address, so the one before it is the
    // only batch that can hold it.
    auto it = live.upper_bound(address);
    if (it == live.begin()) return nullptr;
    --it;
    // With nodes of 64 bytes, an address 128 past the start is the third node, while 100 leaves a
    // remainder of 36 and is refused.
    if (address >= it->second.end || (address - it->first) % sizeof(XmlNode) != 0) return nullptr;
    return &it->second;
}

}  // namespace

extern "C" {

XmlNode *ToXmlNodePointer(void *handle) { return static_cast<XmlNode *>(handle); }
void *FromXmlNodePointer(XmlNode *node) { return node; }
XmlContext *ToXmlContextPointer(void *handle) { return static_cast<XmlContext *>(handle); }
void *FromXmlContextPointer(XmlContext *context) { return context; }

void xmlSetLogTracer(XmlLogTracer tracer) { sTracer = tracer; }

int xmlValidNode(XmlNode *node) {
    if (node == nullptr || reinterpret_cast<std::uintptr_t>(node) % 4 != 0) return 0;
    // The batch lookup must come first: reading the mark of an address outside the live batches
    // could touch released memory. Nodes still waiting in a batch do not carry the alive mark, so
    // they fail too.
    return batchOf(node) != nullptr && node->mark == kXmlAlive ? 1 : 0;
}

XmlContext *xmlCreateContext(MalId id) {
    auto *context = static_cast<XmlContext *>(mal_allocater(sizeof(XmlContext), MAL_ID | MAL_FREEABLE | MAL_ZERO, id));
    if (context == nullptr) return nullptr;
    // The first node batch is small to keep little contexts cheap; xml_alloc_node raises the size
    // to 10000 after it.
    context->node_batch = 100;
    context->slot_batch = 100;
    xml_trace("CreateContext", nullptr, context);
    return context;
}

XmlContext *xmlCreateContextExt(MalId id, void *) { return xmlCreateContext(id); }

// The mark is read when the context is deleted, so it must be set before then to select the wiping
// release.
void xmlSetContextSecret(XmlContext *context) {
    if (context != nullptr) context->secret = true;
}

void xmlDeleteContext(XmlContext *context) {
    if (context == nullptr) return;
    xml_trace("DeleteContext", nullptr, context);
    auto &live = batches();
    // Forget the batches first, so that handles into this context fail the check from here on.
    for (auto it = live.begin(); it != live.end();) it = it->second.context == context ? live.erase(it) : std::next(it);
    // A storage id of 0 means nothing was ever stored. The context record itself lies under the
    // caller's id and is freed separately below.
    if (context->storage_id != 0) (context->secret ? mal_free_id_wiped : mal_free_id)(context->storage_id);
    mal_free(context);
}

}  // extern "C"

bool xml_tracing() { return sTracer != nullptr; }

void xml_trace(const char *action, XmlNode *node, XmlContext *context) {
    if (sTracer == nullptr) return;
    // An id of -1 in the trace stands for a call without a context.
    int id = context != nullptr ? context->storage_id : -1;
    sTracer(0, "action %s id %8lx context %4d\n", action,
            static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(node)), id);
}

XmlContext *xml_context_of(XmlNode *node) {
    const Batch *batch = batchOf(node);
    return batch != nullptr ? batch->context : nullptr;
}

// The result does not depend on tracing; the tracer only adds a line that tells a freed node from
// an address that was never good. Null fails silently.
bool xml_check(XmlNode *node, const char *action) {
    if (node == nullptr) return false;
    if (xmlValidNode(node)) return true;
    if (sTracer != nullptr) {
        std::uintptr_t address = reinterpret_cast<std::uintptr_t>(node);
        bool inRange = address >= sRangeLow && address < sRangeHigh;
        // Only a live batch can be read; a freed node there still carries the freed mark.
        bool freed = inRange && batchOf(node) != nullptr && node->mark == kXmlFreed;
        char wrapped[48];
        // An action name too long for the array is cut by snprintf, not written past its end.
        std::snprintf(wrapped, sizeof wrapped, "%s(%s)", freed ? "FreedNodeAccess" : "InvalidNodeAccess", action);
        xml_trace(wrapped, node, nullptr);
    }
    return false;
}

bool xml_check_optional(XmlNode *node, const char *action) { return node == nullptr || xml_check(node, action); }

// The storage id is reserved on first use, so a context that never stores anything holds none.
bool xml_ensure_storage(XmlContext *context) {
    if (context->storage_id != 0) return true;
    context->storage_id = mal_reserve_id(0, 0x20000, storageColour, "xml");
    if (context->storage_id == 0) return false;
    xml_trace("SetContextId", nullptr, context);
    return true;
}

void *xml_alloc_block(XmlContext *context, long size) {
    if (!xml_ensure_storage(context)) return nullptr;
    return mal_allocater(size, MAL_ID | MAL_FREEABLE | MAL_ZERO, context->storage_id);
}

char *xml_copy_text(XmlContext *context, const char *text) {
    std::size_t length = std::strlen(text);
    auto *copy = static_cast<char *>(xml_alloc_block(context, static_cast<long>(length + 1)));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

XmlNode *xml_alloc_node(XmlContext *context, std::uint16_t kind, const char *text, long length, XmlNode *parent,
                        const char *action) {
    if (context == nullptr) return nullptr;
    if (context->free_nodes == nullptr) {
        if (!xml_ensure_storage(context)) return nullptr;
        long count = context->node_batch;
        auto *batch = static_cast<XmlNode *>(
            mal_allocater(count * static_cast<long>(sizeof(XmlNode)), MAL_ID | MAL_ZERO, context->storage_id));
        if (batch == nullptr) return nullptr;
        std::uintptr_t start = reinterpret_cast<std::uintptr_t>(batch);
        std::uintptr_t end = start + count * sizeof(XmlNode);
        batches()[start] = Batch{end, context};
        if (start < sRangeLow) sRangeLow = start;
        if (end > sRangeHigh) sRangeHigh = end;
        // Chains the nodes from the second on; the first is linked separately below. With a count
        // of 1 the loop does nothing and the first node ends the list.
        for (long i = 1; i < count; ++i) batch[i].next = i + 1 < count ? &batch[i + 1] : nullptr;
        context->free_nodes = &batch[0];
        batch[0].next = count > 1 ? &batch[1] : nullptr;
        context->last_free_node = &batch[count - 1];
        context->node_batch = 10000;
    }
    XmlNode *node = context->free_nodes;
    // The link must be read before the memset below clears it.
    context->free_nodes = node->next;
    // An empty free list must have no tail, or xml_free_node would append to a node already in
    // use.
    if (context->free_nodes == nullptr) context->last_free_node = nullptr;
    std::memset(node, 0, sizeof *node);
    node->mark = kXmlAlive;
    node->kind = kind;
    node->text = xml_pool_get(context, text != nullptr ? text : "", text != nullptr ? length : 0);
    if (node->text == nullptr) {
        // The node is not yet linked to the parent, so giving it back is all the undoing needed.
        xml_free_node(context, node);
        return nullptr;
    }
    if (parent != nullptr) xml_append_child(parent, node);
    xml_trace(action, node, context);
    return node;
}

void xml_free_node(XmlContext *context, XmlNode *node) {
    std::memset(node, 0, sizeof *node);
    node->mark = kXmlFreed;
    if (sTracer != nullptr) return;  // stale handles stay detectable while tracing
    // Freed nodes go to the tail and new ones come from the head, so a freed node is reused as
    // late as possible.
    if (context->last_free_node != nullptr)
        context->last_free_node->next = node;
    else
        context->free_nodes = node;
    context->last_free_node = node;
}
