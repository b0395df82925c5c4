// Records of the XML object library and the helpers its files share.
#pragma once

#include <cstdint>
#include <string>

#include <expat.h>

#include "xml/xml.h"

constexpr std::uint16_t kXmlElement = 8;
constexpr std::uint16_t kXmlDtd = 9;
constexpr std::uint16_t kXmlData = 16;
constexpr std::uint16_t kXmlPi = 18;
constexpr std::uint16_t kXmlHasChildren = 8;  // elements and DTDs
constexpr std::uint16_t kXmlHasData = 16;     // data nodes and processing instructions
constexpr std::uint16_t kXmlAlive = 50100;
constexpr std::uint16_t kXmlFreed = 15435;
constexpr int kXmlBuckets = 1024;
// Room for the entry header and a text of up to 47 bytes with its NUL (64 bytes with
// 32-bit pointers; the header is wider here).
constexpr int kXmlSlotSize = 72;

struct XmlString {
    XmlString *next;
    std::int32_t references;
    std::int32_t length;
    std::uint32_t hash;
    char text[1];
};

struct XmlAttr {
    XmlAttr *next;
    char *name;
    char *value;
};

struct XmlNode {
    XmlNode *next;
    XmlNode *previous;
    XmlNode *first_child;
    XmlNode *last_child;
    XmlNode *parent;
    char *text;  // the text of a pool entry
    XmlAttr *attributes;
    std::uint16_t kind;
    std::uint16_t mark;
};

struct XmlSlot {
    XmlSlot *next;
};

struct XmlContext {
    MalId storage_id;
    XmlString *buckets[kXmlBuckets];
    XmlSlot *free_slots;
    XmlNode *free_nodes;
    XmlNode *last_free_node;
    std::int32_t node_batch;
    std::int32_t slot_batch;
    bool secret;  // xmlSetContextSecret: its memory and its parsers' memory are wiped
};

// Test seam: sees every block of a secret context's parser as it is released (after it is
// wiped); null by default.
extern void (*xml_parser_block_released)(const void *block, std::size_t size);
// A parser for a read into context, with the wiping memory functions when it is secret.
XML_Parser xml_create_parser(const XmlContext *context);

// Node handles and the trace.
bool xml_check(XmlNode *node, const char *action);           // null or invalid (traced): false
bool xml_check_optional(XmlNode *node, const char *action);  // null passes
void xml_trace(const char *action, XmlNode *node, XmlContext *context);
bool xml_tracing();
inline bool xml_has_children(const XmlNode *node) { return (node->kind & kXmlHasChildren) != 0; }
inline bool xml_has_data(const XmlNode *node) { return (node->kind & kXmlHasData) != 0; }
inline bool xml_is_element(const XmlNode *node) { return node->kind == kXmlElement; }

// Node storage.
XmlNode *xml_alloc_node(XmlContext *context, std::uint16_t kind, const char *text, long length, XmlNode *parent,
                        const char *action);
void xml_free_node(XmlContext *context, XmlNode *node);
bool xml_ensure_storage(XmlContext *context);
void *xml_alloc_block(XmlContext *context, long size);  // freeable, zero-filled, in the storage id
char *xml_copy_text(XmlContext *context, const char *text);

// The string pool.
char *xml_pool_get(XmlContext *context, const char *bytes, long length);
void xml_pool_release(XmlContext *context, char *text);
long xml_pool_length(const char *text);
int xml_pool_references(const char *text);

// Node relations.
void xml_append_child(XmlNode *parent, XmlNode *node);
void xml_free_attributes(XmlNode *node);
XmlAttr *xml_find_attribute(XmlNode *node, const char *name);
bool xml_resolve_list(XmlNode *&first, XmlNode *&last);
XmlContext *xml_context_of(XmlNode *node);  // the context that made a live node
void xml_delete_tree(XmlContext *context, XmlNode *node);

// Data of a node: the text pieces below it, one blank between.
void xml_collect_data(const XmlNode *node, std::string &out, bool &any);
// Copy rules shared by the getters.
int xml_copy_bounded(const char *text, char *buffer, int size);  // strncpy-like
void xml_copy_terminated(const std::string &text, char *buffer, int size);
