// Line access to a dump file and the value forms its attribute lines use.
#include "qpd/dd_lines.h"

#include <cctype>
#include <cstring>

#include "al_1/stream.h"

bool DdLines::next() {
    if (end_) return false;
    char buffer[dd_dump::kLineMax + 1];
    mark_ = stream_stell(stream_, 0);
    if (sgets(buffer, sizeof buffer, stream_) == nullptr) {
        end_ = true;
        line_.clear();
        return false;
    }
    line_.assign(buffer, strlen(buffer));
    return true;
}

bool DdLines::is_data() const {
    return !end_ && !line_.empty() && isalpha(static_cast<unsigned char>(line_[0])) != 0;
}

bool DdLines::key_is(const char *text) const {
    for (int i = 0; text[i] != '\0'; ++i)
        if (key(dd_dump::kKeyStart + i) != text[i]) return false;
    return true;
}

std::string_view DdLines::value() const {
    if (line_.size() <= static_cast<size_t>(dd_dump::kValueStart)) return {};
    return std::string_view(line_).substr(dd_dump::kValueStart);
}

bool DdLines::rewind_to(long mark) {
    if (mark < 0 || sseek(stream_, mark, 0) < 0) return false;
    end_ = false;
    return next();
}

std::vector<std::string> dd_slot_names(std::string_view value) {
    std::vector<std::string> names;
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
    long number = 0;
    // Bounded so that a hostile value cannot overflow; callers check the range they need.
    for (; i < value.size() && isdigit(static_cast<unsigned char>(value[i])) && number < 100000000L; ++i)
        number = number * 10 + (value[i] - '0');
    return negative ? -number : number;
}

std::string dd_cut(std::string_view value, size_t n) {
    std::string text(value.substr(0, n));
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
