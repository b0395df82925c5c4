// Enumeration and set domains: constants by language, keyword, value and text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/user_info.h"
#include "mb/uxs_iso.h"
#include "qpd/dd_access.h"
#include "qpd/dd_load.h"

namespace {

// Translates between the constants of an enumeration or set domain and their keywords, values and
// texts. The constants hang off the domain as a chain of language nodes, each with its own
// entries; a function picks a node by language, or takes the first, and then searches the entries.
// An enumeration value stands for one constant, while a set value combines constants by OR.
// Keyword and text lookups answer 0 for no match, which cannot be told apart from a constant whose
// value is 0.
constexpr size_t kDescriptionMax = 4096;

bool has_constants(const dd_domain *d) { return d != nullptr && (d->type == DD_ENUM || d->type == DD_SET); }

const dd_enum_lang *first_language(const dd_domain *d) { return has_constants(d) ? d->enums : nullptr; }

// The allowed string lists values as bytes: "\1\3" admits 1 and 3. Null admits every value and an
// empty string none; 0 cannot be listed, because it ends the string. Bytes are read unsigned, so
// 200 is compared as 200 and not as a negative number.
bool allowed_value(int32_t value, const char *allowed) {
    if (allowed == nullptr) return true;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(allowed); *p; ++p)
        if (*p == value) return true;
    return false;
}

std::string lower(const std::string &text) {
    std::string out = text;
    for (char &c : out) c = static_cast<char>(UxsIsoToLower(static_cast<unsigned char>(c)));
    return out;
}

// An empty start matches every text, so callers that must not accept that test for it first, as
// the set branch of get_enum_const does.
bool starts_with(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

// The text contains word at its start or right after a blank.
bool has_word(const std::string &text, const std::string &word) {
    if (word.empty()) return false;
    // Resumes one position after a failed hit: "net" in "planet net" is first found inside
    // "planet", then again after the blank, which counts.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if (at == 0 || text[at - 1] == ' ') return true;
    return false;
}

}  // namespace

// Has no fallback to another language. A domain without constants takes the same path as a missing
// language: one log entry and null.
extern "C" dd_enum_lang *get_enum_def(const dd_domain *domain, int language) {
    if (has_constants(domain))
        for (dd_enum_lang *node = domain->enums; node != nullptr; node = node->next)
            if (node->lang == language) return node;
    char name[2 + DD_DOMAIN_NAME_LEN + 1];
    log_mesg(__FILE__, __LINE__, "get_enum_def", 0, "Language %c error in domain '%s'", language,
             dddomainname_from_domain(domain, name));
    return nullptr;
}

// Compares keywords exactly, including case, and looks at the first language node only, so it
// relies on keywords being the same in every language.
extern "C" int32_t enum_keyw_const(const dd_domain *domain, const char *keyword) {
    const dd_enum_lang *node = first_language(domain);
    if (node == nullptr || keyword == nullptr) return 0;
    for (int i = 0; i < node->count; ++i)
        if (strcmp(node->entries[i].keyword, keyword) == 0) return node->entries[i].value;
    return 0;
}

extern "C" dd_domain *dddomain_from_enum_keyw(const char *text, int32_t *value) {
    if (text == nullptr) return nullptr;
    std::string whole = text;
    // Tries the longest domain name first, since both parts may contain dots: "tcabc.x.y" is tried
    // as domain "tcabc.x" with keyword "y", then as "tcabc" with "x.y". The test dot > 0 keeps dot
    // - 1 from wrapping around.
    for (size_t dot = whole.rfind('.'); dot != std::string::npos && dot > 0; dot = whole.rfind('.', dot - 1)) {
        dd_domain *domain = dddomain(whole.substr(0, dot).c_str());
        if (domain == nullptr) continue;
        // The first prefix that names a loaded domain decides; shorter ones are not tried after
        // it.
        if (!has_constants(domain)) return nullptr;
        if (value != nullptr) {
            *value = enum_keyw_const(domain, whole.c_str() + dot + 1);
            // A keyword whose constant is 0 is rejected like an unknown one. With a null value
            // pointer the keyword is not checked at all.
            if (*value == 0) return nullptr;
        }
        return domain;
    }
    return nullptr;
}

// A caller's buffer must hold kDescriptionMax bytes, as that is the limit used for writing. It is
// emptied first, so a return of 0 leaves an empty text.
extern "C" int get_enum_descr(const dd_domain *domain, int32_t value, int language, char *buffer) {
    static char own[kDescriptionMax];
    char *out = buffer != nullptr ? buffer : own;
    out[0] = '\0';
    if (!has_constants(domain)) return 0;
    if (language == -1) language = user_info.language;
    const dd_enum_lang *node = nullptr;
    for (const dd_enum_lang *n = domain->enums; n != nullptr && node == nullptr; n = n->next)
        if (n->lang == language) node = n;
    if (node == nullptr) return 0;
    if (domain->type == DD_ENUM) {
        // The bisection needs the entries in ascending order of value.
        int low = 0, high = node->count - 1;
        while (low <= high) {
            int middle = (low + high) / 2;
            const dd_enum_entry &entry = node->entries[middle];
            if (entry.value == value) {
                snprintf(out, kDescriptionMax, "%s", entry.text);
                return 1;
            }
            if (entry.value < value)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return 0;
    }
    uint32_t all = 0;
    for (int i = 0; i < node->count; ++i) all |= static_cast<uint32_t>(node->entries[i].value);
    // Refuses a value with a bit that no constant has: with constants 1, 2 and 4, value 9 leaves
    // bit 8 over and gives 0. Value 5 joins the texts of 1 and 4 with a slash, and value 0
    // succeeds with an empty text.
    if ((static_cast<uint32_t>(value) & ~all) != 0) return 0;
    std::string joined;
    for (int i = 0; i < node->count; ++i) {
        if ((static_cast<uint32_t>(value) & static_cast<uint32_t>(node->entries[i].value)) == 0) continue;
        if (!joined.empty()) joined += '/';
        joined += node->entries[i].text;
    }
    snprintf(out, kDescriptionMax, "%s", joined.c_str());
    return 1;
}

extern "C" int32_t get_enum_const(const dd_domain *domain, const char *text, const char *allowed) {
    if (!has_constants(domain) || text == nullptr) return 0;
    const dd_enum_lang *node = nullptr;
    for (const dd_enum_lang *n = domain->enums; n != nullptr && node == nullptr; n = n->next)
        if (n->lang == user_info.language) node = n;
    // Unlike get_enum_descr, this falls back to the first language when the user's own is absent.
    if (node == nullptr) node = domain->enums;
    if (node == nullptr) return 0;
    auto usable = [&](int i) { return allowed_value(node->entries[i].value, allowed); };
    const std::string given = text;
    if (domain->type == DD_SET) {
        int32_t bits = 0;
        size_t start = 0;
        // Each piece between slashes sets the bits of all usable constants that begin with it.
        // With "Red" 1, "Green" 2 and "Blue" 4, "Re/Bl" gives 5. Pieces that match nothing are
        // ignored, and so is the empty one after a final slash.
        while (start <= given.size()) {
            size_t slash = given.find('/', start);
            std::string piece = given.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            for (int i = 0; i < node->count; ++i)
                if (usable(i) && !piece.empty() && starts_with(node->entries[i].text, piece))
                    bits |= node->entries[i].value;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return bits;
    }
    // From here the passes go from strict to loose, each over all constants, so an exact match far
    // down wins over a partial one higher up. Within a pass the first entry wins.
    for (int i = 0; i < node->count; ++i)
        if (usable(i) && given == node->entries[i].text) return node->entries[i].value;
    for (int i = 0; i < node->count; ++i)
        if (usable(i) && lower(given) == lower(node->entries[i].text)) return node->entries[i].value;
    for (int i = 0; i < node->count; ++i) {
        std::string constant = node->entries[i].text;
        // Works in both directions: "Mon" finds "Monday", and so does "Monday morning".
        if (usable(i) && (starts_with(constant, given) || starts_with(given, constant))) return node->entries[i].value;
    }
    for (int i = 0; i < node->count; ++i)
        if (usable(i) && has_word(node->entries[i].text, given)) return node->entries[i].value;
    for (int i = 0; i < node->count; ++i)
        if (usable(i) && has_word(lower(node->entries[i].text), lower(given))) return node->entries[i].value;
    return 0;
}

extern "C" void get_enum_minmax(const dd_domain *domain, int32_t *minimum, int32_t *maximum) {
    const dd_enum_lang *node = first_language(domain);
    int32_t low = 0, high = 0;
    if (node != nullptr && node->count > 0) {
        if (domain->type == DD_SET) {
            // The upper limit of a set is all its bits together: constants 1, 2 and 4 give the
            // range 0 to 7.
            for (int i = 0; i < node->count; ++i) high |= node->entries[i].value;
        } else {
            // Starts from a real entry rather than 0, so a range of 3 to 8 does not come out as 0
            // to 8.
            low = high = node->entries[0].value;
            for (int i = 1; i < node->count; ++i) {
                low = std::min(low, node->entries[i].value);
                high = std::max(high, node->entries[i].value);
            }
        }
    }
    if (minimum) *minimum = low;
    if (maximum) *maximum = high;
}
