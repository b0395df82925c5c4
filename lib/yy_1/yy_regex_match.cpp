// The backtracking matcher of step code over NUL-terminated UXS text. Backtracking runs on
// explicit choice points (no recursion): a run of a repeated operation is a range of
// characters, a run of a back-reference a list on the back stack. Where the continuation of a
// repeat was found to fail is remembered, so that no run end is searched twice: as an
// interval of positions per continuation (which keeps chains of "%" or ".*" linear in the
// text) and, once a match has taken many steps, as a mark per continuation and position.
// With back-references an outcome also depends on what the groups matched, so each memory
// carries a stamp of the groups' state. A search that still exceeds its step budget ends
// with -1: the matcher cannot tell whether the text matches.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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

// Steps after which failures are marked per position, the budget of a search whose work
// the marks cannot bound, and the most marks kept.
constexpr long MEMO_AFTER_STEPS = 1L << 16;
constexpr long STEP_BUDGET = 1L << 26;
constexpr size_t MEMO_MAX_ENTRIES = size_t{1} << 22;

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

// A repeated operation's choice point: the run ends it may give back, longest first.
// The ends of an operation's run are consecutive characters, the range [lo, cur]; those of a
// back-reference's run are back-stack entries [base, top).
struct Frame {
    const uchar *next;  // code after the repeated operation
    size_t continuation;
    uint32_t stamp;  // the groups' state when the repeat began
    bool contiguous;
    const uchar *lo, *cur;
    size_t base, top;
};

// Text offsets [lo, hi] at which a continuation is known to fail in the groups' state stamp.
struct Interval {
    uint32_t stamp;
    size_t lo, hi;
};

// The matcher's storage, kept for the process and only grown, so that a match allocates
// only when a longer text or pattern than any before needs more room.
struct Storage {
    std::vector<Frame> frames;            // the choice points of the current path
    std::vector<size_t> continuation_of;  // per code offset, the number of a continuation
    std::vector<Interval> intervals;      // per continuation
    std::vector<uint32_t> marks;          // per continuation and position: stamp of a failure
    std::vector<uint8_t> starts;          // per text byte in text with four-byte characters: 1 at a character
    uint32_t last_stamp = 0;
    long last_steps = 0;
};

Storage &storage() {
    static Storage s;
    return s;
}

// A stamp no memory holds yet.
uint32_t new_stamp() {
    Storage &s = storage();
    if (s.last_stamp == UINT32_MAX) {
        std::fill(s.marks.begin(), s.marks.end(), 0);
        for (Interval &i : s.intervals) i.stamp = 0;
        s.last_stamp = 0;
    }
    return ++s.last_stamp;
}

class Matcher {
public:
    Matcher(const uchar *code, const uchar *text, size_t text_length)
        : s_(storage()), code_(code), text_(text), text_length_(text_length), stamp_(new_stamp()) {}

    bool at(const uchar *lp, const uchar *ep);
    bool gave_up() const { return gave_up_; }
    long steps() const { return steps_; }
    // Whether the text is free of four-byte characters (found out at the first question).
    bool narrow() {
        if (narrow_ < 0) narrow_ = memchr(text_, UXS_LEAD, text_length_) == nullptr;
        return narrow_ != 0;
    }

private:
    bool prepare();
    bool count_step();
    // Ends the search without an answer (memory is short).
    bool give_up() {
        gave_up_ = true;
        return false;
    }
    void enable_marks();
    bool select(Frame &f);
    bool skip_known_interval(Frame &f);
    void failed_at(const Frame &f, size_t lo, size_t hi);
    bool map_starts(const uchar *p);
    // The start of the character before p; p is after the first character and mapped.
    const uchar *before(const uchar *p) const {
        if (narrow_ == 1) return p - 1;
        do --p;
        while (s_.starts[offset(p)] == 0);
        return p;
    }
    const uchar *last_start_holding(int c, const uchar *lo, const uchar *p) const;
    bool exhausted(const Frame &f) const { return f.contiguous ? f.cur < f.lo || f.cur == nullptr : f.top == f.base; }
    const uchar *candidate(const Frame &f) const { return f.contiguous ? f.cur : sback_stack[f.top - 1]; }
    void drop(Frame &f) {
        if (!f.contiguous)
            --f.top;
        else if (f.cur == f.lo)
            f.cur = nullptr;
        else
            f.cur = before(f.cur);
    }
    size_t offset(const uchar *p) const { return static_cast<size_t>(p - text_); }
    size_t mark(const Frame &f, size_t at) const { return f.continuation * (text_length_ + 1) + at; }
    bool known_failure(const Frame &f, const uchar *lp) const {
        return marks_ && s_.marks[mark(f, offset(lp))] == f.stamp;
    }

    Storage &s_;
    const uchar *code_;
    const uchar *text_;
    size_t text_length_;
    uint32_t stamp_;
    int narrow_ = -1;
    size_t mapped_ = 0;  // in text with four-byte characters: the first character start not noted
    size_t depth_ = 0;
    size_t continuations_ = 0;
    long steps_ = 0;
    long budget_ = STEP_BUDGET;
    bool backrefs_ = false;
    bool linear_ = false;
    bool prepared_ = false;
    bool marks_ = false;
    bool gave_up_ = false;
};

// Numbers the continuations of the code's repeats and sets the budget; done when the
// first repeat is reached, so that a match without one does not walk the code.
bool Matcher::prepare() {
    prepared_ = true;
    const uchar *p = code_;
    if (*p == STEP_ANCHOR) ++p;
    try {
        for (;;) {
            uchar op = *p;
            if (op == STEP_SUCCESS) break;
            bool group = op == STEP_GROUP_START || op == STEP_GROUP_END;
            backrefs_ = backrefs_ || (!group && (op & ~STEP_REPEAT_MASK) == STEP_BACKREF);
            p += 1 + step_operand_length(p);
            if (!group && (op & STEP_REPEAT_MASK) == STEP_COUNT) p += 2;
            if (group || (op & STEP_REPEAT_MASK) == 0) continue;
            size_t at = static_cast<size_t>(p - code_);
            // Only the entries at continuations are read, so the others are left as they are.
            if (s_.continuation_of.size() <= at) s_.continuation_of.resize(at + 1);
            s_.continuation_of[at] = continuations_++;
        }
        if (s_.frames.size() < continuations_) s_.frames.resize(continuations_);
        if (s_.intervals.size() < continuations_) s_.intervals.resize(continuations_, Interval{0, 0, 0});
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Without repeats nothing backtracks: the work is bounded by positions times operations.
    linear_ = continuations_ == 0;
    budget_ = STEP_BUDGET + 16 * static_cast<long>((text_length_ + 1) * (static_cast<size_t>(p - code_) + 1));
    if (backrefs_) stamp_ = new_stamp();  // the groups' state from here on
    return true;
}

bool Matcher::count_step() {
    ++steps_;
    if (steps_ < MEMO_AFTER_STEPS) return !gave_up_;
    if (!prepared_ && !prepare()) return give_up();
    if (steps_ == MEMO_AFTER_STEPS) enable_marks();
    // Marks bound the work of a pattern without back-references; with them the groups'
    // states can be too many.
    if (steps_ > budget_ && (backrefs_ || !marks_) && !linear_) gave_up_ = true;
    return !gave_up_;
}

// One mark per continuation and text position, when they fit.
void Matcher::enable_marks() {
    size_t entries = continuations_ * (text_length_ + 1);
    if (linear_ || entries > MEMO_MAX_ENTRIES) return;
    try {
        if (s_.marks.size() < entries) s_.marks.resize(entries, 0);
        marks_ = true;
    } catch (const std::bad_alloc &) {
        marks_ = false;
    }
}

// Notes the character starts of a text with four-byte characters up to p, a character start
// (runs are walked back by them); false when memory is short.
bool Matcher::map_starts(const uchar *p) {
    size_t to = offset(p);
    if (to < mapped_) return true;
    try {
        if (s_.starts.size() <= text_length_) s_.starts.resize(text_length_ + 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    while (mapped_ <= to) {
        int n = uxs_char_length(text_ + mapped_);
        s_.starts[mapped_] = 1;
        for (int k = 1; k < n; ++k) s_.starts[mapped_ + static_cast<size_t>(k)] = 0;
        mapped_ += static_cast<size_t>(n);
    }
    return true;
}

// The last character start in [lo, p] that holds the one-byte character c, nullptr when
// there is none (in four-byte characters c may be a further byte).
const uchar *Matcher::last_start_holding(int c, const uchar *lo, const uchar *p) const {
    size_t n = static_cast<size_t>(p - lo) + 1;
    for (;;) {
        const auto *hit = static_cast<const uchar *>(memrchr(lo, c, n));
        if (hit == nullptr || narrow_ == 1 || s_.starts[offset(hit)] != 0) return hit;
        n = static_cast<size_t>(hit - lo);
    }
}

// Notes that f's continuation fails at the characters that start at the text offsets
// [lo, hi]; the interval takes in the whole character at hi, so that neighbours join.
void Matcher::failed_at(const Frame &f, size_t lo, size_t hi) {
    hi += static_cast<size_t>(uxs_char_length(text_ + hi) - 1);
    if (marks_)
        for (size_t at = lo; at <= hi; ++at) s_.marks[mark(f, at)] = f.stamp;
    Interval &known = s_.intervals[f.continuation];
    if (known.stamp == f.stamp && lo <= known.hi + 1 && known.lo <= hi + 1) {
        known.lo = std::min(known.lo, lo);
        known.hi = std::max(known.hi, hi);
    } else {
        known = Interval{f.stamp, lo, hi};
    }
}

// Moves a byte-range frame below the interval of ends known to fail that holds its current
// end; false when there is none.
bool Matcher::skip_known_interval(Frame &f) {
    const Interval &known = s_.intervals[f.continuation];
    size_t at = offset(f.cur);
    if (known.stamp != f.stamp || at < known.lo || at > known.hi) return false;
    f.cur = text_ + known.lo > f.lo ? before(text_ + known.lo) : nullptr;
    return true;
}

// Moves f to its longest remaining end that is worth trying: not known to fail and, when
// the rest starts with a plain character, at that character. False when none is left.
bool Matcher::select(Frame &f) {
    int need = (f.next[0] == STEP_CHAR && f.next[1] != UXS_LEAD) ? f.next[1] : -1;
    while (!exhausted(f)) {
        if (f.contiguous && skip_known_interval(f)) continue;
        if (f.contiguous && need >= 0 && *f.cur != need) {
            const uchar *hit = last_start_holding(need, f.lo, f.cur);
            const uchar *from = f.cur;
            f.cur = hit;
            failed_at(f, hit == nullptr ? offset(f.lo) : offset(f.cur) + 1, offset(from));
            if (!count_step()) return false;
            continue;
        }
        const uchar *c = candidate(f);
        if ((need < 0 || *c == need) && !known_failure(f, c)) return true;
        if (f.contiguous) failed_at(f, offset(c), offset(c));
        if (!count_step()) return false;
        drop(f);
    }
    return false;
}

bool Matcher::at(const uchar *lp, const uchar *ep) {
    depth_ = 0;
    sback_stack_top = 0;
    const uchar *text_end = text_ + text_length_;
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
                if (backrefs_) stamp_ = new_stamp();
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
            // Mandatory part, then as many more as match.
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
            if (op == (STEP_ANY | STEP_STAR) && ep[0] == STEP_END_OF_TEXT && ep[1] == STEP_SUCCESS) {
                loc2 = reinterpret_cast<const char *>(text_end);  // ".*$" and a trailing "%"
                return true;
            }
            if (!prepared_ && !prepare()) return give_up();
            size_t continuation = s_.continuation_of[static_cast<size_t>(ep - code_)];
            Frame frame{ep, continuation, stamp_, false, nullptr, nullptr, sback_stack_top, 0};
            bool any = (operation[0] & ~STEP_REPEAT_MASK) == STEP_ANY;
            if (!backref && narrow()) {
                frame.contiguous = true;
                frame.lo = lp;
                size_t room = static_cast<size_t>(text_end - lp);
                size_t limit = maximum < 0 ? room : std::min(room, static_cast<size_t>(maximum - taken));
                if (any) {
                    lp += limit;
                } else {
                    const uchar *stop = lp + limit;
                    while (lp < stop && match_one(operation, lp) > 0) ++lp;
                }
                frame.cur = lp;
            } else if (!backref) {
                frame.contiguous = true;
                frame.lo = lp;
                if (any && maximum < 0) {
                    lp = text_end;
                } else {
                    for (int n; (maximum < 0 || taken < maximum) && (n = match_one(operation, lp)) > 0; ++taken)
                        lp += n;
                }
                if (!map_starts(lp)) return give_up();
                frame.cur = lp;
            } else {
                if (!push_position(lp)) return give_up();
                while (maximum < 0 || taken < maximum) {
                    long n = backref ? match_group(operation[1], lp) : match_one(operation, lp);
                    if (n <= 0) break;  // an empty group text repeats no further
                    lp += n;
                    ++taken;
                    if (!push_position(lp)) return give_up();
                    if (!count_step()) return false;
                }
                frame.top = sback_stack_top;
            }
            if (!select(frame)) {
                sback_stack_top = frame.base;
                failed = true;
                continue;
            }
            if (!frame.contiguous) sback_stack_top = frame.top;
            s_.frames[depth_++] = frame;
            lp = candidate(frame);
        }
        // Back to the latest repeat with a shorter run left.
        for (;;) {
            if (depth_ == 0) return false;
            Frame &f = s_.frames[depth_ - 1];
            const uchar *tried = candidate(f);
            if (f.contiguous)
                failed_at(f, offset(tried), offset(tried));
            else if (marks_)
                s_.marks[mark(f, offset(tried))] = f.stamp;
            drop(f);
            if (select(f)) {
                if (!f.contiguous) sback_stack_top = f.top;
                lp = candidate(f);
                ep = f.next;
                break;
            }
            sback_stack_top = f.base;
            --depth_;
            if (!count_step()) return false;
        }
    }
}

// Whether the first operation needs one character that match_one can test.
bool needs_a_first_character(const uchar *code) {
    uchar op = code[0];
    if (op == STEP_GROUP_START || op == STEP_GROUP_END || op == STEP_END_OF_TEXT || op == STEP_SUCCESS) return false;
    uchar base = op & ~STEP_REPEAT_MASK;
    if (base == STEP_BACKREF) return false;
    unsigned repeat = op & STEP_REPEAT_MASK;
    if (repeat == 0) return true;
    return repeat == STEP_COUNT && code[1 + step_operand_length(code)] > 0;
}

// 1 with loc1 at the leftmost start where the code matches, 0 when none does, -1 when the
// budget ended the search first.
int search(Matcher &matcher, const uchar *t, const yy_step_code *code) {
    if (code[0] == STEP_ANCHOR) {
        if (matcher.at(t, code + 1)) {
            loc1 = reinterpret_cast<const char *>(t);
            return 1;
        }
        return matcher.gave_up() ? -1 : 0;
    }
    // Only positions where the first operation can match are tried; a plain one-byte first
    // character is found with strchr when no four-byte character could hide its byte.
    bool first_char = needs_a_first_character(code);
    int plain = matcher.narrow() && code[0] == STEP_CHAR && code[1] != UXS_LEAD ? code[1] : -1;
    // A leading "x*" that failed at p fails at every later start inside its run: each of
    // those tries a subset of the continuations already tried from p.
    bool star_first = code[0] != STEP_GROUP_START && (code[0] & STEP_REPEAT_MASK) == STEP_STAR &&
                      (code[0] & ~STEP_REPEAT_MASK) != STEP_BACKREF;
    for (const uchar *p = t;; p += uxs_char_length(p)) {
        if (plain >= 0) {
            p = reinterpret_cast<const uchar *>(strchr(reinterpret_cast<const char *>(p), plain));
            if (p == nullptr) return 0;
        } else if (first_char && (code[0] & ~STEP_REPEAT_MASK) == STEP_BYTE_CLASS && matcher.narrow()) {
            const uchar *bits = code + 1;
            while (*p != 0 && !((bits[*p / 8] >> (*p % 8)) & 1)) ++p;
            if (*p == 0) return 0;
        } else if (first_char) {
            while (*p != 0 && match_one(code, p) == 0) p += uxs_char_length(p);
            if (*p == 0) return 0;
        }
        if (matcher.at(p, code)) {
            loc1 = reinterpret_cast<const char *>(p);
            return 1;
        }
        if (matcher.gave_up()) return -1;
        if (star_first)
            for (int n; (n = match_one(code, p)) > 0;) p += n;
        if (*p == 0) return 0;
    }
}

}  // namespace

extern "C" int yy_expr_step(const char *text, const yy_step_code *code) {
    if (text == nullptr || code == nullptr) return 0;
    const auto *t = reinterpret_cast<const uchar *>(text);
    size_t length = strlen(text);
    long steps = 0;
    int literal = yy::literal_step(t, length, code, &steps);
    if (literal >= 0) {
        storage().last_steps = steps;
        return literal;
    }
    size_t needed = length + 1 < 32 ? 32 : length + 1;
    if (!reserve_back_stack(needed, false)) return -1;
    Matcher matcher(code, t, length);
    int result = search(matcher, t, code);
    storage().last_steps = matcher.steps();
    return result;
}

long yy::matcher_steps() { return storage().last_steps; }
