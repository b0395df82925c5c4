// Compiler of editor-style regular expressions (groups, counts, anchors, classes, UXS
// four-byte characters) into step code in a caller's buffer.
#include <cstring>
#include <vector>

#include "al_1/tools_release.h"
#include "yy_1/yy_internal.h"
#include "yy_1/yy_step_code.h"

namespace {

using namespace yy;

// Translates a pattern in one left-to-right pass: run() loops over item(), which reads at s_ and
// appends operation bytes at p_. Each item notes in last_ where its operation begins, and a
// following "*" or count goes back to set repeat bits in that byte. Helpers hand error codes up as
// integers, and run() turns them into one report and a null result through fail(). A finished
// translation returns the position after STEP_SUCCESS.
constexpr const char *reg_fmt = "Regular expression %s nr %d (%s) in '%s'\n";

struct Member {
    uint32_t first, last;
};

class RegexCompiler {
public:
    RegexCompiler(const char *pattern, unsigned char *buffer, unsigned char *end, int end_char)
        : pattern_(pattern),
          s_(reinterpret_cast<const unsigned char *>(pattern)),
          p_(buffer),
          end_(end),
          end_char_(static_cast<unsigned char>(end_char)) {}

    // An empty pattern that keeps earlier code returns the buffer's start instead of an end. Only
    // a null result signals failure: expr_err is not cleared on success, and a reversed bracket
    // range can set it while compilation goes on.
    yy_step_code *run() {
        if (at_end(s_)) {
            if (p_ < end_ && p_[0] != 0) return p_;  // reuse the step code already there
            return fail(41);
        }
        if (*s_ == '^') {
            if (!put(STEP_ANCHOR)) return fail(50);
            ++s_;
        }
        for (;;) {
            if (at_end(s_)) {
                if (!put(STEP_SUCCESS)) return fail(50);
                return p_;
            }
            int code = item();
            if (code != 0) return fail(code);
            // An operation may fill the buffer exactly, but STEP_SUCCESS still needs one byte.
            if (p_ >= end_) return fail(50);
        }
    }

private:
    bool at_end(const unsigned char *s) const { return *s == 0 || *s == end_char_ || *s == '\n'; }

    bool put(unsigned char b) {
        if (p_ >= end_) return false;
        *p_++ = b;
        return true;
    }

    // Must not be given a lone 0x9B, whose single byte the matcher would take for the start of a
    // four-byte operand; literal() and range_class() divert it first.
    bool put_char(uint32_t c) {
        if (c < 256) return put(static_cast<unsigned char>(c));
        if (end_ - p_ < 4) return false;
        write_be32(p_, c);
        p_ += 4;
        return true;
    }

    // The UXS character at s_, advancing past it.
    uint32_t take_char() {
        int length = uxs_char_length(s_);
        uint32_t c = length == 4 ? read_be32(s_) : *s_;
        s_ += length;
        return c;
    }

    yy_step_code *fail(int code) {
        expr_err = code;
        yy_message(reg_fmt, "error", code, expr_code_to_string(code), pattern_);
        return nullptr;
    }

    // Compares the whole byte, repeat bits included, because group operations take no repeat: in
    // "(a)*" the star becomes a plain character.
    bool is_group_op(const unsigned char *op) const { return *op == STEP_GROUP_START || *op == STEP_GROUP_END; }

    // One item; returns 0 or an error code.
    int item() {
        unsigned char c = *s_;
        // With nothing to repeat, as in "*a" or "^*", the star goes on to the switch and is
        // compiled as a literal.
        if (c == '*' && last_ != nullptr && !is_group_op(last_)) {
            ++s_;
            *last_ |= STEP_STAR;
            return 0;
        }
        if (c == '{' && last_ != nullptr && !is_group_op(last_)) {
            ++s_;
            return count();
        }
        unsigned char *start = p_;
        switch (c) {
            case '$':
                if (at_end(s_ + 1)) {
                    ++s_;
                    last_ = nullptr;
                    return put(STEP_END_OF_TEXT) ? 0 : 50;
                }
                break;
            case '(':
                ++s_;
                if (opened_ >= STEP_GROUPS) return 43;
                if (!put(STEP_GROUP_START) || !put(static_cast<unsigned char>(opened_))) return 50;
                ++opened_;
                last_ = start;
                return 0;
            case ')':
                ++s_;
                // Exactly one group may be open here, so nested groups fail: in "((a)b)" the first
                // ")" sees 2 opened and 0 closed and gives 42.
                if (opened_ - closed_ != 1) return 42;
                if (!put(STEP_GROUP_END) || !put(static_cast<unsigned char>(opened_ - 1))) return 50;
                ++closed_;
                last_ = start;
                return 0;
            case '.':
                ++s_;
                last_ = start;
                return put(STEP_ANY) ? 0 : 50;
            case '[':
                ++s_;
                last_ = start;
                return bracket();
            case '\\':
                return escape();
            default:
                break;
        }
        last_ = start;
        return literal(take_char());
    }

    // A plain character. A lone 0x9B (a cut four-byte character) cannot be written as a
    // character operand, so it becomes a class of that one byte.
    int literal(uint32_t ch) {
        if (ch == UXS_LEAD) {
            if (end_ - p_ < static_cast<long>(1 + BYTE_CLASS_SIZE)) return 50;
            *p_++ = STEP_BYTE_CLASS;
            memset(p_, 0, BYTE_CLASS_SIZE);
            p_[UXS_LEAD / 8] = static_cast<unsigned char>(1 << (UXS_LEAD % 8));
            p_ += BYTE_CLASS_SIZE;
            return 0;
        }
        return put(STEP_CHAR) && put_char(ch) ? 0 : 50;
    }

    int escape() {
        unsigned char *start = p_;
        ++s_;
        unsigned char d = *s_;
        if (d == '\n') return 36;
        last_ = start;
        uint32_t ch;
        if (d == 0 || d == end_char_) {
            ch = '\\';  // a backslash that ends the pattern stands for itself
        } else if (d == 'n') {
            ++s_;
            ch = '\n';
        } else if (d >= '1' && d <= '9') {
            ++s_;
            int group = d - '1';
            // The group must already be closed: "\2" gives group 1 and needs closed_ to be at
            // least 2.
            if (closed_ <= group) return 25;
            return put(STEP_BACKREF) && put(static_cast<unsigned char>(group)) ? 0 : 50;
        } else {
            ch = take_char();
        }
        return literal(ch);
    }

    // Reads a number of a count into *value; returns 0, 16 (no digits) or 11 (256 or more).
    int count_number(int *value) {
        if (*s_ < '0' || *s_ > '9') return 16;
        int v = 0;
        while (*s_ >= '0' && *s_ <= '9') {
            // Stops growing at 256 or more so that a long digit string cannot overflow, while s_
            // still passes the remaining digits; "99999" stops at 999.
            if (v < 256) v = v * 10 + (*s_ - '0');
            ++s_;
        }
        if (v >= 256) return 11;
        *value = v;
        return 0;
    }

    // Sets the count bits in the item's opcode and appends minimum and maximum. No bytes need
    // moving, because last_ is the newest item and p_ stands right behind its operands. "a{2,5}"
    // yields STEP_CHAR with STEP_COUNT, 'a', 2, 5; "{3}" stores 3 twice.
    int count() {
        // A second count on the same item has no room in the layout.
        if ((*last_ & STEP_REPEAT_MASK) == STEP_COUNT) return 16;
        int low = 0, high = 0;
        if (int e = count_number(&low)) return e;
        if (*s_ == '}') {
            high = low;
        } else if (*s_ == ',') {
            ++s_;
            if (*s_ == '}') {
                high = STEP_NO_MAXIMUM;
            } else {
                if (int e = count_number(&high)) return e;
                if (*s_ == ',') return 44;
                if (*s_ != '}') return 16;
            }
        } else {
            return 16;
        }
        ++s_;
        if (high < low) return 46;
        *last_ |= STEP_COUNT;
        return put(static_cast<unsigned char>(low)) && put(static_cast<unsigned char>(high)) ? 0 : 50;
    }

    // A member of a bracket expression; false at the end of the pattern or a newline.
    bool member(uint32_t *c) {
        if (at_end(s_)) return false;
        if (*s_ == '\\') {
            ++s_;
            if (at_end(s_)) return false;
            if (*s_ == 'n') {
                ++s_;
                *c = '\n';
                return true;
            }
        }
        *c = take_char();
        return true;
    }

    int bracket() {
        bool negate = false;
        if (*s_ == '^') {
            negate = true;
            ++s_;
        }
        std::vector<Member> members;
        bool wide = false;
        // The flag lets a "]" directly after "[" or "[^" be a member, as in "[]a]".
        for (bool first = true;; first = false) {
            if (at_end(s_)) return 49;
            if (*s_ == ']' && !first) {
                ++s_;
                break;
            }
            uint32_t low;
            if (!member(&low)) return 49;
            uint32_t high = low;
            // A "-" just before "]" is a member of its own, so "[a-]" holds 'a' and '-'.
            if (*s_ == '-' && s_[1] != ']' && !at_end(s_ + 1)) {
                ++s_;
                if (!member(&high)) return 49;
                // A reversed range is an error in one mode; in the other it is a warning that
                // keeps just the two ends, so "[z-a]" becomes {z,z} and {a,a}.
                if (high < low) {
                    if (is_GTEQ_Tarvek()) return 60;
                    expr_err = 60;
                    yy_message(reg_fmt, "warning", 60, expr_code_to_string(60), pattern_);
                    members.push_back({low, low});
                    low = high;
                }
            }
            members.push_back({low, high});
        }
        for (const Member &m : members) wide = wide || m.first > 255 || m.last > 255;
        if (wide) return range_class(members, negate);
        if (end_ - p_ < static_cast<long>(1 + BYTE_CLASS_SIZE)) return 50;
        *p_++ = STEP_BYTE_CLASS;
        unsigned char *bits = p_;
        memset(bits, 0, BYTE_CLASS_SIZE);
        for (const Member &m : members)
            for (uint32_t c = m.first; c <= m.last; ++c) bits[c / 8] |= static_cast<unsigned char>(1 << (c % 8));
        if (negate)
            for (size_t k = 0; k < BYTE_CLASS_SIZE; ++k) bits[k] = static_cast<unsigned char>(~bits[k]);
        // Bit 0 would stand for NUL, which match_one() rejects before testing the class, so that
        // bit is free to tell whether four-byte characters match.
        if (negate)
            bits[0] |= 1;  // four-byte characters match a negated class
        else
            bits[0] &= static_cast<unsigned char>(~1);
        p_ += BYTE_CLASS_SIZE;
        return 0;
    }

    // Writes the opcode, the entry count and the byte count of the ranges as four-byte big-endian
    // numbers, then first and last of each range in one or four bytes.
    int range_class(const std::vector<Member> &members, bool negate) {
        size_t bytes = 0;
        std::vector<Member> kept;
        for (const Member &m : members)  // a lone 0x9B has no encoding here and matches nothing
            if (m.first != UXS_LEAD && m.last != UXS_LEAD) kept.push_back(m);
        for (const Member &m : kept) bytes += (m.first > 255 ? 4 : 1) + (m.last > 255 ? 4 : 1);
        // Checks the whole size at once, 1 + 4 + 4 bytes of header plus the ranges, so the results
        // of put_char() below can be ignored. A range from 'a' to a four-byte character adds 5.
        if (static_cast<size_t>(end_ - p_) < 9 + bytes) return 50;
        *p_++ = negate ? STEP_NEGATED_RANGE_CLASS : STEP_RANGE_CLASS;
        write_be32(p_, static_cast<uint32_t>(kept.size()));
        write_be32(p_ + 4, static_cast<uint32_t>(bytes));
        p_ += 8;
        for (const Member &m : kept) {
            put_char(m.first);
            put_char(m.last);
        }
        return 0;
    }

    const char *pattern_;
    const unsigned char *s_;
    unsigned char *p_;
    unsigned char *end_;
    unsigned char end_char_;
    unsigned char *last_ = nullptr;  // start of the last item, which "*" and "{" modify
    // Also the number the next group gets, counted from 0.
    int opened_ = 0;
    int closed_ = 0;
};

}  // namespace

extern "C" yy_step_code *yy_expr_compile_low_level(const char *pattern, yy_step_code *buffer, yy_step_code *buffer_end,
                                                   int end_char) {
    if (pattern == nullptr) pattern = "";
    // A null buffer or reversed bounds become an empty buffer, so the bounds checks fail before
    // anything is read or written through it.
    if (buffer == nullptr || buffer_end < buffer) buffer_end = buffer;
    return RegexCompiler(pattern, buffer, buffer_end, end_char).run();
}
