// After a transfer: read the body as XML, then turn a CAS service response into a record.
#include <cstring>
#include <vector>

#include "al_1/secret_wipe.h"
#include "privcurl/privcurl_internal.h"

namespace {

// Turns a collected body into an XML tree and, for a CAS transfer, into one self-contained record
// in the handle's area. The CAS function runs the reader first, then interpret fills a Found from
// the tree, makeResponse packs it into a block, and the tree is deleted. Without a tree the record
// stays null, which getProxyTicket reports as an answer that is not XML. This buffer is shared by
// all handles that bring no parser_error of their own, so a later transfer overwrites its text.
char sParserError[PRIVCURL_PARSER_ERROR_SIZE];

// Passes over nodes of other types, such as white space between tags, and returns null when no
// element is left.
XmlNode *firstElementChild(XmlNode *node) {
    for (XmlNode *child = xmlGetFChild(node); child != nullptr; child = xmlGetRSib(child))
        if (xmlGetType(child) == XML_TYPE_ELEMENT) return child;
    return nullptr;
}

// Compares the whole name with its prefix, so an answer that binds another prefix to the CAS
// namespace is not recognised.
bool named(XmlNode *node, const char *name) {
    const char *actual = xmlGetNameValue(node);
    return actual != nullptr && std::strcmp(actual, name) == 0;
}

// The data of a node as text, or absent for no node.
bool textOf(XmlNode *node, std::string &out) {
    int length = xmlGetDataLength(node);
    // A negative length means there is no data, which is kept apart from empty data: a length of 0
    // gives an empty text and true.
    if (length < 0) return false;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    xmlGetData(node, buffer.data(), static_cast<int>(buffer.size()));
    out = buffer.data();
    wipe_secret(buffer.data(), buffer.size());  // the text may be a ticket
    return true;
}

// Its texts may be a ticket: they are wiped when it goes.
struct Found {
    CasServiceResponseType type = CAS_UNRECOGNISED;
    bool hasValue = false, hasDetail = false;
    std::string value, detail;
    ~Found() {
        wipe_secret(value);
        wipe_secret(detail);
    }
};

Found interpret(XmlNode *root) {
    Found f;
    // A document with another root keeps CAS_UNRECOGNISED, so it still yields a record, and
    // getProxyTicket reports it as unexpected type 0.
    if (xmlGetType(root) != XML_TYPE_ELEMENT || !named(root, "cas:serviceResponse")) return f;
    XmlNode *answer = firstElementChild(root);
    if (answer == nullptr) return f;
    if (named(answer, "cas:authenticationSuccess")) {
        f.type = CAS_AUTHENTICATION_SUCCESS;
        XmlNode *user = firstElementChild(answer);
        if (named(user, "cas:user")) f.hasValue = textOf(xmlGetFChild(user), f.value);
    } else if (named(answer, "cas:proxySuccess")) {
        f.type = CAS_PROXY_SUCCESS;
        XmlNode *ticket = firstElementChild(answer);
        if (named(ticket, "cas:proxyTicket")) f.hasDetail = textOf(xmlGetFChild(ticket), f.detail);
    } else if (named(answer, "cas:authenticationFailure") || named(answer, "cas:proxyFailure")) {
        f.type = CAS_FAILURE;
        // A failure carries its code in an attribute and its message as the element's text; either
        // may be absent.
        if (const char *code = xmlGetAttributeValue(answer, "code")) {
            f.hasValue = true;
            f.value = code;
        }
        f.hasDetail = textOf(xmlGetFChild(answer), f.detail);
    }
    return f;
}

// One block: the record and its texts behind it.
CasServiceResponse *makeResponse(const Found &f) {
    // Each text present counts with its terminator. For the code "E1" and the message "no" that is
    // 3 + 3 bytes behind the fixed fields, with detail starting 3 bytes after value.
    std::size_t size =
        sizeof(CasServiceResponse) + (f.hasValue ? f.value.size() + 1 : 0) + (f.hasDetail ? f.detail.size() + 1 : 0);
    // The block comes zeroed, so the pointer of an absent text and the reserved fields stay null.
    auto *response = static_cast<CasServiceResponse *>(commcurl_calloc(PRIVCURL_KIND_CAS_SERVICERESPONSE, 1, size));
    if (response == nullptr) return nullptr;
    response->type = f.type;
    char *texts = reinterpret_cast<char *>(response + 1);
    if (f.hasValue) {
        response->value = texts;
        std::memcpy(texts, f.value.c_str(), f.value.size() + 1);
        texts += f.value.size() + 1;
    }
    if (f.hasDetail) {
        response->detail = texts;
        std::memcpy(texts, f.detail.c_str(), f.detail.size() + 1);
    }
    return response;
}

}  // namespace

extern "C" {

void *PostPerformFunction_XmlRead(CURL *handle, CURLcode result) {
    PrivCurlPrivate *area = CommCurlEasyGetinfoPrivate(handle);
    if (area == nullptr) return nullptr;
    XmlParameters &xml = area->xml;
    // Set before the branches because both write through it, and left in the area so that the
    // caller can read the message after the transfer.
    if (xml.parser_error == nullptr) xml.parser_error = sParserError;
    CommCurlWriteBuffer *body = commcurl_easy_getinfo_private_writedata(handle);
    // A failed transfer is not parsed even if part of a body arrived, and the message is emptied
    // so that an older parse error is not taken for this one.
    if (result != CURLE_OK) {
        xml.root = nullptr;
        xml.parser_error[0] = '\0';
    } else {
        const char *data = body->data != nullptr ? body->data : "";
        xml.root =
            xmlReadFromBufferExt(data, body->length, xml.parser_error, xml.whitespace_mode, xml.context, xml.converter);
    }
    // Freed on both paths; clearing the pointer and the length keeps a later transfer on this
    // handle from using the old block.
    commcurl_free(body->data);
    body->data = nullptr;
    body->length = 0;
    return &area->next_post_perform;
}

void *PostPerformFunction_CasServiceResponse(CURL *handle, CURLcode result) {
    CommCurlPostPerformFn read = privcurl_remembered_xmlread();
    void *next = read != nullptr ? read(handle, result) : PostPerformFunction_XmlRead(handle, result);
    PrivCurlPrivate *area = CommCurlEasyGetinfoPrivate(handle);
    if (area == nullptr) return next;
    // Done before the root is looked at, so a transfer without a tree cannot leave the response of
    // an earlier one in place.
    commcurl_free(area->cas_response);
    area->cas_response = nullptr;
    XmlNode *root = area->xml.root;
    if (root == nullptr) return next;
    // The temporary Found lives until the end of this statement: makeResponse can copy its texts,
    // and they are wiped right after.
    area->cas_response = makeResponse(interpret(root));
    // The record has its own copies by now. The tree must go while its context still exists, as
    // the caller deletes the context later.
    xmlDeleteList(root, nullptr, area->xml.context);
    area->xml.root = nullptr;
    return next;
}

}  // extern "C"
