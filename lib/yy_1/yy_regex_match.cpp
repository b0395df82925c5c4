// The backtracking matcher of step code over NUL-terminated UXS text. Backtracking runs on
// an explicit back stack of text positions (no recursion); once a match has taken many
// steps, failed (operation, position) pairs are remembered so that no pattern takes
// exponential time, and a pattern with back-references gives up after a fixed budget.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "yy_1/yy_internal.h"
#include "yy_1/yy_step_code.h"

extern "C" {
const char *loc1 = nullptr;
const char *loc2 = nullptr;
const char *braslist[9];
const char *braelist[9];
int sback_stack_len = 0;
}

namespace {

using namespace yy;
using uchar = unsigned char;

const uchar **sback_stack = nullptr;
size_t sback_stack_top = 0;

// Steps after which failures are remembered, and the budget of a pattern that cannot be.
constexpr long MEMO_AFTER_STEPS = 1L << 16;
constexpr long STEP_BUDGET = 1L << 26;
constexpr size_t MEMO_MAX_BITS = size_t{1} << 28;

// Makes room for at least `entries` positions; false when memory is short.
bool reserve_back_stack(size_t entries, bool keep) {
    if (entries <= static_cast<size_t>(sback_stack_len)) return true;
    if (entries > 0x7fffffff) return false;
    const uchar **grown;
    if (keep) {
        grown = static_cast<const uchar **>(realloc(sback_stack, entries * sizeof *grown));
    } else {
        free(sback_stack);
        sback_stack = nullptr;
        sback_stack_len = 0;
        grown = static_cast<const uchar **>(malloc(entries * sizeof *grown));
    }
    if (grown == nullptr) return false;
    sback_stack = grown;
    sback_stack_len = static_cast<int>(entries);
    return true;
}

bool push_position(const uchar *p) {
    if (sback_stack_top == static_cast<size_t>(sback_stack_len) &&
        !reserve_back_stack(2 * static_cast<size_t>(sback_stack_len), true))
        return false;
    sback_stack[sback_stack_top++] = p;
    return true;
}

// Bytes that one character-matching operation takes at lp, 0 when it does not match.
int match_one(const uchar *op, const uchar *lp) {
    if (*lp == 0) return 0;
    int length = uxs_char_length(lp);
    switch (*op & ~STEP_REPEAT_MASK) {
    case STEP_CHAR:
        if (op[1] != UXS_LEAD) return (length == 1 && *lp == op[1]) ? 1 : 0;
        return (length == 4 && memcmp(lp, op + 1, 4) == 0) ? 4 : 0;
    case STEP_ANY:
        return length;
    case STEP_BYTE_CLASS: {
        const uchar *bits = op + 1;
        if (length == 4) return (bits[0] & 1) ? 4 : 0;
        return (bits[*lp / 8] >> (*lp % 8)) & 1 ? 1 : 0;
    }
    case STEP_RANGE_CLASS:
    case STEP_NEGATED_RANGE_CLASS: {
        uint32_t c = length == 4 ? read_be32(lp) : *lp;
        uint32_t entries = read_be32(op + 1);
        const uchar *e = op + 9;
        bool inside = false;
        for (uint32_t k = 0; k < entries && !inside; ++k) {
            int l1, l2;
            uint32_t first = step_char(e, &l1);
            uint32_t last = step_char(e + l1, &l2);
            e += l1 + l2;
            inside = first <= c && c <= last;
        }
        bool negated = (*op & ~STEP_REPEAT_MASK) == STEP_NEGATED_RANGE_CLASS;
        return inside != negated ? length : 0;
    }
    default:
        return 0;
    }
}

// Bytes of a copy of group's last match at lp, -1 when the text does not continue with it.
long match_group(int group, const uchar *lp) {
    const char *s = braslist[group], *e = braelist[group];
    if (s == nullptr || e == nullptr || e < s) return 0;
    size_t n = static_cast<size_t>(e - s);
    for (size_t k = 0; k < n; ++k)
        if (lp[k] != static_cast<uchar>(s[k])) return -1;
    return static_cast<long>(n);
}

class Matcher {
  public:
    Matcher(const uchar *code, size_t text_length) : code_(code), text_length_(text_length) {}

    bool at(const uchar *lp, const uchar *ep);
    bool gave_up() const { return gave_up_; }

  private:
    struct Frame {
        const uchar *next;  // code after the repeated operation
        size_t base;        // its first back-stack entry
        size_t top;         // one past its current candidate
    };

    bool count_step();
    void enable_memo();
    size_t memo_bit(const uchar *next, const uchar *lp) const {
        return static_cast<size_t>(memo_id_[static_cast<size_t>(next - code_)]) * (text_length_ + 1) +
               static_cast<size_t>(lp - text_);
    }
    bool known_failure(const uchar *next, const uchar *lp) const {
        if (memo_.empty()) return false;
        size_t b = memo_bit(next, lp);
        return (memo_[b / 64] >> (b % 64)) & 1;
    }
    void remember_failure(const uchar *next, const uchar *lp) {
        if (memo_.empty()) return;
        size_t b = memo_bit(next, lp);
        memo_[b / 64] |= uint64_t{1} << (b % 64);
    }

    const uchar *code_;
    const uchar *text_ = nullptr;
    size_t text_length_;
    std::vector<Frame> frames_;
    std::vector<uint64_t> memo_;
    std::vector<int> memo_id_;
    long steps_ = 0;
    long budget_ = STEP_BUDGET;
    bool linear_ = false;
    bool memo_tried_ = false;
    bool gave_up_ = false;

  public:
    void set_text(const uchar *text) { text_ = text; }
};

bool Matcher::count_step() {
    if (++steps_ == MEMO_AFTER_STEPS && !memo_tried_) enable_memo();
    if (steps_ > budget_ && memo_.empty() && !linear_) gave_up_ = true;
    return !gave_up_;
}

// Numbers the continuation of every repeated operation and allocates one failure bit per
// continuation and text position; not possible with back-references, whose outcome depends
// on what the groups matched.
void Matcher::enable_memo() {
    memo_tried_ = true;
    const uchar *p = code_;
    if (*p == STEP_ANCHOR) ++p;
    std::vector<size_t> continuations;
    bool backrefs = false;
    for (;;) {
        uchar op = *p;
        if (op == STEP_SUCCESS) break;
        bool group = op == STEP_GROUP_START || op == STEP_GROUP_END;
        backrefs = backrefs || (!group && (op & ~STEP_REPEAT_MASK) == STEP_BACKREF);
        p += 1 + step_operand_length(p);
        if (!group && (op & STEP_REPEAT_MASK) == STEP_COUNT) p += 2;
        if (!group && (op & STEP_REPEAT_MASK) != 0) continuations.push_back(static_cast<size_t>(p - code_));
    }
    // Without repeats nothing backtracks: the work is bounded by positions times operations.
    linear_ = continuations.empty();
    budget_ = STEP_BUDGET + 16 * static_cast<long>((text_length_ + 1) * (static_cast<size_t>(p - code_) + 1));
    size_t bits = continuations.size() * (text_length_ + 1);
    if (backrefs || linear_ || bits > MEMO_MAX_BITS) return;
    try {
        memo_id_.assign(static_cast<size_t>(p - code_) + 1, 0);
        for (size_t k = 0; k < continuations.size(); ++k) memo_id_[continuations[k]] = static_cast<int>(k);
        memo_.assign((bits + 63) / 64, 0);
    } catch (...) {
        memo_.clear();
    }
}

bool Matcher::at(const uchar *lp, const uchar *ep) {
    frames_.clear();
    sback_stack_top = 0;
    for (;;) {
        bool failed = false;
        while (!failed) {
            if (!count_step()) return false;
            uchar op = *ep;
            if (op == STEP_SUCCESS) {
                loc2 = reinterpret_cast<const char *>(lp);
                return true;
            }
            if (op == STEP_END_OF_TEXT) {
                failed = *lp != 0;
                ++ep;
                continue;
            }
            if (op == STEP_GROUP_START || op == STEP_GROUP_END) {
                (op == STEP_GROUP_START ? braslist : braelist)[ep[1]] = reinterpret_cast<const char *>(lp);
                ep += 2;
                continue;
            }
            const uchar *operation = ep;
            unsigned repeat = op & STEP_REPEAT_MASK;
            bool backref = (op & ~STEP_REPEAT_MASK) == STEP_BACKREF;
            ep += 1 + step_operand_length(ep);
            if (repeat == 0) {
                long n = backref ? match_group(operation[1], lp) : match_one(operation, lp);
                if (n <= 0 && !(backref && n == 0)) failed = true;
                lp += n > 0 ? n : 0;
                continue;
            }
            long minimum = 0, maximum = -1;  // -1: no maximum
            if (repeat == STEP_COUNT) {
                minimum = ep[0];
                maximum = ep[1] == STEP_NO_MAXIMUM ? minimum + STEP_OPEN_COUNT_LIMIT : ep[1];
                ep += 2;
            }
            // Mandatory part, then as many more as match, each end on the back stack.
            long taken = 0;
            for (; taken < minimum; ++taken) {
                long n = backref ? match_group(operation[1], lp) : match_one(operation, lp);
                if (n < 0 || (n == 0 && !backref)) break;
                lp += n;
            }
            if (taken < minimum) {
                failed = true;
                continue;
            }
            Frame frame{ep, sback_stack_top, 0};
            if (!push_position(lp)) return false;
            while (maximum < 0 || taken < maximum) {
                long n = backref ? match_group(operation[1], lp) : match_one(operation, lp);
                if (n <= 0) break;  // an empty group text repeats no further
                lp += n;
                ++taken;
                if (!push_position(lp)) return false;
                if (!count_step()) return false;
            }
            frame.top = sback_stack_top;
            while (frame.top > frame.base && known_failure(ep, sback_stack[frame.top - 1])) --frame.top;
            sback_stack_top = frame.top;
            if (frame.top == frame.base) {
                sback_stack_top = frame.base;
                failed = true;
                continue;
            }
            frames_.push_back(frame);
            lp = sback_stack[frame.top - 1];
        }
        // Back to the latest repeat with a shorter run left.
        for (;;) {
            if (frames_.empty()) return false;
            Frame &f = frames_.back();
            remember_failure(f.next, sback_stack[f.top - 1]);
            --f.top;
            while (f.top > f.base && known_failure(f.next, sback_stack[f.top - 1])) --f.top;
            if (f.top > f.base) {
                sback_stack_top = f.top;
                lp = sback_stack[f.top - 1];
                ep = f.next;
                break;
            }
            sback_stack_top = f.base;
            frames_.pop_back();
            if (!count_step()) return false;
        }
    }
}

}  // namespace

extern "C" int yy_expr_step(const char *text, const yy_step_code *code) {
    if (text == nullptr || code == nullptr) return 0;
    const auto *t = reinterpret_cast<const uchar *>(text);
    size_t length = strlen(text);
    size_t needed = length + 1 < 32 ? 32 : length + 1;
    if (!reserve_back_stack(needed, false)) return 0;
    Matcher matcher(code, length);
    matcher.set_text(t);
    if (code[0] == STEP_ANCHOR) {
        if (!matcher.at(t, code + 1)) return 0;
        loc1 = text;
        return 1;
    }
    bool plain_first = code[0] == STEP_CHAR;
    for (const uchar *p = t;; p += uxs_char_length(p)) {
        if (!plain_first || match_one(code, p) > 0) {
            if (matcher.at(p, code)) {
                loc1 = reinterpret_cast<const char *>(p);
                return 1;
            }
            if (matcher.gave_up()) return 0;
        }
        if (*p == 0) return 0;
    }
}
