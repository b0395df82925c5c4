// Writing node lists as XML text: declaration, escaping, optional indentation, output
// into a buffer or through a stream.
#include <cstring>
#include <string>
#include <vector>

#include "xml/xml_chars.h"
#include "xml/xml_internal.h"

namespace {

// Turns a list of nodes into XML text gathered in a Writer. The public functions point the Writer
// at the caller's buffer, or at a buffer of its own in front of a stream; writeList then writes
// the declaration, sends each node through writeNode and flushes. Errors are noted in the Writer
// while the walk goes on, and become a negative result at the end. The converter sits in one
// variable that each call sets anew, so calls must not overlap.
constexpr long kStreamBuffer = 32768;
constexpr int kMinConversionRoom = 10240;

XmlConverter sLocalToUtf8 = nullptr;

struct Writer {
    char *start = nullptr;
    long used = 0;
    long capacity = 0;
    int error = 0;  // -1 a failed write or conversion, -2 text XML does not allow
    XmlStream *stream = nullptr;
    // Set at the first short write; from then on nothing more is sent to the stream.
    bool streamBroken = false;
    long passed = 0;  // bytes handed to the stream
    bool indent = false;

    long total() const { return passed + used; }

    void flush() {
        if (stream == nullptr || used == 0 || streamBroken) return;
        long n = stream->functions->write(stream, start, used);
        if (n != used) {
            error = -1;
            streamBroken = true;
        }
        passed += used;
        used = 0;
    }

    void put(const char *bytes, long n) {
        if (n <= 0) return;
        if (used + n <= capacity) {
            std::memcpy(start + used, bytes, static_cast<std::size_t>(n));
            used += n;
            return;
        }
        // Without a stream, a piece that does not fit is left out whole.
        if (stream == nullptr) {
            error = -1;
            return;
        }
        // Fills the buffer before flushing it: with 32760 of 32768 bytes used and 20 to add, 8 go
        // in before the flush and 12 start the next buffer.
        long room = capacity - used;
        std::memcpy(start + used, bytes, static_cast<std::size_t>(room));
        used += room;
        bytes += room;
        n -= room;
        flush();
        // A rest larger than the whole buffer goes to the stream directly, after the flush so that
        // the order holds.
        if (n > capacity) {
            if (!streamBroken && stream->functions->write(stream, bytes, n) != n) {
                error = -1;
                streamBroken = true;
            }
            passed += n;
            return;
        }
        std::memcpy(start, bytes, static_cast<std::size_t>(n));
        used = n;
    }
    void put(const std::string &s) { put(s.data(), static_cast<long>(s.size())); }
    void put(const char *s) { put(s, static_cast<long>(std::strlen(s))); }

    void newLine(int depth) {
        if (!indent) return;
        put("\n");
        for (int i = 0; i < depth; ++i) put("\t");
    }
};

std::string toUtf8(Writer &w, const char *text) {
    if (sLocalToUtf8 == nullptr) return text;
    std::size_t length = std::strlen(text);
    // Three output bytes for each input byte and one more, but no less than the minimum: a length
    // of 10 asks for 31 and gets 10240, a length of 5000 gets 15001.
    std::size_t room = length * 3 + 1;
    if (room < static_cast<std::size_t>(kMinConversionRoom)) room = kMinConversionRoom;
    std::vector<char> buffer(room + 1);
    int n = sLocalToUtf8(buffer.data(), text, static_cast<int>(room));
    if (n < 0 || static_cast<std::size_t>(n) > room) {
        w.error = -1;
        return std::string();
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// The UTF-8 form of text, checked for characters XML does not allow.
std::string checkedUtf8(Writer &w, const char *text) {
    std::string utf8 = toUtf8(w, text);
    // A conversion or write error noted earlier keeps its -1, while a later one replaces the -2.
    if (!xml_allowed_utf8(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size()) && w.error == 0)
        w.error = -2;
    return utf8;
}

void putEscaped(Writer &w, const char *text) {
    std::string utf8 = checkedUtf8(w, text);
    std::string out;
    out.reserve(utf8.size());
    // Going byte by byte cannot split a character, as the bytes of a multi-byte UTF-8 character
    // are never ASCII.
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    w.put(out);
}

// Converted, but neither escaped nor checked for characters XML does not allow.
void putPlain(Writer &w, const char *text) { w.put(toUtf8(w, text)); }

void putChecked(Writer &w, const char *text) { w.put(checkedUtf8(w, text)); }

void putQuoted(Writer &w, const char *value) {
    w.put("\"");
    putPlain(w, value);
    w.put("\"");
}

void writeNode(Writer &w, const XmlNode *node, int depth);

void writeDtd(Writer &w, const XmlNode *node, int depth) {
    w.newLine(depth);
    w.put("<!DOCTYPE ");
    putPlain(w, node->text);
    const XmlAttr *url = nullptr, *publicId = nullptr;
    for (const XmlAttr *a = node->attributes; a != nullptr; a = a->next) {
        if (std::strcmp(a->name, "NAMEURL") == 0) url = a;
        if (std::strcmp(a->name, "NAMEPUBLICID") == 0) publicId = a;
    }
    // A public id is written only together with a url; alone it is left out.
    if (url != nullptr) {
        if (publicId != nullptr) {
            w.put(" PUBLIC ");
            putQuoted(w, publicId->value);
            w.put(" ");
        } else {
            w.put(" SYSTEM ");
        }
        putQuoted(w, url->value);
    }
    if (node->first_child != nullptr) {
        w.put(" [");
        for (const XmlNode *child = node->first_child; child != nullptr; child = child->next) {
            w.newLine(depth + 1);
            writeNode(w, child, depth + 1);
        }
        w.newLine(depth);
        w.put("]");
    }
    w.put(">");
}

void writeElement(Writer &w, const XmlNode *node, int depth) {
    w.newLine(depth);
    w.put("<");
    putPlain(w, node->text);
    for (const XmlAttr *a = node->attributes; a != nullptr; a = a->next) {
        if (w.indent)
            w.newLine(depth + 1);
        else
            w.put(" ");
        putPlain(w, a->name);
        w.put("=\"");
        putEscaped(w, a->value);
        w.put("\"");
    }
    if (node->first_child == nullptr) {
        // With indentation the attributes stand on lines of their own, so the closing mark gets
        // one too.
        if (node->attributes != nullptr) w.newLine(depth);
        w.put("/>");
        return;
    }
    w.put(">");
    for (const XmlNode *child = node->first_child; child != nullptr; child = child->next)
        writeNode(w, child, depth + 1);
    // A line break after trailing data would become part of the text when it is read back.
    // last_child must be set whenever first_child is.
    if (node->last_child->kind != kXmlData) w.newLine(depth);
    w.put("</");
    putPlain(w, node->text);
    w.put(">");
}

void writeNode(Writer &w, const XmlNode *node, int depth) {
    switch (node->kind) {
        case kXmlElement:
            writeElement(w, node, depth);
            break;
        case kXmlDtd:
            writeDtd(w, node, depth);
            break;
        case kXmlData:
            // Data elsewhere, such as below a DTD node, goes out without escaping or check.
            if (node->parent != nullptr && node->parent->kind == kXmlElement)
                putEscaped(w, node->text);
            else
                putPlain(w, node->text);
            break;
        case kXmlPi:
            // Target and data as read: a blank after "<?" or entities would not read back.
            w.newLine(depth);
            w.put("<?");
            putChecked(w, node->text);
            w.put("?>");
            break;
        default:
            break;
    }
}

int writeList(Writer &w, XmlNode *first, XmlNode *last, int indent, XmlConverter converter, const char *action) {
    // Set on each call, so a null converter also removes the one an earlier call left.
    sLocalToUtf8 = converter;
    if (!xml_check_optional(first, action) || !xml_check_optional(last, action)) return -1;
    if (!xml_resolve_list(first, last)) return -1;
    xml_trace(action, first, nullptr);
    w.indent = indent != 0;
    w.put("<?xml version=\"1.0\"?>");
    // Only a caller's buffer shorter than the 21 bytes of the declaration fails here; the stream's
    // buffer takes them without a write.
    if (w.error != 0) return -2;
    for (XmlNode *n = first; n != nullptr; n = n->next) {
        writeNode(w, n, 0);
        if (n == last) break;
    }
    if (w.indent) w.put("\n");
    // Comes before the error tests because this last write can fail too. Without a stream it does
    // nothing, and the bytes stay counted in used.
    w.flush();
    if (w.error == -1) return -3;
    if (w.error == -2) return -4;
    return static_cast<int>(w.total());
}

}  // namespace

extern "C" {

int xmlWriteToBuffer(char *buffer, int size, XmlNode *first, XmlNode *last, int indent, XmlConverter toUtf8) {
    if (buffer == nullptr || size < 0) return -1;
    Writer w;
    w.start = buffer;
    w.capacity = size;
    int result = writeList(w, first, last, indent, toUtf8, "xmlWriteToBuffer");
    // Output of exactly size bytes fits but gets no terminator, and neither does a failed one.
    if (result >= 0 && result < size) buffer[result] = '\0';
    return result;
}

int xmlWriteToStream(XmlStream *stream, XmlNode *first, XmlNode *last, int indent, XmlConverter toUtf8) {
    if (stream == nullptr || stream->functions == nullptr) return -1;
    std::vector<char> buffer(kStreamBuffer);
    Writer w;
    w.start = buffer.data();
    w.capacity = kStreamBuffer;
    w.stream = stream;
    return writeList(w, first, last, indent, toUtf8, "xmlWriteToStream");
}

int xmlWriteToBufferExt(char *buffer, int size, XmlNode *first, XmlNode *last, int indent, XmlConverter toUtf8) {
    if (buffer == nullptr || size < 0) return -1;
    XmlBufferStream stream;
    xmlInitBufferStream(&stream, buffer, size, 1);
    // The smart stream accepts every write, so output that is too long is cut without an error.
    // The result is the full length, and one above size tells the caller how much room is needed.
    // No terminator is added.
    return xmlWriteToStream(reinterpret_cast<XmlStream *>(&stream), first, last, indent, toUtf8);
}

}  // extern "C"
