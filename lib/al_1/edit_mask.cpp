// str_edit and the mask measures. The fraction part is filled left to right, the integer part
// right to left; the sign floats into the first place that has no digit left.
#include "al_1/edit_mask.h"

#include <cstring>
#include <string>
#include <string_view>

#include "al_1/user_info.h"

namespace {

// Lays a decimal number into the places of a mask. parse_number splits the text into sign, integer
// and fraction digits, MaskFormatter splits the mask into two sides to match, and str_edit hands
// out the joined result or overflow characters. The fraction side is formatted first, because both
// sides share one flag telling whether the sign has been written. With '.' as the user's radix,
// "-12.5" in "ZZ9VD99-" gives " 12.50-". The remaining functions measure a mask without a number.
struct NumberText {
    bool negative = false;
    std::string integer;
    std::string fraction;
};

// Leading zeros and trailing fraction zeros are dropped and commas skipped: "-001,234.50" gives
// integer "1234" and fraction "5", and zero gives two empty texts. A minus directly behind the
// digits counts too; a blank after them ends the number.
bool parse_number(const char *text, NumberText &n) {
    bool started = false;
    bool in_fraction = false;
    for (const char *p = text; *p != '\0'; ++p) {
        char c = *p;
        if (c == '-') {
            n.negative = true;
            continue;
        }
        if (!started && (c == ' ' || c == '0')) continue;
        if (c == ' ') break;
        started = true;
        if (c >= '0' && c <= '9') {
            (in_fraction ? n.fraction : n.integer) += c;
        } else if (c == '.' && !in_fraction) {
            in_fraction = true;
        } else if (c != ',') {
            return false;
        }
    }
    while (!n.fraction.empty() && n.fraction.back() == '0') n.fraction.pop_back();
    return true;
}

// The user's characters; 0 where the user has none set.
struct EditUserChars {
    char radix;
    char thousands;
    char overflow;
};

bool is_digit_place(char c) { return c == '9' || c == 'Z' || c == '-' || c == '+'; }
bool is_separator(char c) { return c == 'D' || c == 'T' || c == '.' || c == ','; }

class MaskFormatter {
public:
    MaskFormatter(const NumberText &n, std::string_view mask, char fill, EditUserChars user)
        : number_(n), fill_(fill), user_(user) {
        size_t split = mask.size();
        size_t skip = 0;
        bool digit_seen = false;
        for (size_t i = 0; i < mask.size(); ++i) {
            char c = mask[i];
            if (c == 'V') {
                split = i;
                skip = 1;
                break;
            }
            // Without a 'V', the closing parenthesis or a sign behind a digit place starts the
            // right side and stays in it: "ZZ9-" splits into "ZZ9" and "-". Leading signs remain
            // on the integer side as floating places.
            if (c == ')' || ((c == '+' || c == '-') && digit_seen)) {
                split = i;
                break;
            }
            if (c == '9' || c == 'Z') digit_seen = true;
        }
        integer_mask_ = mask.substr(0, split);
        fraction_mask_ = mask.substr(split + skip);
        parens_ = mask.find_first_of("()") != std::string_view::npos;
        trailing_sign_ = !mask.empty() && (mask.back() == '-' || mask.back() == '+');
        // For a negative number the ')' comes first because the fraction side is filled first;
        // integer_side switches to '('.
        if (n.negative)
            sign_ = parens_ ? ')' : '-';
        else
            sign_ = mask.find('+') != std::string_view::npos ? '+' : ' ';
    }

    // The formatted text, or false when the number does not fit or its sign has no place.
    bool format(std::string &out) {
        std::string fraction = fraction_side();
        std::string integer;
        if (!integer_side(integer)) return false;
        out = integer + fraction;
        // A negative number whose sign found no place fails rather than appear positive: "-5" in
        // "999" would read "005".
        if (!number_.negative) return true;
        if (parens_) return out.find('(') != std::string::npos && out.find(')') != std::string::npos;
        return out.find('-') != std::string::npos;
    }

private:
    char sign_or_fill() {
        if (sign_used_) return fill_;
        sign_used_ = true;
        // A blank sign becomes '*' under star filling, so no gap appears among the stars.
        return sign_ == ' ' && fill_ == '*' ? '*' : sign_;
    }

    char separator(char c) const {
        if (c == 'D') return user_.radix != 0 ? user_.radix : 'D';
        if (c == 'T') return user_.thousands != 0 ? user_.thousands : 'T';
        return c;
    }

    std::string fraction_side() {
        int places = 0;
        for (char c : fraction_mask_)
            if (is_digit_place(c)) ++places;
        // The trailing sign's place is kept from the digits: "99-" takes two.
        if (trailing_sign_ && places > 0) --places;
        // Surplus digits are cut, not rounded: "1.239" with two places shows 23.
        std::string digits = number_.fraction.substr(0, static_cast<size_t>(places));
        size_t next = 0;
        std::string out;
        for (size_t i = 0; i < fraction_mask_.size(); ++i) {
            char c = fraction_mask_[i];
            bool have = next < digits.size();
            if (c == '9') {
                out += have ? digits[next++] : '0';
            } else if (c == 'Z') {
                if (have)
                    out += digits[next++];
                else if (!trailing_sign_ && (sign_ == '-' || sign_ == '+'))
                    out += fill_;  // the sign waits for the integer part
                else
                    out += sign_or_fill();
            } else if (c == '-' || c == '+') {
                out += have ? digits[next++] : sign_or_fill();
            } else if (c == '(' || c == ')') {
                out += sign_or_fill();
            } else if (is_separator(c)) {
                // A separator stays while digits are left or a later '9' will print one; otherwise
                // its place goes to the sign or the filling.
                bool nine_after = fraction_mask_.find('9', i + 1) != std::string_view::npos;
                out += have || nine_after ? separator(c) : sign_or_fill();
            } else {
                out += c;
            }
        }
        return out;
    }

    bool integer_side(std::string &out) {
        // The closing parenthesis may have used up the sign, so it is made available again for the
        // opening one.
        if (parens_ && number_.negative) {
            sign_ = '(';
            sign_used_ = false;
        }
        const std::string &digits = number_.integer;
        size_t left = digits.size();  // digits not yet placed, taken from the right
        out.assign(integer_mask_.size(), ' ');
        for (size_t i = integer_mask_.size(); i-- > 0;) {
            char c = integer_mask_[i];
            bool have = left > 0;
            char placed;
            if (c == '9') {
                placed = have ? digits[--left] : '0';
            } else if (c == 'Z' || c == '-' || c == '+') {
                // The first place past the digits takes a sign still unwritten, the rest the fill:
                // -12 in "---9" gives " -12".
                placed = have ? digits[--left] : sign_or_fill();
            } else if (c == '(' || c == ')') {
                placed = sign_or_fill();
            } else if (is_separator(c)) {
                bool nine_before = integer_mask_.substr(0, i).find('9') != std::string_view::npos;
                placed = have || nine_before ? separator(c) : sign_or_fill();
            } else {
                placed = c;
            }
            out[i] = placed;
        }
        // Digits without a place mean overflow: 1234 in "999" leaves the 1.
        for (size_t i = 0; i < left; ++i)
            if (digits[i] != '0') return false;
        return true;
    }

    // A reference, and the mask parts are views, so number and mask have to outlive the formatter.
    const NumberText &number_;
    char fill_;
    EditUserChars user_;
    std::string_view integer_mask_;
    std::string_view fraction_mask_;
    bool parens_ = false;
    bool trailing_sign_ = false;
    char sign_ = ' ';
    bool sign_used_ = false;
};

}  // namespace

extern "C" {

char *str_edit(const char *number, const char *mask, char *out) {
    const EditUserChars user{user_info.radixchar, user_info.thousep, user_info.overflow_ch};
    const char overflow = user.overflow != 0 ? user.overflow : '!';
    NumberText n;
    if (number == nullptr || mask == nullptr || !parse_number(number, n)) {
        // the output has room for the mask's length only
        size_t places = mask != nullptr && *mask != '\0' ? 1 : 0;
        out[0] = overflow;
        out[places] = '\0';
        return nullptr;
    }
    std::string_view m(mask);
    char fill = ' ';
    // The leading '*' is a setting, not a place, and gives no output.
    if (!m.empty() && m.front() == '*') {
        fill = '*';
        m.remove_prefix(1);
    }
    MaskFormatter formatter(n, m, fill, user);
    std::string text;
    if (!formatter.format(text)) {
        // The 'V' prints nothing, so the overflow text is one shorter than a mask that has it.
        size_t places = m.size() - (m.find('V') != std::string_view::npos ? 1 : 0);
        memset(out, overflow, places);
        out[places] = '\0';
        return nullptr;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Adds to the caller's totals but returns this mask's own count, so the totals need a starting
// value. One sign place at the end, or else at the front, isn't counted: "-ZZ9V99" adds 3 and 2
// and returns 5.
int count_digits_edit_fmt(const char *mask, int *integer_digits, int *fraction_digits) {
    while (*mask == ' ') ++mask;
    std::string_view m(mask);
    int integer = 0, fraction = 0;
    bool after_point = false;
    for (char c : m) {
        if (c == 'V')
            after_point = true;
        else if (is_digit_place(c))
            ++(after_point ? fraction : integer);
    }
    if (!m.empty() && (m.back() == '+' || m.back() == '-'))
        --(after_point ? fraction : integer);
    else if (!m.empty() && (m.front() == '+' || m.front() == '-'))
        --integer;
    *integer_digits += integer;
    *fraction_digits += fraction;
    return integer + fraction;
}

int len_edit_str(const char *mask) {
    int length = static_cast<int>(strlen(mask));
    return strchr(mask, 'V') != nullptr ? length - 1 : length;
}

}  // extern "C"
