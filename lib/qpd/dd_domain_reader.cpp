// The reader of a domain dump: one D record per domain with its attributes, type, range
// expression and, for enumerations and sets, the constants of every language.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/stream.h"
#include "mb/uxs.h"
#include "qpd/dd_internal.h"
#include "qpd/dd_lines.h"

namespace {

// Parses a dump line by line into an array of domain records supplied by the caller. For each D
// record, read gathers the attribute lines through apply, partly into the domain and partly into a
// draft, and complete then builds what depends on the whole record: constants per language, the
// attribute block and the range. A caller can size the array with dd_count_domains, which puts the
// stream back where it was. The type line resets the length and names the languages, so it has to
// come before the lines that depend on it.
constexpr int kTextSlots = 5;  // lechar, ilchar, oformat, iformat, dom_err
enum TextSlot { kLechar, kIlchar, kOformat, kIformat, kDomErr };

struct Constant {
    int number = 0;
    std::string keyword;
    std::vector<std::string> texts;  // one per language letter
};

// Holds what cannot be stored until the record has been read to its end, because its final form
// depends on the type or on other lines.
struct DomainDraft {
    std::string texts[kTextSlots];
    std::string range;
    std::string languages;
    std::vector<Constant> constants;
    char convert = 0;
    int32_t div = 0;
};

// Byte count of a type letter, -1 when the letter keeps clen.
struct TypeLetter {
    char letter;
    uint8_t type;
    int bytes;
};
// Both b and B mean DD_BYTE; apply tells them apart through adjust. Letters with -1 take their
// length from a CL line.
constexpr TypeLetter kTypeLetters[] = {
    {'b', DD_BYTE, 1},   {'B', DD_BYTE, 1},    {'i', DD_INT16, 2}, {'l', DD_INT32, 4},    {'f', DD_FLOAT, 4},
    {'d', DD_DOUBLE, 8}, {'s', DD_STRING, -1}, {'t', DD_DATE, 4},  {'k', DD_UTC, 4},      {'u', DD_LONG_U, 4},
    {'v', DD_LONG_V, 4}, {'e', DD_ENUM, 1},    {'p', DD_SET, 4},   {'c', DD_COMBINED, 0}, {'m', DD_MBSTRING, 4},
    {'r', DD_RAW, -1},   {'o', DD_BLOB, 49},
};

// The fields of a constant line from character 4 on: '~' separates, "\~" and "\\" escape,
// a 4-byte UXS character is copied whole; trailing blanks of each field are removed.
std::vector<std::string> constant_fields(std::string_view line) {
    // Starts with one empty field, so the keyword in fields[0] exists even for a line shorter than
    // four characters.
    std::vector<std::string> fields(1);
    for (size_t i = 4; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // Tested first, so that a byte inside such a character that looks like '~' or a backslash
        // is not taken as a separator or escape.
        if (c == dd_dump::kUxsLead) {
            fields.back().append(line.substr(i, 4));
            i += 3;
        } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '~' || line[i + 1] == '\\')) {
            // Steps over the backslash and takes the character after it. A backslash before
            // anything else is kept as ordinary text: "a\~b~c" gives the fields "a~b" and "c".
            fields.back() += line[++i];
        } else if (c == '~') {
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(c);
        }
    }
    for (std::string &field : fields)
        while (!field.empty() && field.back() == ' ') field.pop_back();
    return fields;
}

class DomainReader {
public:
    DomainReader(Stream *stream, int count, dd_domain *domains, bool share_file)
        : lines_(stream), count_(count), domains_(domains), share_file_(share_file) {}
    int read();

private:
    void apply(dd_domain &domain, DomainDraft &draft);
    void read_constants(DomainDraft &draft, long n);
    int complete(dd_domain &domain, DomainDraft &draft);
    dd_enum_lang *build_enums(const dd_domain &domain, const DomainDraft &draft);
    char *shared_text(char language, const std::string &text);

    DdLines lines_;
    int count_;
    dd_domain *domains_;
    bool share_file_;
    // Cleared for each enumeration; keyed by text alone, so two languages of one domain with the
    // same text share one stored copy.
    std::unordered_map<std::string, char *> domain_texts_;
    // Lives for the whole read and includes the language in its key, so sharing between domains
    // stays within one language.
    std::map<std::pair<char, std::string>, char *> file_texts_;
};

void DomainReader::read_constants(DomainDraft &draft, long n) {
    // The count is tested before next, so after the last constant the following line is still
    // unread for the caller. Input that ends early just gives fewer constants.
    for (long k = 0; k < n && lines_.next(); ++k) {
        std::string_view line = lines_.line();
        Constant constant;
        // The number stands in characters 1 to 3. The length test avoids taking a substring that
        // starts past the end of an empty line.
        constant.number = static_cast<int>(dd_decimal(line.size() > 1 ? std::string_view(line).substr(1, 3) : ""));
        std::vector<std::string> fields = constant_fields(line);
        constant.keyword = fields[0].substr(0, dd_dump::kKeywordMax);
        // Adds one text per known language, empty where the line has too few fields. The languages
        // come from the type line, so without one before this point just the keyword and number
        // are kept.
        for (size_t l = 0; l < draft.languages.size(); ++l)
            constant.texts.push_back(l + 1 < fields.size() ? fields[l + 1].substr(0, dd_dump::kConstantTextMax)
                                                           : std::string());
        draft.constants.push_back(std::move(constant));
    }
}

void DomainReader::apply(dd_domain &domain, DomainDraft &draft) {
    std::string_view value = lines_.value();
    char first = value.empty() ? '\0' : value[0];
    auto text = [&]() { return std::string(value); };
    if (lines_.key(1) == 'A') {
        domain.adjust = static_cast<uint8_t>(first);
    } else if (lines_.key(1) == 'B') {
        read_constants(draft, dd_decimal(value));
    } else if (lines_.key_is("CL")) {
        // Clamped before narrowing: 40000 becomes 32767 and does not wrap to a negative length.
        domain.clen = static_cast<int16_t>(std::clamp<long>(dd_decimal(value), INT16_MIN, INT16_MAX));
    } else if (lines_.key_is("CO")) {
        // Takes effect when the type is already known to be a string; the same line ahead of the
        // type line is ignored.
        if (domain.type == DD_STRING || domain.type == DD_MBSTRING) draft.convert = first;
    } else if (lines_.key_is("DIGV")) {
        domain.digv = static_cast<uint8_t>(dd_decimal(value));
    } else if (lines_.key_is("DIGA")) {
        domain.diga = static_cast<uint8_t>(dd_decimal(value));
    } else if (lines_.key_is("DIV")) {
        draft.div = static_cast<int32_t>(dd_decimal(value));
    } else if (lines_.key_is("DM")) {
        draft.texts[kDomErr] = text();
    } else if (lines_.key_is("IL")) {
        draft.texts[kIlchar] = text();
    } else if (lines_.key_is("IF")) {
        draft.texts[kIformat] = text();
    } else if (lines_.key(1) == 'L') {
        draft.texts[kLechar] = text();
    } else if (lines_.key(1) == 'N') {
        std::string name = dd_cut(value, 2 + DD_DOMAIN_NAME_LEN);
        // Pads a name of zero or one characters with zeros, so that both package bytes below can
        // be read and the remaining length cannot go below zero.
        name.resize(std::max<size_t>(name.size(), 2), '\0');
        domain.package[0] = name[0];
        domain.package[1] = name[1];
        memset(domain.name, 0, sizeof domain.name);
        // The first two characters are the package and the rest is the name: "pptext" gives
        // package "pp" and name "text".
        memcpy(domain.name, name.data() + 2, name.size() - 2);
    } else if (lines_.key(1) == 'O') {
        draft.texts[kOformat] = text();
    } else if (lines_.key(1) == 'P') {
        domain.positions = static_cast<int16_t>(std::clamp<long>(dd_decimal(value), INT16_MIN, INT16_MAX));
    } else if (lines_.key_is("RN")) {
        domain.rn = static_cast<uint8_t>(dd_decimal(value));
    } else if (lines_.key_is("RA")) {
        draft.range = text();
    } else if (lines_.key(1) == 'T') {
        // Type and length are reset first, so an unknown letter leaves both at 0, and a length
        // given before this line is lost.
        domain.type = 0;
        domain.clen = 0;
        for (const TypeLetter &letter : kTypeLetters) {
            if (letter.letter != first) continue;
            domain.type = letter.type;
            if (letter.bytes >= 0) domain.clen = static_cast<int16_t>(letter.bytes);
            if (letter.type == DD_BYTE) domain.adjust = first == 'B' ? 1 : 0;
        }
        // For enumerations and sets, the characters after the type letter are the language
        // letters: "ede" stands for languages d and e.
        draft.languages = (first == 'e' || first == 'p') ? std::string(text()).substr(1) : std::string();
    }
}

char *DomainReader::shared_text(char language, const std::string &text) {
    auto here = domain_texts_.find(text);
    if (here != domain_texts_.end()) return here->second;
    if (share_file_) {
        auto earlier = file_texts_.find({language, text});
        if (earlier != file_texts_.end()) return domain_texts_[text] = earlier->second;
    }
    // A failed save is not remembered in either map, so the next use of the text tries again.
    char *stored = dd_strsave(text);
    if (stored == nullptr) return nullptr;
    domain_texts_[text] = stored;
    if (share_file_) file_texts_[{language, text}] = stored;
    return stored;
}

dd_enum_lang *DomainReader::build_enums(const dd_domain &domain, const DomainDraft &draft) {
    domain_texts_.clear();
    dd_enum_lang *head = nullptr, **tail = &head;
    std::vector<char *> keywords;
    // Keywords do not depend on the language, so they are saved once and shared by the nodes of
    // all languages.
    for (const Constant &constant : draft.constants) keywords.push_back(dd_strsave(constant.keyword));
    for (size_t l = 0; l < draft.languages.size(); ++l) {
        // Relies on dd_alloc returning zeroed memory: maxlen is compared below before anything
        // sets it, and the last node's next has to be null. When allocation fails, the languages
        // built so far are returned.
        auto *node = static_cast<dd_enum_lang *>(dd_alloc(sizeof(dd_enum_lang)));
        if (node == nullptr) return head;
        node->lang = draft.languages[l];
        // The count field has 16 bits, so constants beyond 65535 are dropped.
        size_t n = std::min<size_t>(draft.constants.size(), 0xFFFF);
        node->entries =
            n > 0 ? static_cast<dd_enum_entry *>(dd_alloc(static_cast<long>(n * sizeof(dd_enum_entry)))) : nullptr;
        for (size_t k = 0; k < n && node->entries != nullptr; ++k) {
            const Constant &constant = draft.constants[k];
            dd_enum_entry &entry = node->entries[k];
            entry.keyword = keywords[k] != nullptr ? keywords[k] : DD_info.empty;
            // A T line after the B line may name more languages than the constants carry.
            static const std::string none;
            const std::string &own = l < constant.texts.size() ? constant.texts[l] : none;
            char *text = shared_text(node->lang, own);
            entry.text = text != nullptr ? text : DD_info.empty;
            // A set constant is numbered by bit: 1 gives 1, 3 gives 4, and 32 gives the top bit,
            // which is negative as an int32_t. A number outside 1 to 32 gives 0, since such a
            // shift is undefined. Enumerations keep the number as it is.
            int number = constant.number;
            if (domain.type == DD_SET)
                entry.value = number >= 1 && number <= 32 ? static_cast<int32_t>(1u << (number - 1)) : 0;
            else
                entry.value = number;
            // The longest text in bytes, capped at 255 to fit the field; keywords do not count.
            node->maxlen = static_cast<uint8_t>(std::max<size_t>(node->maxlen, std::min<size_t>(own.size(), 255)));
            // Raised entry by entry, so a node whose entry array could not be allocated keeps a
            // count of 0.
            node->count = static_cast<uint16_t>(k + 1);
        }
        *tail = node;
        tail = &node->next;
    }
    return head;
}

int DomainReader::complete(dd_domain &domain, DomainDraft &draft) {
    if (domain.type == DD_ENUM || domain.type == DD_SET)
        domain.enums = build_enums(domain, draft);
    else if (domain.type == DD_STRING || domain.type == DD_MBSTRING)
        domain.convert = draft.convert;
    else
        domain.div = draft.div;
    bool string_type = domain.type == DD_STRING || domain.type == DD_MBSTRING || domain.type == DD_RAW;
    if (string_type && domain.clen <= 0)
        log_mesg(__FILE__, __LINE__, "CLEN", LOG_WARNING, "WARNING: invalid string len for %c%c%s (CLEN): %d",
                 domain.package[0], domain.package[1], domain.name, domain.clen);
    // In this mode a position may need 4 bytes, multiplied by the zero-width factor plus one. Ten
    // positions need 40 bytes with factor 0 and 80 with factor 1. A shorter length is reported but
    // kept.
    if (domain.type == DD_MBSTRING && UxsGetMode() == 2 &&
        domain.clen < static_cast<long>(domain.positions) * 4 * (UxsGetZeroWidthFactor() + 1))
        log_mesg(__FILE__, __LINE__, "CLEN", LOG_WARNING, "WARNING: invalid string len for %s (CLEN): %d", domain.name,
                 domain.clen);
    // Replaces whatever length and positions the record gave.
    if (domain.type == DD_BLOB) domain.clen = domain.positions = 49;
    bool any_text = false;
    // The texts are joined in slot order with a zero byte after each, so empty ones keep their
    // place. With just an oformat of "x" the block has six bytes: two zeros, x and three zeros.
    std::string block;
    for (const std::string &text : draft.texts) {
        any_text |= !text.empty();
        block += text;
        block += '\0';
    }
    // The length passed leaves out the final zero. Domains without any of these texts share one
    // empty block.
    domain.attrs = any_text ? dd_strsave(block.data(), block.size() - 1) : DD_info.empty_attrs;
    if (domain.attrs == nullptr) return -1;
    if (!draft.range.empty()) {
        // Comes last because compiling receives the domain, whose type and length are settled by
        // now.
        domain.range_text = dd_strsave(draft.range);
        domain.range = dd_compile_range(&domain, domain.range_text);
    }
    return 0;
}

int DomainReader::read() {
    lines_.next();
    while (!lines_.at_end() && !lines_.is_data()) lines_.next();
    int n = 0;
    // A data line of another kind ends the list, as does a full array.
    while (lines_.is_data('D') && n < count_) {
        dd_domain &domain = domains_[n];
        DomainDraft draft;
        // Stops on the next data line without using it up, so the outer loop can test that same
        // line as the start of a new record.
        while (lines_.next() && !lines_.is_data())
            if (lines_.is_attribute()) apply(domain, draft);
        // The domain at index n is left out of the count, so a caller that goes by the result does
        // not reach it.
        if (complete(domain, draft) < 0) return n;
        ++n;
    }
    return n;
}

}  // namespace

int dd_count_domains(Stream *stream) {
    long start = stream_stell(stream, 0);
    int count = 0;
    try {
        DdLines lines(stream);
        while (lines.next())
            if (lines.is_data('D')) ++count;
    } catch (const std::bad_alloc &) {
        count = 0;
    }
    // Runs after a shortage of memory too, so reading can start from the same place whatever the
    // count.
    sseek(stream, start, 0);
    return count;
}

int dd_read_domains(Stream *stream, int count, dd_domain *domains, bool share_file) {
    if (stream == nullptr || domains == nullptr || count <= 0) return 0;
    // The caller is procedural: a shortage of working memory ends the list where it stands.
    try {
        DomainReader reader(stream, count, domains, share_file);
        return reader.read();
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// Orders by name without the package. Domains with equal names end up in no particular order,
// because std::sort is not stable. Whole records move, so a pointer to an element taken before the
// sort may afterwards refer to another domain.
void dd_sort_domains(dd_domain *domains, int count) {
    std::sort(domains, domains + count,
              [](const dd_domain &a, const dd_domain &b) { return strncmp(a.name, b.name, sizeof a.name) < 0; });
}
