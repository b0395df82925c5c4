// The XML object library: documents as trees of nodes in a context, read with expat,
// written back with escaping, searched by name or by match expressions.
#pragma once

#include <cstddef>

#include "al_1/mal.h"

struct XmlContext;
struct XmlNode;

// A conversion function: writes the converted text of src (NUL-terminated) into dest of
// capacity bytes; the number of bytes written (without a NUL), or a negative value on failure.
typedef int (*XmlConverter)(char *dest, const char *src, int capacity);
// The trace callback: level 0, a printf format and its values.
typedef void (*XmlLogTracer)(int level, const char *format, ...);

// A stream as a table of five functions, each called with the stream record first.
struct XmlStream;
struct XmlStreamFunctions {
    long (*read)(XmlStream *stream, void *buffer, long count);        // bytes read, 0 at the end
    long (*write)(XmlStream *stream, const void *bytes, long count);  // bytes written
    long (*tell)(XmlStream *stream);
    long (*seek)(XmlStream *stream, long position);  // the new position
    int (*binary_mode_compatible)(XmlStream *stream);
};
struct XmlStream {
    const XmlStreamFunctions *functions;
};
// A stream over a memory buffer; the smart one counts what it cannot hold.
struct XmlBufferStream {
    const XmlStreamFunctions *functions;
    char *current;
    long remaining;
    char *start;
    long size;
    long count;  // smart buffer only
};

// Public node kinds.
enum { XML_TYPE_DATA = 1, XML_TYPE_ELEMENT = 2, XML_TYPE_DTD = 3, XML_TYPE_PI = 4 };
// Flags of xmlListCmp.
enum { XML_CMP_NO_TEXT = 1, XML_CMP_NO_ATTRIBUTES = 2, XML_CMP_RUN_FIRST = 0x40 };

extern "C" {

extern const XmlStreamFunctions gXmlBufferStream_FunctionTable;
extern const XmlStreamFunctions gXmlSmartBufferStream_FunctionTable;
// Set to 1 while xmlContainsValidLocalCharactersOnly converts; the library never reads it.
extern int xmlConverter_Mute;

// Handles are the records' addresses; these convert and change nothing.
XmlNode *ToXmlNodePointer(void *handle);
void *FromXmlNodePointer(XmlNode *node);
XmlContext *ToXmlContextPointer(void *handle);
void *FromXmlContextPointer(XmlContext *context);

// --- Contexts and trace ---
// A new context allocated in id (its nodes and texts come from an id "xml" made with the
// first node); null when it cannot be allocated. Free with xmlDeleteContext.
XmlContext *xmlCreateContext(MalId id);
XmlContext *xmlCreateContextExt(MalId id, void *ignored);
// Frees the context's storage (every node and text of it) and the context itself.
void xmlDeleteContext(XmlContext *context);
// Marks the context as one for documents that hold secrets: the parser of every read into
// it wipes its buffers as it frees them, and the context's storage is wiped when it is deleted.
void xmlSetContextSecret(XmlContext *context);
// Installs the process-wide trace callback (null switches it off); while one is installed
// freed nodes are never reused, so stale handles are reported as freed-node accesses.
void xmlSetLogTracer(XmlLogTracer tracer);
// 1 for a live node of a live context, 0 otherwise (never traced).
int xmlValidNode(XmlNode *node);

// --- Making nodes: appended as the last child of parent (null: a top-level node); null on failure.
XmlNode *xmlNewNode(const char *text, XmlNode *parent, XmlContext *context, int kind);
XmlNode *xmlNewElement(const char *name, XmlNode *parent, XmlContext *context);
XmlNode *xmlNewData(const char *text, XmlNode *parent, XmlContext *context);
XmlNode *xmlNewDataNBytes(const char *bytes, int count, XmlNode *parent, XmlContext *context);
XmlNode *xmlNewDataElement(const char *name, const char *text, XmlNode *parent, XmlContext *context);
XmlNode *xmlNewDataElementNBytes(const char *name, const char *bytes, int count, XmlNode *parent, XmlContext *context);

// --- Reading a node. Copies into caller buffers never write more than size bytes.
int xmlGetType(XmlNode *node);  // public kind, -1 when not a valid node
XmlNode *xmlGetParent(XmlNode *node);
XmlNode *xmlGetFChild(XmlNode *node);
XmlNode *xmlGetLChild(XmlNode *node);
XmlNode *xmlGetRSib(XmlNode *node);
XmlNode *xmlGetLSib(XmlNode *node);
int xmlGetNumAttributes(XmlNode *node);
int xmlGetNumChilds(XmlNode *node);
int xmlGetNumSib(XmlNode *node);
int xmlGetNumRSib(XmlNode *node);
int xmlGetNumLSib(XmlNode *node);
// The pool text of an element's or DTD's name (read-only), else null.
const char *xmlGetNameValue(XmlNode *node);
// strncpy-like copy of the name (no NUL when it fills the buffer); 0, or -1 without a name.
int xmlGetName(XmlNode *node, char *buffer, int size);
// The node's data, cut to size bytes and always NUL-terminated; 0, or -1 for no valid node.
int xmlGetData(XmlNode *node, char *buffer, int size);
int xmlGetDataLength(XmlNode *node);
// The data of every child element named name, one blank between; 0 when one was found, else -1.
int xmlGetDataElement(XmlNode *node, const char *name, char *buffer, int size);
int xmlGetDataElementLength(XmlNode *node, const char *name);
const char *xmlGetAttributeValue(XmlNode *node, const char *name);
int xmlGetAttribute(XmlNode *node, const char *name, char *buffer, int size);
// Position counts from 1 (0 and 1 both give the first); null past the end.
const char *xmlGetAttributeNameValue(XmlNode *node, int position);
int xmlGetAttributeName(XmlNode *node, int position, char *buffer, int size);

// --- Changing a node: 0, or -1 for no valid node or the wrong kind.
int xmlSetName(XmlNode *node, const char *name, XmlContext *context);
int xmlSetData(XmlNode *node, const char *text, XmlContext *context);
int xmlSetAttribute(XmlNode *node, const char *name, const char *value, XmlContext *context);
int xmlDeleteAttribute(XmlNode *node, const char *name, XmlContext *context);
// -2 when a node or text could not be made.
int xmlRewriteDataElement(XmlNode *node, const char *name, const char *text, XmlContext *context);

// --- Lists: the siblings from first to last; a null first means the first sibling of last,
// a null last the end of the siblings. Moves and copies return the list's first node in its
// new place, or null.
int xmlDeleteList(XmlNode *first, XmlNode *last, XmlContext *context);
XmlNode *xmlMoveList(XmlNode *first, XmlNode *last);
XmlNode *xmlMoveListAndInsert(XmlNode *first, XmlNode *last, XmlNode *target);
XmlNode *xmlMoveListAndAdd(XmlNode *first, XmlNode *last, XmlNode *target);
XmlNode *xmlMoveListAndAppend(XmlNode *first, XmlNode *last, XmlNode *target);
XmlNode *xmlMoveListAndInsertInChildList(XmlNode *first, XmlNode *last, XmlNode *target);
XmlNode *xmlMoveListAndAppendToChildList(XmlNode *first, XmlNode *last, XmlNode *target);
XmlNode *xmlDupList(XmlNode *first, XmlNode *last, XmlContext *context);
XmlNode *xmlDupListAndInsert(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context);
XmlNode *xmlDupListAndAdd(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context);
XmlNode *xmlDupListAndAppend(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context);
XmlNode *xmlDupListAndInsertInChildList(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context);
XmlNode *xmlDupListAndAppendToChildList(XmlNode *first, XmlNode *last, XmlNode *target, XmlContext *context);

// --- Reading documents. Each returns the first top-level node (the others follow it as
// siblings) or null; error (120 bytes) gets the reason, empty on success. Reading stops after
// the first document's root element; a stream is left just behind it.
XmlNode *xmlReadFromBuffer(const char *text, long length, char *error, XmlContext *context, XmlConverter toLocal);
XmlNode *xmlReadFromBufferExt(const char *text, long length, char *error, int whitespaceMode, XmlContext *context,
                              XmlConverter toLocal);
XmlNode *xmlReadFromStream(XmlStream *stream, char *error, XmlContext *context, XmlConverter toLocal);
XmlNode *xmlReadFromStreamExt(XmlStream *stream, char *error, int whitespaceMode, XmlContext *context,
                              XmlConverter toLocal);

// --- Writing: the declaration and the list. The byte count, or -1 bad handles, -2 the
// declaration did not fit, -3 a later write or conversion failed, -4 text XML does not allow.
int xmlWriteToBuffer(char *buffer, int size, XmlNode *first, XmlNode *last, int indent, XmlConverter toUtf8);
// As much as fits goes into the buffer; the result is the length of the whole text.
int xmlWriteToBufferExt(char *buffer, int size, XmlNode *first, XmlNode *last, int indent, XmlConverter toUtf8);
int xmlWriteToStream(XmlStream *stream, XmlNode *first, XmlNode *last, int indent, XmlConverter toUtf8);
// 1 when text (converted to UTF-8 when toUtf8 is given) holds only characters XML allows.
int xmlContainsValidLocalCharactersOnly(const char *text, XmlConverter toUtf8);
// Sets up a buffer stream (smart: counts what does not fit) over size bytes at buffer.
void xmlInitBufferStream(XmlBufferStream *stream, char *buffer, long size, int smart);

// --- Search. Result lists are trees in context: an "Enumeration" element, deleted by the caller.
XmlNode *xmlFindFirst(XmlNode *node, const char *name);
XmlNode *xmlFindFirstInList(XmlNode *first, XmlNode *last, const char *name);
XmlNode *xmlFindNodes(XmlNode *node, const char *name, int maximum, int *count, XmlContext *context);
XmlNode *xmlFindSetOfSiblingNodes(XmlNode *node, const char *name, int maximum, int *count, XmlContext *context);
XmlNode *xmlFindFirstMatch(XmlNode *node, const char *expression);
XmlNode *xmlFindFirstMatchInList(XmlNode *first, XmlNode *last, const char *expression);
XmlNode *xmlFindMatch(XmlNode *node, const char *expression, XmlContext *context);
XmlNode *xmlFindMatchInList(XmlNode *first, XmlNode *last, const char *expression, XmlContext *context);
// The node a result entry ("e<n>") refers to, when that is still a valid node; else null.
XmlNode *xmlResultNode(XmlNode *entry);
// 0 equal, 1 different, -1 invalid handles.
int xmlListCmp(XmlNode *first1, XmlNode *last1, XmlNode *first2, XmlNode *last2, int depth, int flags);
// The data-type code of attribute "dt"; buffer gets its value (or a reason) cut to size.
int xmlGetDt(XmlNode *node, char *buffer, int size);
// The collection code of attribute "ct".
int xmlGetCt(XmlNode *node);

}  // extern "C"
