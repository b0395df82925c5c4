// The data of a node: its own text, or the texts below an element joined by blanks.
#include <algorithm>
#include <cstring>

#include "xml/xml_internal.h"

// Gathers the text below a node in document order and hands it out through the getters. A node
// with data adds its own text; other nodes pass the work to their children, with one blank between
// pieces. The flag any is shared through the recursion to place those blanks, so texts "a" and "b"
// at different depths still give "a b". The getters build the whole string each time, then copy or
// measure it.
void xml_collect_data(const XmlNode *node, std::string &out, bool &any) {
    if (xml_has_data(node)) {
        if (any) out += ' ';
        out.append(node->text, static_cast<std::size_t>(xml_pool_length(node->text)));
        any = true;
        return;
    }
    for (const XmlNode *child = node->first_child; child != nullptr; child = child->next)
        xml_collect_data(child, out, any);
}

void xml_copy_terminated(const std::string &text, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    // One byte is kept for the NUL: with size 4, "hello" becomes "hel". The cut is not reported to
    // the caller.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

namespace {

std::string dataOf(const XmlNode *node) {
    std::string out;
    bool any = false;
    xml_collect_data(node, out, any);
    return out;
}

// The joined data of the child elements named name; false when there is none.
bool childData(XmlNode *node, const char *name, std::string &out) {
    bool found = false, any = false;
    for (XmlNode *child = node->first_child; child != nullptr; child = child->next) {
        // Only direct children are matched by name; deeper elements of that name add just their
        // data.
        if (!xml_is_element(child) || std::strcmp(child->text, name) != 0) continue;
        if (found && any) out += ' ';
        // Each element starts with a fresh flag because the blank between elements was added
        // above. Sharing one flag would put two blanks there.
        bool anyBelow = false;
        xml_collect_data(child, out, anyBelow);
        any = true;
        found = true;
    }
    return found;
}

}  // namespace

extern "C" {

int xmlGetData(XmlNode *node, char *buffer, int size) {
    if (!xml_check(node, "xmlGetData")) return -1;
    xml_copy_terminated(dataOf(node), buffer, size);
    return 0;
}

int xmlGetDataLength(XmlNode *node) {
    if (!xml_check(node, "xmlGetDataLength")) return -1;
    // The length leaves out the NUL, so a buffer for the full data needs one byte more.
    return static_cast<int>(dataOf(node).size());
}

int xmlGetDataElement(XmlNode *node, const char *name, char *buffer, int size) {
    if (!xml_check(node, "xmlGetDataElement") || name == nullptr || !xml_has_children(node)) return -1;
    std::string out;
    // A missing element gives -1, while one that is present but empty gives an empty string and 0.
    if (!childData(node, name, out)) return -1;
    xml_copy_terminated(out, buffer, size);
    return 0;
}

int xmlGetDataElementLength(XmlNode *node, const char *name) {
    if (!xml_check(node, "xmlGetDataElementLength") || name == nullptr || !xml_has_children(node)) return -1;
    std::string out;
    return childData(node, name, out) ? static_cast<int>(out.size()) : -1;
}

}  // extern "C"
