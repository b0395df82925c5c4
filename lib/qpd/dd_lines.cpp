// Line access to a dump file and the value forms its attribute lines use.
#include "qpd/dd_lines.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "al_1/stream.h"

DdLines::DdLines(Stream *stream) {
    char chunk[65536];
    long got;
    while ((got = sread_blok(chunk, sizeof chunk, stream)) > 0) {
        if (text_.size() + static_cast<size_t>(got) > static_cast<size_t>(dd_dump::kMaxDumpBytes)) {
            // Dropping the text makes the first next() return false, as for an empty dump;
            // too_large() is what tells the two apart.
            too_large_ = true;
            text_.clear();
            break;
        }
        text_.append(chunk, static_cast<size_t>(got));
    }
}

bool DdLines::next() {
    if (end_ || at_ >= text_.size()) {
        end_ = true;
        line_ = {};
        return false;
    }
    // Taken before at_ moves on, so rewind_to(mark()) reads this same line again.
    mark_ = static_cast<long>(at_);
    // A line holds at most kLineMax characters; a longer one is read as several lines.
    size_t newline = text_.find('\n', at_);
    size_t end = newline == std::string::npos ? text_.size() : newline;
    size_t length = std::min(end - at_, static_cast<size_t>(dd_dump::kLineMax));
    // False when the length limit cut the line; at_ then stops inside it and the next call goes on
    // from there. For "abc\r\n" the length is 4, at_ moves by 5 and the line becomes "abc".
    bool whole = at_ + length == end;
    std::string_view line(text_.data() + at_, length);
    at_ += length + (whole && newline != std::string::npos ? 1 : 0);
    if (whole && newline != std::string::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t nul = line.find('\0');
    line_ = nul == std::string_view::npos ? line : line.substr(0, nul);
    return true;
}

bool DdLines::is_data() const { return !end_ && !line_.empty() && isalpha(static_cast<unsigned char>(line_[0])) != 0; }

bool DdLines::key_is(const char *text) const {
    // key() gives '\0' past the end of the line, so a short line fails here instead of being read
    // beyond its end. A line whose key goes on after text still matches.
    for (int i = 0; text[i] != '\0'; ++i)
        if (key(dd_dump::kKeyStart + i) != text[i]) return false;
    return true;
}

std::string_view DdLines::value() const {
    if (line_.size() <= static_cast<size_t>(dd_dump::kValueStart)) return {};
    return std::string_view(line_).substr(dd_dump::kValueStart);
}

bool DdLines::rewind_to(long mark) {
    if (mark < 0 || static_cast<size_t>(mark) > text_.size()) return false;
    at_ = static_cast<size_t>(mark);
    // Must be cleared before next(), which returns false at once while end_ is set.
    end_ = false;
    return next();
}

std::vector<std::string> dd_slot_names(std::string_view value) {
    std::vector<std::string> names;
    // A blank slot gives an empty name instead of being skipped, so an index in the result stays
    // the slot's number. The last slot may be shorter than kSlot.
    for (size_t at = 0; at < value.size(); at += dd_dump::kSlot) {
        std::string name = dd_cut(value.substr(at, dd_dump::kSlot), dd_dump::kSlot);
        names.push_back(std::move(name));
    }
    return names;
}

long dd_decimal(std::string_view value) {
    size_t i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    // The limit is tested before a digit is added, so the largest result has nine digits:
    // "1234567890" gives 123456789.
    long number = 0;
    // Bounded so that a hostile value cannot overflow; callers check the range they need.
    for (; i < value.size() && isdigit(static_cast<unsigned char>(value[i])) && number < 100000000L; ++i)
        number = number * 10 + (value[i] - '0');
    return negative ? -number : number;
}

// Cuts to n first, then at a NUL, then drops trailing blanks; leading blanks stay. "ab  cd" cut to
// 4 gives "ab".
std::string dd_cut(std::string_view value, size_t n) {
    std::string text(value.substr(0, n));
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
