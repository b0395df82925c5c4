// Percent-encoding with replaceable tables, and the single-sign-on target-service name.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "commcurl/commcurl.h"

namespace {

// Percent-encodes text through tables that hold two bytes for each ASCII value. A blank or NUL as
// second byte means the first is written as it stands; otherwise the two are the hex digits after
// a "%". The special tables start from the generic one and change some entries, and each is built
// at first use and then shared. One loop does the encoding for every table and returns a new block
// that the caller frees.
const char kHex[] = "0123456789ABCDEF";

// For "/" (0x2F, 47) bytes 94 and 95 of the table become "2" and "F".
void setHex(char *table, int byte) {
    table[2 * byte] = kHex[byte >> 4];
    table[2 * byte + 1] = kHex[byte & 15];
}
void setSelf(char *table, int byte) {
    table[2 * byte] = static_cast<char>(byte);
    table[2 * byte + 1] = ' ';
}
// Written out as ASCII ranges, so the tables do not depend on the locale as isalnum would.
bool isAlnum(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void buildGeneric(char *table) {
    for (int c = 0; c < 128; ++c) isAlnum(c) ? setSelf(table, c) : setHex(table, c);
}
void buildCas(char *table) {
    buildGeneric(table);
    // A blank becomes "+", while a real "+" keeps its generic entry and goes out as %2B, so the
    // two stay distinct.
    table[2 * ' '] = '+';
    table[2 * ' ' + 1] = ' ';
    for (char c : {'*', '-', '.', '/', '_'}) setSelf(table, c);
    // Must follow the loop above, which makes "/" literal; the backslash then also comes out as
    // "/" rather than %2F.
    std::memcpy(table + 2 * '\\', table + 2 * '/', 2);
    // Upper case takes the lower-case entries, so "QVE" and "qve" encode alike.
    for (int c = 'A'; c <= 'Z'; ++c) std::memcpy(table + 2 * c, table + 2 * (c - 'A' + 'a'), 2);
}
void buildUser(char *table) {
    buildGeneric(table);
    table[2 * ' '] = '+';
    table[2 * ' ' + 1] = ' ';
    for (char c : {'-', '.', '_'}) setSelf(table, c);
    // Capitals are escaped, "A" as %41, so their case stays visible in the encoded text.
    for (int c = 'A'; c <= 'Z'; ++c) setHex(table, c);
}

// A table built on first use and kept for the process.
const char *table(char *&slot, void (*build)(char *)) {
    if (slot == nullptr) {
        slot = static_cast<char *>(commcurl_malloc(COMMCURL_KIND_ESCAPE_TABLE, COMMCURL_TABLE_SIZE));
        // After a failed allocation the slot stays null: this call yields no table, and the next
        // one tries again.
        if (slot != nullptr) build(slot);
    }
    return slot;
}
char *sGeneric = nullptr, *sCas = nullptr, *sUser = nullptr;
const char *genericTable() { return table(sGeneric, buildGeneric); }
const char *casTable() { return table(sCas, buildCas); }
const char *userTable() { return table(sUser, buildUser); }

char *copyOut(char *destination, const char *source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    std::memcpy(destination, source, COMMCURL_TABLE_SIZE);
    return destination;
}

}  // namespace

extern "C" {

char *commcurl_escape_encode_ext(const char *tbl, const char *text, long length) {
    if (tbl == nullptr || text == nullptr) return nullptr;
    // With an explicit length, NUL bytes inside the text are encoded too; the built-in tables turn
    // them into %00.
    std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    std::size_t room = n + 1, used = 0;
    auto *out = static_cast<char *>(commcurl_malloc(COMMCURL_KIND_ESCAPED_STRING, room));
    if (out == nullptr) return nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 128 up have no entry and are always escaped: C3 A9 becomes %C3%A9.
        const char *entry = c < 128 ? tbl + 2 * c : nullptr;
        bool single = entry != nullptr && (entry[1] == ' ' || entry[1] == '\0');
        // Counts the terminator as well. For "a b" in the generic table room starts at 4, the
        // blank needs 1 + 3 + 1 = 5, and the block doubles to 8.
        std::size_t need = used + (single ? 1 : 3) + 1;
        if (need > room) {
            while (room < need) room *= 2;
            auto *grown = static_cast<char *>(commcurl_realloc(out, room));
            if (grown == nullptr) {
                // A failed reallocation leaves the old block allocated, so it has to be released
                // here.
                commcurl_free(out);
                return nullptr;
            }
            out = grown;
        }
        if (single) {
            out[used++] = entry[0];
        } else if (entry != nullptr) {
            out[used++] = '%';
            out[used++] = entry[0];
            out[used++] = entry[1];
        } else {
            out[used++] = '%';
            out[used++] = kHex[c >> 4];
            out[used++] = kHex[c & 15];
        }
    }
    out[used] = '\0';
    return out;
}

char *commcurl_escape_encode(const char *text, long length) {
    return commcurl_escape_encode_ext(genericTable(), text, length);
}
char *commcurl_cas_qve_encode(const char *text, long length) {
    return commcurl_escape_encode_ext(casTable(), text, length);
}
char *commcurl_sso_user_encode(const char *text, long length) {
    return commcurl_escape_encode_ext(userTable(), text, length);
}

char *commcurl_escape_gettable(char *destination) { return copyOut(destination, genericTable()); }
char *commcurl_cas_qve_gettable(char *destination) { return copyOut(destination, casTable()); }
char *commcurl_sso_user_gettable(char *destination) { return copyOut(destination, userTable()); }
char *commcurl_escape_copytable(char *destination, const char *source) { return copyOut(destination, source); }

void commcurl_escape_settableentry(char *tbl, int byte, const char *entry) {
    if (tbl == nullptr || entry == nullptr || byte < 0 || byte >= 128) return;
    tbl[2 * byte] = entry[0];
    // An empty entry has no second byte to read. A one-character entry stores NUL there, which the
    // encoder takes as literal.
    tbl[2 * byte + 1] = entry[0] != '\0' ? entry[1] : '\0';
}

void commcurl_sso_construct_service_name(const char *host, const char *root, char *buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return;
    // The early returns below thus leave an empty string, not old contents.
    buffer[0] = '\0';
    if (host == nullptr || root == nullptr) return;
    char *encoded = commcurl_cas_qve_encode(root, -1);
    if (encoded == nullptr) return;
    // The separator is chosen before the trailing "/" go, so a root "/" adds nothing.
    const char *separator = encoded[0] == '/' ? "" : "/";
    std::size_t n = std::strlen(encoded);
    while (n > 0 && encoded[n - 1] == '/') encoded[--n] = '\0';
    std::snprintf(buffer, size, "erp://%s%s%s", host, separator, encoded);
    commcurl_free(encoded);
}

}  // extern "C"
