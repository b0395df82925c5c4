// Reading one XML document into nodes with expat; the parse stops once the root element
// has closed, so whatever follows the document is left unread.
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "xml/xml_internal.h"

namespace {

// The placeholder takes one entry, which leaves room for 254 open elements.
constexpr int kStackEntries = 255;
constexpr long kStreamChunk = 32768;
constexpr int kMinConversionRoom = 10240;
constexpr int kErrorSize = 120;

// Shared by all reads: each read entry point sets it before parsing. Null leaves the text as expat
// delivers it.
XmlConverter sUtf8ToLocal = nullptr;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// True for an empty text as well.
bool allSpace(const char *s, int n) {
    for (int i = 0; i < n; ++i)
        if (!isSpace(s[i])) return false;
    return true;
}

// Drops white space at both ends and turns each inner run into one space: "  a \n b " becomes "a
// b". A space is written only once another character follows, so a trailing one never appears.
std::string collapse(const std::string &text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        if (isSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

// Records the element whose xml:space changed the mode, and the mode to go back to when it closes.
struct ModeSwitch {
    XmlNode *element;
    int previous;
};

// The state the expat callbacks share. Elements go on the stack as they open, and character data
// gathers in text until the next markup writes it to the open node. Callbacks report trouble
// through fail, which does not stop the parser; parseOk looks at it after each parse call.
struct Reader {
    XML_Parser parser = nullptr;
    XmlContext *context = nullptr;
    XmlNode *stack[kStackEntries] = {};
    int depth = 0;     // entries in use; stack[0] is the placeholder
    int overflow = 0;  // open elements beyond the stack, built as nothing
    // The data node being filled, or null. It is made with empty text and gets its content from
    // endData.
    XmlNode *open = nullptr;
    // Also gathers white space that has no node yet, in case other characters follow.
    std::string text;
    const char *handlerError = nullptr;
    // 0 makes a node of each line, 1 keeps text as it is, 2 collapses white space.
    int mode = 0;
    std::vector<ModeSwitch> modes;
    bool complete = false;
    long consumed = 0;

    // Needs the placeholder that begin puts on the stack, so depth is at least 1 while callbacks
    // run.
    XmlNode *top() const { return stack[depth - 1]; }
    void fail(const char *error) { handlerError = error; }
};

// The converted text, or false (and the handler error) when the converter refuses it.
bool toLocal(Reader &r, const std::string &in, std::string &out, int room) {
    if (sUtf8ToLocal == nullptr) {
        out = in;
        return true;
    }
    std::vector<char> buffer(static_cast<std::size_t>(room) + 1);
    int n = sUtf8ToLocal(buffer.data(), in.c_str(), room);
    // The converter returns the number of bytes written; anything outside 0 to room counts as a
    // failure.
    if (n < 0 || n > room) {
        r.fail("Conversion to LOCAL failed");
        return false;
    }
    out.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

// Length times factor plus one, but not below the minimum: 6000 bytes with factor 2 give 12001,
// while 100 bytes give 10240.
int roomFor(std::size_t length, int factor) {
    std::size_t room = length * factor + 1;
    return room < static_cast<std::size_t>(kMinConversionRoom) ? kMinConversionRoom : static_cast<int>(room);
}

// Must run before anything else is added to the tree, or later text would join a node that
// precedes the new markup. Without an open node the gathered text was only white space, and it is
// dropped.
void endData(Reader &r) {
    if (r.open != nullptr) {
        std::string text = r.mode == 2 ? collapse(r.text) : r.text;
        std::string local;
        if (toLocal(r, text, local, roomFor(text.size(), 2)) && xmlSetData(r.open, local.c_str(), r.context) != 0)
            r.fail("Conversion to LOCAL failed");
        r.open = nullptr;
    }
    r.text.clear();
    r.text.shrink_to_fit();
}

void onStart(void *data, const XML_Char *name, const XML_Char **attributes) {
    Reader &r = *static_cast<Reader *>(data);
    endData(r);
    // Once one element is over the limit, all elements inside it are only counted, so that each
    // end tag can be paired with its start.
    if (r.overflow > 0 || r.depth >= kStackEntries) {
        ++r.overflow;
        r.fail("No more stack entries available");
        return;
    }
    std::string localName;
    // A failed conversion is already recorded; going on with the unconverted name keeps the stack
    // in step with the end tags.
    if (!toLocal(r, name, localName, kMinConversionRoom)) localName = name;
    XmlNode *element = xmlNewElement(localName.c_str(), r.top(), r.context);
    if (element == nullptr) {
        // Counted like an element beyond the stack, because its end tag will still arrive.
        ++r.overflow;
        r.fail("Out of memory");
        return;
    }
    r.stack[r.depth++] = element;
    // Expat passes names and values alternately, ended by a null name.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (attributes[i + 1] == nullptr) {
            r.fail("No attribute value supplied");
            break;
        }
        std::string key, value;
        if (!toLocal(r, attributes[i], key, kMinConversionRoom) ||
            !toLocal(r, attributes[i + 1], value, kMinConversionRoom))
            break;
        // Asked before the attribute is set. onEnd takes back one switch per element, so only the
        // first xml:space may push one.
        bool repeated = xmlGetAttributeValue(element, key.c_str()) != nullptr;
        xmlSetAttribute(element, key.c_str(), value.c_str(), r.context);
        // In mode 0 xml:space is kept as a plain attribute. In the other modes preserve selects 1
        // and any other value 2, until the element closes.
        if (r.mode != 0 && key == "xml:space") {
            if (!repeated) r.modes.push_back(ModeSwitch{element, r.mode});
            r.mode = value == "preserve" ? 1 : 2;
        }
    }
}

void onEnd(void *data, const XML_Char *) {
    Reader &r = *static_cast<Reader *>(data);
    endData(r);
    // The element was never pushed, so nothing may be popped for it.
    if (r.overflow > 0) {
        --r.overflow;
        return;
    }
    if (r.depth <= 1) return;
    XmlNode *element = r.stack[--r.depth];
    // Switches nest like the elements, so only the newest can belong to the one closing.
    if (!r.modes.empty() && r.modes.back().element == element) {
        r.mode = r.modes.back().previous;
        r.modes.pop_back();
    }
    if (r.depth == 1 && r.overflow == 0) {
        // The root has closed: the document ends here.
        r.complete = true;
        // Byte offset of the end tag plus its length. For <a></a>tail that is 3 + 4 = 7, the
        // offset of the first byte behind the document.
        r.consumed = static_cast<long>(XML_GetCurrentByteIndex(r.parser)) + XML_GetCurrentByteCount(r.parser);
        // The stop makes the running parse call return an abort error, which parseOk accepts
        // because complete is set.
        XML_StopParser(r.parser, XML_FALSE);
    }
}

// Expat may deliver one text in several pieces. A node is made at the first piece that is not all
// white space, or at once in mode 1, but each piece is gathered: "  " followed by "x" gives a node
// with "  x".
void addCharacters(Reader &r, const char *s, int n) {
    if (n <= 0) return;
    if (r.open == nullptr && (r.mode == 1 || !allSpace(s, n))) {
        r.open = xml_alloc_node(r.context, kXmlData, "", 0, r.top(), "ParserCharData");
        if (r.open == nullptr) r.fail("Out of memory");
    }
    r.text.append(s, static_cast<std::size_t>(n));
}

void onCharacters(void *data, const XML_Char *s, int n) {
    Reader &r = *static_cast<Reader *>(data);
    if (r.mode != 0) {
        addCharacters(r, s, n);
        return;
    }
    // Each line is a data node of its own; the line feeds are dropped.
    int start = 0;
    // The text "one\n  \ntwo" gives the nodes "one" and "two"; the blank line makes none. What
    // follows the last line feed stays open, since the next call may continue that line.
    for (int i = 0; i < n; ++i) {
        if (s[i] != '\n') continue;
        addCharacters(r, s + start, i - start);
        endData(r);
        start = i + 1;
    }
    addCharacters(r, s + start, n - start);
}

// Target and value become one text with a space between them; without a value the space remains at
// the end.
void onInstruction(void *data, const XML_Char *target, const XML_Char *value) {
    Reader &r = *static_cast<Reader *>(data);
    endData(r);
    std::string text = std::string(target) + " " + (value != nullptr ? value : "");
    std::string local;
    if (!toLocal(r, text, local, kMinConversionRoom)) return;
    if (xmlNewNode(local.c_str(), r.top(), r.context, XML_TYPE_PI) == nullptr) r.fail("Out of memory");
}

// The caller's buffer must hold kErrorSize bytes; longer text is cut to fit. A null buffer means
// no message is wanted.
void setError(char *error, const char *text) {
    if (error != nullptr) std::snprintf(error, kErrorSize, "%s", text);
}

// Records a failed parse call; an abort by our own stop is no failure.
bool parseOk(Reader &r, XML_Status status, char *error) {
    if (status == XML_STATUS_ERROR) {
        XML_Error code = XML_GetErrorCode(r.parser);
        if (!(code == XML_ERROR_ABORTED && r.complete)) {
            // A callback's error takes precedence over expat's own message and its position.
            if (r.handlerError != nullptr) {
                setError(error, r.handlerError);
            } else if (const XML_LChar *message = XML_ErrorString(code)) {
                if (error != nullptr)
                    std::snprintf(error, kErrorSize, "Line: %d;Col: %d; %s",
                                  static_cast<int>(XML_GetCurrentLineNumber(r.parser)),
                                  static_cast<int>(XML_GetCurrentColumnNumber(r.parser)), message);
            } else if (error != nullptr) {
                std::snprintf(error, kErrorSize, "unknown parser error message %d", static_cast<int>(code));
            }
            return false;
        }
    }
    // Callback errors do not stop expat, so a parse call can succeed and the read still has
    // failed.
    if (r.handlerError != nullptr) {
        setError(error, r.handlerError);
        return false;
    }
    return true;
}

// Streams that are not binary compatible are rewound and read forward to the target instead of
// being sought there directly.
void positionStream(XmlStream *stream, long target) {
    const XmlStreamFunctions *f = stream->functions;
    if (f->binary_mode_compatible(stream)) {
        f->seek(stream, target);
        return;
    }
    f->seek(stream, 0);
    char skip[4096];
    for (long left = target; left > 0;) {
        long n = f->read(stream, skip, left < 4096 ? left : 4096);
        if (n <= 0) break;
        left -= n;
    }
}

// On true the caller must call finish, which frees the parser and the placeholder; on false there
// is nothing left to release. The parser keeps the address of r, so r must stay in place until
// then.
bool begin(Reader &r, XmlContext *context, int mode, char *error) {
    setError(error, "");
    if (context == nullptr) return false;
    r.parser = xml_create_parser(context);
    if (r.parser == nullptr) return false;
    r.context = context;
    r.mode = mode;
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(r.parser, onCharacters);
    XML_SetProcessingInstructionHandler(r.parser, onInstruction);
    // Gives top() a parent for the root element and for instructions ahead of it. It never reaches
    // the caller.
    r.stack[0] = xmlNewElement("NULL", nullptr, context);
    if (r.stack[0] == nullptr) {
        XML_ParserFree(r.parser);
        return false;
    }
    r.depth = 1;
    return true;
}

// The children are moved out before the placeholder is deleted, or they would go with it, as they
// do after a failure. The result is the first top-level node, so an instruction ahead of the root
// is returned with the root as its sibling.
XmlNode *finish(Reader &r, bool ok) {
    XML_ParserFree(r.parser);
    XmlNode *placeholder = r.stack[0];
    XmlNode *first = nullptr;
    if (ok && placeholder->first_child != nullptr)
        first = xmlMoveList(placeholder->first_child, placeholder->last_child);
    xmlDeleteList(placeholder, placeholder, r.context);
    return first;
}

}  // namespace

extern "C" {

XmlNode *xmlReadFromBufferExt(const char *text, long length, char *error, int whitespaceMode, XmlContext *context,
                              XmlConverter toLocalConverter) {
    sUtf8ToLocal = toLocalConverter;
    Reader r;
    // XML_Parse takes the length as an int, hence the upper limit. begin comes last, so a refused
    // argument leaves the error buffer untouched and no parser to free.
    if (text == nullptr || length < 0 || length > INT32_MAX || !begin(r, context, whitespaceMode, error))
        return nullptr;
    // The buffer is marked as final, so a document that breaks off is an error.
    XML_Status status = XML_Parse(r.parser, text, static_cast<int>(length), XML_TRUE);
    return finish(r, parseOk(r, status, error));
}

XmlNode *xmlReadFromBuffer(const char *text, long length, char *error, XmlContext *context, XmlConverter toLocal) {
    return xmlReadFromBufferExt(text, length, error, 0, context, toLocal);
}

XmlNode *xmlReadFromStreamExt(XmlStream *stream, char *error, int whitespaceMode, XmlContext *context,
                              XmlConverter toLocalConverter) {
    sUtf8ToLocal = toLocalConverter;
    Reader r;
    if (stream == nullptr || stream->functions == nullptr || !begin(r, context, whitespaceMode, error)) return nullptr;
    const XmlStreamFunctions *f = stream->functions;
    // Noted before the first read, because a chunk may reach beyond the end of the document.
    long start = f->tell(stream);
    long total = 0;
    bool ok = true;
    for (;;) {
        void *buffer = XML_GetBuffer(r.parser, kStreamChunk);
        if (buffer == nullptr) {
            setError(error, "Out of memory");
            ok = false;
            break;
        }
        long n = f->read(stream, buffer, kStreamChunk);
        // A failed read is treated as the end of the stream. The call with n == 0 is the final
        // one, in which expat reports an unfinished document.
        if (n < 0) n = 0;
        total += n;
        XML_Status status = XML_ParseBuffer(r.parser, static_cast<int>(n), n == 0);
        ok = parseOk(r, status, error);
        if (!ok || r.complete || n == 0) break;
    }
    // Leave the stream just behind what the document used.
    if (r.complete && r.consumed < total) positionStream(stream, start + r.consumed);
    return finish(r, ok);
}

XmlNode *xmlReadFromStream(XmlStream *stream, char *error, XmlContext *context, XmlConverter toLocal) {
    return xmlReadFromStreamExt(stream, error, 0, context, toLocal);
}

}  // extern "C"
