// The context's pool of shared, reference-counted texts: short ones in 64-byte slots,
// longer ones in blocks of their own.
#include <cstddef>
#include <cstring>

#include "xml/xml_internal.h"

namespace {

// Shares equal texts within one context: xml_pool_get returns the same pointer for equal bytes and
// counts a reference, and xml_pool_release gives one back and recycles the storage at the last.
// Each bucket is a chain sorted by compare. Callers hold a pointer to the characters, from which
// entryOf steps back to the entry, so the other functions accept only pointers that came from
// xml_pool_get. A text must not be changed in place, since its holders share it and its hash picks
// the bucket.
constexpr std::size_t kHeader = offsetof(XmlString, text);

XmlString *entryOf(const char *text) { return reinterpret_cast<XmlString *>(const_cast<char *>(text) - kHeader); }

// At most 47 characters, which with the NUL fill the 48 bytes. Get and release must decide alike,
// or a slot would be freed as a block.
bool fitsSlot(long length) { return length < 48; }
static_assert(kHeader + 48 <= kXmlSlotSize);

// Orders by hash, then length, then bytes.
int compare(const XmlString *entry, std::uint32_t hash, const char *bytes, long length) {
    if (entry->hash != hash) return entry->hash < hash ? -1 : 1;
    if (entry->length != length) return entry->length < length ? -1 : 1;
    return std::memcmp(entry->text, bytes, static_cast<std::size_t>(length));
}

XmlString *takeSlot(XmlContext *context) {
    if (context->free_slots == nullptr) {
        if (!xml_ensure_storage(context)) return nullptr;
        long count = context->slot_batch;
        auto *batch = static_cast<char *>(mal_allocater(count * kXmlSlotSize, MAL_ID | MAL_ZERO, context->storage_id));
        if (batch == nullptr) return nullptr;
        // Linked from last to first, so slots are handed out in ascending address order.
        for (long i = count - 1; i >= 0; --i) {
            auto *slot = reinterpret_cast<XmlSlot *>(batch + i * kXmlSlotSize);
            slot->next = context->free_slots;
            context->free_slots = slot;
        }
        context->slot_batch = 1000;
    }
    XmlSlot *slot = context->free_slots;
    context->free_slots = slot->next;
    // A reused slot still holds its former text and the link.
    std::memset(slot, 0, kXmlSlotSize);
    return reinterpret_cast<XmlString *>(slot);
}

}  // namespace

char *xml_pool_get(XmlContext *context, const char *bytes, long length) {
    if (length < 0 || length > 0x7fffffff - 64) return nullptr;
    std::uint32_t hash = 0;
    // For the text ab this gives 97 * 33 + 98 = 3299; larger values wrap. The mask below needs a
    // power of two as bucket count.
    for (long i = 0; i < length; ++i) hash = hash * 33 + static_cast<unsigned char>(bytes[i]);
    XmlString **link = &context->buckets[hash & (kXmlBuckets - 1)];
    while (*link != nullptr) {
        int order = compare(*link, hash, bytes, length);
        if (order == 0) {
            ++(*link)->references;
            return (*link)->text;
        }
        // No equal entry can follow in the sorted chain, and link is already the place to insert.
        if (order > 0) break;
        link = &(*link)->next;
    }
    XmlString *entry =
        fitsSlot(length) ? takeSlot(context)
                         : static_cast<XmlString *>(xml_alloc_block(context, static_cast<long>(kHeader) + length + 1));
    if (entry == nullptr) return nullptr;
    entry->references = 1;
    entry->length = static_cast<std::int32_t>(length);
    entry->hash = hash;
    if (length > 0) std::memcpy(entry->text, bytes, static_cast<std::size_t>(length));
    entry->text[length] = '\0';
    entry->next = *link;
    *link = entry;
    return entry->text;
}

void xml_pool_release(XmlContext *context, char *text) {
    if (text == nullptr) return;
    XmlString *entry = entryOf(text);
    if (--entry->references > 0) return;
    XmlString **link = &context->buckets[entry->hash & (kXmlBuckets - 1)];
    while (*link != nullptr && *link != entry) link = &(*link)->next;
    if (*link == entry) *link = entry->next;
    // A slot is part of a batch and cannot be freed alone.
    if (fitsSlot(entry->length)) {
        auto *slot = reinterpret_cast<XmlSlot *>(entry);
        slot->next = context->free_slots;
        context->free_slots = slot;
    } else {
        mal_free(entry);
    }
}

long xml_pool_length(const char *text) { return entryOf(text)->length; }
int xml_pool_references(const char *text) { return entryOf(text)->references; }
