// Multi-language value buffers: the consistency rules, the merge of an edited language into a
// stored value, and the re-layout of array and multi-language elements.
#include "al_1/mlvbuf.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "al_1/data_langs.h"

namespace {

// Validates, merges and widens buffers that hold one fixed-size text slot per language, slot 0
// being the base language. The check reports the first broken rule as a number that indexes this
// table, so the order of the texts must match its return values. The merge works on private copies
// of both inputs, takes over the edited slots, flags the others that may be outdated and then
// refreshes those that only repeat another language. The exported functions add the configured
// number of languages to these two operations.
const char *const kStatusTexts[] = {
    "no error in mlv",
    "every language that falls back, falls back to the same language as the base language",
    "identical language indicators imply identical descriptions",
    "fallback to a language that needs to be checked",
    "base language never needs to be checked",
    "no mix of empty and non-empty descriptions within a multilanguage value",
    "empty description implies language indicator \"und\"",
    "language indicator \"und\" implies an empty description",
    "a status byte of this multilanguage value contains an error",
    "a language indicator of this multilanguage value is not valid",
};

class Slots {
public:
    Slots(const char *buf, int len) : buf_(buf), len_(len > 0 ? len : 0) {}
    // With len 10 a slot takes 11 bytes, so slot 2 starts at offset 22 and its status byte is at
    // 32.
    const char *text(int i) const { return buf_ + static_cast<size_t>(i) * (len_ + 1); }
    unsigned char status(int i) const { return static_cast<unsigned char>(text(i)[len_]); }
    int indicator(int i) const { return status(i) & MLV_LANG_MASK; }
    bool empty(int i) const {
        if (len_ <= 0) return true;
        // Blanks up to a NUL or the full length count as empty; bytes after the NUL are ignored
        // here, whereas same_text compares them too.
        const char *t = text(i);
        for (int j = 0; j < len_ && t[j] != '\0'; ++j)
            if (t[j] != ' ') return false;
        return true;
    }
    // Text under "und" is the one insignificant state; an empty "und" slot is significant, so a
    // merge can take over a deleted text.
    bool significant(int i) const { return indicator(i) != MLV_LANG_UND || empty(i); }
    bool same_text(int i, int j) const { return len_ <= 0 || memcmp(text(i), text(j), len_) == 0; }

private:
    const char *buf_;
    int len_;
};

int slot_size(int len) { return (len > 0 ? len : 0) + 1; }

}  // namespace

namespace mlv {

int check(const char *buf, int len, int languages, bool database_check) {
    if (languages <= 0) return 0;
    Slots s(buf, len);
    const int base = s.indicator(0);
    const bool base_empty = s.empty(0);
    int first_und = -1;
    for (int i = 0; i < languages; ++i) {
        unsigned char status = s.status(i);
        if (!(status & MLV_STATUS_VALID)) return 8;
        int e = status & MLV_LANG_MASK;
        if (e >= languages) {
            if (e != MLV_LANG_UND) return 9;
            if (base != MLV_LANG_UND) return 1;
            if (first_und < 0)
                first_und = i;
            else if (!s.same_text(i, first_und))
                return 2;
        } else {
            // A slot holds its own language or the one the base holds. Indicators 0, 0, 2 pass if
            // slots 0 and 1 have the same text; 0, 1, 1 fail at slot 2, because the base holds 0.
            if (e != i && e != base) return 1;
            if (e != i && !s.same_text(i, e)) return 2;
        }
        if (status & MLV_STATUS_CHECK) {
            // Only a slot with its own text may carry the check flag; a fallback or "und" slot may
            // not.
            if (e != i) return 3;
            if (i == 0) return 4;
        }
        bool empty = s.empty(i);
        if (empty != base_empty) return 5;
        if (empty && e != MLV_LANG_UND) return 6;
        if (database_check && !empty && e == MLV_LANG_UND) return 7;
    }
    return 0;
}

void merge(const char *stored, const char *edited, char *out, int language, int len, int languages) {
    if (languages <= 0 || language < 0 || language >= languages) return;
    const size_t size = static_cast<size_t>(slot_size(len));
    const size_t total = size * languages;
    // Because both inputs are copied before out is written, out may be either of them, which the
    // merge-to-first and merge-to-second functions rely on.
    std::vector<char> work(stored, stored + total);
    // the edited value is read from a copy: its own slot counts as significant for the merge
    std::vector<char> edit(edited, edited + total);
    Slots e(edit.data(), len);
    if (!e.significant(language)) edit[language * size + size - 1] = static_cast<char>(MLV_STATUS_VALID | language);
    const bool base_edited = e.significant(0);
    // This is a view of work, not a snapshot: later calls see the slots already replaced in the
    // loop.
    Slots w(work.data(), len);
    std::vector<bool> marked(languages, false);
    for (int i = 0; i < languages; ++i) {
        char *slot = work.data() + i * size;
        bool take = i == language || (i == 0 ? base_edited : e.significant(i));
        if (take) {
            memcpy(slot, edit.data() + i * size, size);
            continue;
        }
        // A new base text puts every slot not taken from the edit in doubt. If the base was not
        // edited, only stored text under "und" is marked.
        if (base_edited) {
            marked[i] = true;
        } else if (!w.significant(i)) {
            int source = w.indicator(i) == MLV_LANG_UND ? language : w.indicator(i);
            marked[i] = source < languages && e.significant(source);
        }
        if (marked[i]) slot[size - 1] = static_cast<char>(slot[size - 1] | MLV_STATUS_CHECK);
    }
    int fallback = w.indicator(0) == MLV_LANG_UND ? language : w.indicator(0);
    if (fallback < languages) {
        // Marked slots with their own language keep their text and the check flag; the others
        // receive the whole fallback slot, status byte included. For example, with three slots
        // stored as "und" text and only language 1 edited, the fallback is 1, so slots 0 and 2
        // become copies of slot 1 with indicator 1.
        for (int i = 0; i < languages; ++i)
            if (marked[i] && w.indicator(i) != i && i != fallback)
                memcpy(work.data() + i * size, work.data() + fallback * size, size);
    }
    memcpy(out, work.data(), total);
}

}  // namespace mlv

extern "C" {

int mlvbuf_has_error_ex(const char *buf, int len, int database_check) {
    return mlv::check(buf, len, get_no_data_langs(), database_check != 0);
}

int mlvbuf_has_error(const char *buf, int len) { return mlvbuf_has_error_ex(buf, len, 0); }

int mlvbuf_has_error_for_db(const char *buf, int len) { return mlvbuf_has_error_ex(buf, len, 1); }

const char *mlvbuf_status_description(int status) {
    if (status < 0 || status >= static_cast<int>(sizeof kStatusTexts / sizeof kStatusTexts[0]))
        return "missing a case label for input argument MLVStatus";
    return kStatusTexts[status];
}

void mlvbuf_merge_to_buffer(const char *stored, const char *edited, char *out, int language, int len) {
    mlv::merge(stored, edited, out, language, len, get_no_data_langs());
}

void mlvbuf_merge_to_first(char *stored, const char *edited, int language, int len) {
    mlvbuf_merge_to_buffer(stored, edited, stored, language, len);
}

void mlvbuf_merge_to_second(const char *stored, char *edited, int language, int len) {
    mlvbuf_merge_to_buffer(stored, edited, edited, language, len);
}

char *ml_expand_array_or_MLV(char *out, int out_len, const char *in, int in_len, int n, int is_mlv) {
    // n is tested first because the other conditions divide by it. Elements may not shrink, which
    // keeps the padding length below from going negative, and a multi-language element needs at
    // least its status byte.
    if (n < 1 || in_len < 0 || out_len / n < in_len / n || in_len / n < (is_mlv ? 1 : 0)) {
        errno = EINVAL;
        return nullptr;
    }
    const int in_size = in_len / n, out_size = out_len / n;
    const int status = is_mlv ? 1 : 0;
    const int in_text = in_size - status, out_text = out_size - status;
    for (int i = n; i-- > 0;) {  // from the end, so that out may hold in at its start
        const char *src = in + static_cast<size_t>(i) * in_size;
        char *dst = out + static_cast<size_t>(i) * out_size;
        // Read before the text moves: when out equals in, the padding of element 0 overwrites this
        // byte. Growing elements from 11 to 21 bytes moves the status of element 0 from offset 10
        // to 20.
        char status_byte = is_mlv ? src[in_text] : 0;
        memmove(dst, src, in_text);
        memset(dst + in_text, ' ', out_text - in_text);
        if (is_mlv) dst[out_text] = status_byte;
    }
    return out;
}

int mlvbuf_get_lang_ind(const char *status) { return *status & MLV_LANG_MASK; }

// The byte is rebuilt from the indicator and the valid bit, so a pending check flag is cleared:
// 0xC1 set to language 2 becomes 0x42 and 1 is returned.
int mlvbuf_set_lang_ind(char *status, int language) {
    int old = *status & MLV_LANG_MASK;
    *status = static_cast<char>((language & MLV_LANG_MASK) | MLV_STATUS_VALID);
    return old;
}

int mlvbuf_get_lang_ind_or_else(const char *status, int otherwise) {
    int language = *status & MLV_LANG_MASK;
    return language == MLV_LANG_UND ? otherwise : language;
}

}  // extern "C"
