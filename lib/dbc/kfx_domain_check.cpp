// Domain checks of column values in rows, one value type at a time.
#include "dbc/kfx_domain.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "al_1/log.h"
#include "al_1/mlvbuf.h"
#include "al_1/user_info.h"
#include "mb/uxs.h"
#include "mb/uxs_char.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_locale.h"
#include "mb/uxs_screen.h"
#include "qpd/qpd.h"
#include "yy_1/yy_expr.h"

// Checks the values of a row buffer against their columns' domains and leaves a one-line message
// for the first failure. The table and column entry points lead to check_column, which walks
// combined columns (type 13) and the elements of arrays and multi-language values; check_one_value
// then picks the typed test. Those tests return a code that indexes this table, so its order must
// follow KfxDomainResult. The message sits in one static buffer that check_one_value clears at its
// start, so a caller must read or log it before the next check.
extern "C" const char *const domaErrStr[] = {
    "No domain errors", "FILL", "RANG", "ILCH", "LECH", "CONV:u", "CONV:l", "DIGV", "PLEN", "NOHI", "MULA",
};

namespace {

constexpr int kMessageSize = 500;
constexpr uint16_t kMandatory = 0x2;
constexpr double kDigvMax[16] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
char gMessageText[kMessageSize + 1];

bool mandatory(const _dd_column *column) { return (column->flags & kMandatory) != 0; }
bool multi_language(const _dd_column *column) { return (column->flags & DDC_MULA) != 0; }

// An empty value is judged by the mandatory flag alone; the callers return this at once, so no
// range or character rule is applied to it.
int empty_result(const _dd_column *column) { return mandatory(column) ? DOMA_FILL : DOMA_OK; }

// Assembles a big-endian integer. One byte is taken as unsigned, two and four as signed: FF gives
// 255, but FF FE gives -2. A size other than 1 or 2 reads four bytes.
long be_value(const unsigned char *p, int size) {
    if (size == 1) return *p;
    if (size == 2) return static_cast<int16_t>(p[0] << 8 | p[1]);
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// An empty set comes back as null, the same as no set. Passed on as it is, an empty legal set
// would refuse every character except the space.
void legal_sets(const dd_domain *domain, const char **legal, const char **illegal) {
    char *le = nullptr, *il = nullptr, *of = nullptr, *inf = nullptr, *err = nullptr;
    extract_dom_attributes(domain, &le, &il, &of, &inf, &err);
    *legal = le && *le ? le : nullptr;
    *illegal = il && *il ? il : nullptr;
}

// A length of 0 counts as blank.
bool blank(const unsigned char *value, int length) {
    for (int i = 0; i < length; ++i)
        if (value[i] != ' ') return false;
    return true;
}

// The value as a NUL-terminated text of at most length bytes.
std::string text_of(const unsigned char *value, int length) {
    // A value that fills its column has no terminator, so the search is bounded by length and the
    // full length is used when no zero byte is found.
    const void *nul = std::memchr(value, 0, length);
    size_t n = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - value) : length;
    return std::string(reinterpret_cast<const char *>(value), n);
}

bool range_fails(const dd_domain *domain, const std::string &text) {
    return domain->range && !yy_b_express(domain->range, YY_TEXT, text.c_str());
}

int digit_test(const dd_domain *domain, double value) {
    // With digv 3 the limit is 1000: 999.5 passes and 1000 gives DIGV. A digv of 0 sets no limit,
    // and the test below 16 keeps the index inside the table.
    return domain->digv != 0 && domain->digv < 16 && value >= kDigvMax[domain->digv] ? DOMA_DIGV : DOMA_OK;
}

// The ordinal signs can be classed as lowercase although they have no uppercase form, so case_test
// excuses them from the uppercase rule.
bool is_ordinal(const unsigned char *p, int length) {
    if (length == 1) return *p == 0xAA || *p == 0xBA;
    return length == 4 && p[1] == 0xBC && p[2] == 0x81 && (p[3] == 0xBA || p[3] == 0xAA);
}

// A convert of 'u' refuses lowercase characters, any other non-zero convert refuses uppercase
// ones, and zero sets no case rule.
int case_test(const dd_domain *domain, const unsigned char *p, int length) {
    if (domain->convert == 'u') return UxsIsLower(p) && !is_ordinal(p, length) ? DOMA_CONV_U : DOMA_OK;
    if (domain->convert) return UxsIsUpper(p) ? DOMA_CONV_L : DOMA_OK;
    return DOMA_OK;
}

void hex_of(const unsigned char *value, int length, std::string &out) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        out += digits[value[i] >> 4];
        out += digits[value[i] & 0xF];
    }
}

// The tests every string type shares: blank, then the range; result -1 when the value goes on
// to the character tests with its text and sets.
struct StringValue {
    int result = -1;
    std::string text;
    const char *legal = nullptr, *illegal = nullptr;

    // The blank test comes first, so that an unfilled optional column passes even when its range
    // excludes blanks, and an unfilled mandatory one reports FILL rather than RANG. The sets are
    // fetched only for a value that goes on to the character tests.
    StringValue(const _dd_column *column, const unsigned char *value) {
        const dd_domain *domain = column->domain;
        if (blank(value, domain->clen)) {
            result = empty_result(column);
            return;
        }
        text = text_of(value, domain->clen);
        if (range_fails(domain, text)) {
            result = DOMA_RANG;
            return;
        }
        legal_sets(domain, &legal, &illegal);
    }
};

void log_message() { LOG_MESG("Check dd", 0, "%s\n", getMessage()); }

int check_column(const _dd_column *column, const unsigned char *row, bool log_children) {
    // A combined column has no value of its own here. Its children get the same row pointer
    // because their offsets count from the start of the row, and the first failing child ends the
    // walk with its message in place.
    if (column->type == 13) {
        for (_dd_column **c = column->children; c && *c; ++c)
            if (!check_column(*c, row, log_children)) {
                if (log_children) log_message();
                return 0;
            }
        return 1;
    }
    if (!column->domain) return 1;
    const unsigned char *value = row + column->offset;
    bool ml = multi_language(column);
    // Only array and multi-language columns have dept elements. The floor of 1 on the next line
    // also protects the division by elements below.
    int elements = (column->flags & (DDC_ARRAY | DDC_MULA)) ? column->dept : 1;
    if (elements < 1) elements = 1;
    if (ml) {
        // The structure is checked before the elements, because the loop relies on the language
        // byte behind each text. The length passed is one element without that byte: a size of 84
        // with 4 elements gives 84 / 4 - 1 = 20.
        int status = mlvbuf_has_error(reinterpret_cast<const char *>(value), column->size / elements - 1);
        if (status != 0) {
            setMessage(" %s is not a correct MLV: %s", column->name, mlvbuf_status_description(status));
            return 0;
        }
    }
    // Elements lie back to back, a multi-language one being a byte longer. With a clen of 4 they
    // start at 0, 4, 8 in an array and at 0, 5, 10 in a multi-language value.
    int step = column->domain->clen + (ml ? 1 : 0);
    for (int i = 0; i < elements; ++i, value += step)
        if (!check_one_value(column, value)) {
            if (ml) {
                // The loop has not advanced yet, so value still points at the failing element and
                // its language byte follows the clen text bytes. The language must be appended
                // after check_one_value, which clears the buffer and writes the main message.
                const char *language = get_data_lang(value[column->domain->clen] & MLV_LANG_MASK);
                appendMessage(" language: %s", language ? language : "");
            }
            return 0;
        }
    return 1;
}

}  // namespace

extern "C" void setMessage(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 500 characters and still terminated, which appendMessage relies on
    // when it measures the text.
    std::vsnprintf(gMessageText, sizeof gMessageText, format, args);
    va_end(args);
}

extern "C" void appendMessage(const char *format, ...) {
    size_t used = std::strlen(gMessageText);
    va_list args;
    va_start(args, format);
    // The used length is at most 500 of the 501 bytes, so at least the terminator fits; on a full
    // buffer nothing is added.
    std::vsnprintf(gMessageText + used, sizeof gMessageText - used, format, args);
    va_end(args);
}

extern "C" void resetMessage(void) { gMessageText[0] = 0; }
extern "C" const char *getMessage(void) { return gMessageText; }

extern "C" int kfx_dd_check_enabled(void) { return user_info.domaincheck; }

extern "C" int kfx_dd_check_integer(const _dd_column *column, long value) {
    // Zero is the empty value of a number, so the range is not asked about it: an optional column
    // with the range 5 to 10 accepts 0.
    if (value == 0) return empty_result(column);
    const dd_domain *domain = column->domain;
    return domain->range && !yy_b_express(domain->range, YY_INTEGER, static_cast<int>(value)) ? DOMA_RANG : DOMA_OK;
}

extern "C" int kfx_dd_check_real(const _dd_column *column, double value) {
    if (value == 0.0) return empty_result(column);
    const dd_domain *domain = column->domain;
    // The range goes before the digits, so a value that breaks both rules reports RANG.
    if (domain->range && !yy_b_express(domain->range, YY_REAL, value)) return DOMA_RANG;
    return digit_test(domain, value);
}

// Only filling is tested for dates, with 0 as the unfilled value; a range in the domain is not
// applied. Times are treated alike.
extern "C" int kfx_dd_check_date(const _dd_column *column, long value) {
    return value == 0 ? empty_result(column) : DOMA_OK;
}

extern "C" int kfx_dd_check_time(const _dd_column *column, long value) {
    return value == 0 ? empty_result(column) : DOMA_OK;
}

// Raw data counts as unfilled when all its bytes are zero. Spaces are data here, unlike in the
// string types.
extern "C" int kfx_dd_check_raw(const _dd_column *column, const unsigned char *value) {
    if (!mandatory(column)) return DOMA_OK;
    int length = column->domain->clen;
    for (int i = 0; i < length; ++i)
        if (value[i]) return DOMA_OK;
    return DOMA_FILL;
}

// The rules run in a fixed order: high bytes, illegal set, legal set, case. A value that breaks
// several reports the first of them, even when another rule fails at an earlier character.
extern "C" int kfx_dd_check_str(const _dd_column *column, const unsigned char *value) {
    StringValue v(column, value);
    if (v.result >= 0) return v.result;
    const dd_domain *domain = column->domain;
    const char *legal = v.legal, *illegal = v.illegal;
    const auto *bytes = reinterpret_cast<const unsigned char *>(v.text.c_str());
    // Bytes above 0x7F are refused unless the column is raw data in disguise or the tolerance mode
    // is on.
    if (!dd_is_disguised_raw_column(column) && !UxsGetHighAsciiToleranceMode())
        for (const unsigned char *p = bytes; *p; ++p)
            if (*p > 0x7f) return DOMA_NOHI;
    if (illegal)
        for (const unsigned char *p = bytes; *p; ++p)
            if (std::strchr(illegal, *p)) return DOMA_ILCH;
    // Spaces pass whatever the legal set holds, because the text keeps its trailing padding and a
    // short value would otherwise fail.
    if (legal)
        for (const unsigned char *p = bytes; *p; ++p)
            if (*p != ' ' && !std::strchr(legal, *p)) return DOMA_LECH;
    for (const unsigned char *p = bytes; *p; ++p) {
        unsigned char one[2] = {*p, 0};
        if (int r = case_test(domain, one, 1)) return r;
    }
    return DOMA_OK;
}

// Works by whole characters and tests the rules on one character before it moves to the next, so
// the first offending character decides the result. This differs from kfx_dd_check_str, where each
// rule scans the whole text.
extern "C" int kfx_dd_check_mbstr(const _dd_column *column, const unsigned char *value) {
    StringValue v(column, value);
    if (v.result >= 0) return v.result;
    const dd_domain *domain = column->domain;
    int length = domain->clen;
    const char *legal = v.legal, *illegal = v.illegal;
    const auto *bytes = reinterpret_cast<const unsigned char *>(v.text.c_str());
    size_t size = v.text.size();
    for (size_t at = 0; at < size;) {
        const unsigned char *p = bytes + at;
        int n = uxs::charLength(p, size - at);
        // Without this stop a length of 0 would never advance the loop, and a negative one would
        // become a huge copy size.
        if (n <= 0) break;
        // There is room for a four-byte character and the terminator that the zero fill leaves
        // behind it.
        unsigned char one[5] = {};
        std::memcpy(one, p, n);
        auto set_of = [](const char *set) { return reinterpret_cast<const unsigned char *>(set); };
        if (illegal && UxsStringChr(set_of(illegal), one)) return DOMA_ILCH;
        if (legal && !(n == 1 && *p == ' ') && !UxsStringChr(set_of(legal), one)) return DOMA_LECH;
        if (int r = case_test(domain, one, n)) return r;
        at += static_cast<size_t>(n);
    }
    if (UxsGetMode() > 1) {
        // Padding must not count towards the width, so trailing spaces and zero bytes are dropped
        // first: "AB" in an 8-byte column is measured over 2 bytes.
        int last = length;
        while (last > 0 && (value[last - 1] == ' ' || value[last - 1] == 0)) --last;
        if (UxsStringDisplayWidth(value, last) > domain->positions) return DOMA_PLEN;
    }
    return DOMA_OK;
}

// Reads the value in the width of its type, runs the typed test and prepares a printable form,
// which is used only on failure. A column without a domain and a type not listed here are valid
// and leave the message empty.
extern "C" int check_one_value(const _dd_column *column, const unsigned char *value) {
    resetMessage();
    const dd_domain *domain = column->domain;
    if (!domain) return 1;
    int length = domain->clen;
    int result = DOMA_OK;
    char number[kMessageSize + 1] = {};  // "%f" of a double takes up to 317 characters
    std::string shown;
    switch (column->type) {
        case 1:
        case 11:
        case 2:
        case 3: {
            long v = be_value(value, column->type == 2 ? 2 : column->type == 3 ? 4 : 1);
            result = kfx_dd_check_integer(column, v);
            std::snprintf(number, sizeof number, "%ld", v);
            break;
        }
        case 4:
        case 5: {
            double v;
            if (column->type == 4) {
                float f;
                // The value may lie at any offset in the row, so it is copied out rather than read
                // through a pointer that might be misaligned.
                std::memcpy(&f, value, sizeof f);
                v = f;
            } else {
                std::memcpy(&v, value, sizeof v);
            }
            result = kfx_dd_check_real(column, v);
            std::snprintf(number, sizeof number, "%f", v);
            break;
        }
        case 7:
        case 8: {
            long v = be_value(value, 4);
            result = column->type == 7 ? kfx_dd_check_date(column, v) : kfx_dd_check_time(column, v);
            std::snprintf(number, sizeof number, "%ld", v);
            break;
        }
        case 6:
        case 14:
            result = column->type == 6 ? kfx_dd_check_str(column, value) : kfx_dd_check_mbstr(column, value);
            shown.assign(reinterpret_cast<const char *>(value), length);
            break;
        case 15:
            result = kfx_dd_check_raw(column, value);
            hex_of(value, length, shown);
            break;
        default:
            return 1;
    }
    if (result == DOMA_OK) return 1;
    // Only the numeric and date types fill number, and a zero still prints as "0", so an empty
    // text means a string or raw value, which is shown in quotes.
    if (*number)
        setMessage("%s not according to %s (value %s)", column->name, domaErrStr[result], number);
    else
        setMessage("%s not according to %s (value '%.*s')", column->name, domaErrStr[result],
                   static_cast<int>(shown.size()), shown.data());
    return 0;
}

extern "C" int check_child_columns(_dd_column *const *children, const unsigned char *row) {
    for (_dd_column *const *c = children; c && *c; ++c)
        if (!check_column(*c, row, false)) {
            log_message();
            return 0;
        }
    return 1;
}

// Who logs depends on the type: a combined column is logged by check_child_columns, while for any
// other column only the message is set and the caller decides.
extern "C" int check_column_in_rowbuf(const _dd_column *column, const unsigned char *row) {
    if (column->type == 13) return check_child_columns(column->children, row);
    return check_column(column, row, false);
}

extern "C" int kfx_dd_check_column(const _dd_column *column, const unsigned char *row) {
    if (!kfx_dd_check_enabled()) return 1;
    if (check_column_in_rowbuf(column, row)) return 1;
    // A combined column has already been logged one level down; logging it here too would repeat
    // the line.
    if (column->type != 13) log_message();
    return 0;
}

extern "C" int kfx_dd_check(const _dd_table *table, const unsigned char *row) {
    if (!kfx_dd_check_enabled()) return 1;
    for (int i = 0; i < table->ncolumns; ++i)
        if (!kfx_dd_check_column(&table->columns[i], row)) return 0;
    return 1;
}

extern "C" const char *kfx_domain_check(const _dd_table *table, const unsigned char *row) {
    for (int i = 0; i < table->ncolumns; ++i) {
        const _dd_column *c = &table->columns[i];
        // Combined columns are passed over, so the name returned is that of a column with its own
        // value. It points into the table description and is not the caller's to free.
        if (c->type != 13 && !check_column(c, row, false)) return c->name;
    }
    return nullptr;
}

// Mirrors the typed tests and must change with them. The fill rule does not count: a column that
// is only mandatory gives 0.
extern "C" int kfx_dd_column_has_domain_constraints(const _dd_column *column) {
    const dd_domain *d = column->type == 13 ? nullptr : column->domain;
    if (!d) return 0;
    switch (column->type) {
        case 1:
        case 2:
        case 3:
        case 11:
            return d->range != nullptr;
        case 4:
        case 5:
            return d->range != nullptr || d->digv != 0;
        case 6:
        case 14: {
            const char *legal = nullptr, *illegal = nullptr;
            legal_sets(d, &legal, &illegal);
            if (d->range || d->convert || legal || illegal) return 1;
            // Without any rule in the domain a string can still fail: a single-byte one on high
            // bytes unless these are tolerated, a multi-byte one on its display width in modes
            // above 1.
            return column->type == 6 ? !UxsGetHighAsciiToleranceMode() : UxsGetMode() > 1;
        }
        default:
            return 0;
    }
}

extern "C" void init_ref_counts(kfx_ref_counts *record, const _dd_column *column) {
    record->delete_counter = record->update_counter = -1;
    int count = 0;
    dd_ref_node **refs = ddto_ref_list(column->name, &count);
    for (int i = 0; refs && i < count; ++i) {
        if (!refs[i]) continue;
        // Two three-bit fields are taken from the flag: bits 2 to 4 for updates, bits 5 to 7 for
        // deletes. A flag of 0x24 gives 1 for both, 0x20 gives update 0 and delete 1.
        int update = (refs[i]->flag >> 2) & 7, remove = (refs[i]->flag >> 5) & 7;
        // The first reference with a delete field of 1 settles both counters, even if a later one
        // has an update field of 1. The second loop runs only when no reference has such a delete
        // field.
        if (remove == 1) {
            record->delete_counter = 0;
            record->update_counter = update == 1 ? 0 : -1;
            return;
        }
    }
    for (int i = 0; refs && i < count; ++i)
        if (refs[i] && ((refs[i]->flag >> 2) & 7) == 1) {
            record->update_counter = 0;
            return;
        }
}
