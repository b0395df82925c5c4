// Line access to a dump: the current line, its kind, key characters and value. The dump is
// taken into memory once, so counting ahead and returning costs no second read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qpd/dd_dump_format.h"

struct Stream;

class DdLines {
public:
    // Takes the rest of the stream; a stream longer than kMaxDumpBytes is too_large().
    explicit DdLines(Stream *stream);

    // Reads the next line; false at the end of the dump.
    bool next();
    bool at_end() const { return end_; }
    bool too_large() const { return too_large_; }
    const std::string_view &line() const { return line_; }
    bool is_data() const;
    bool is_data(char letter) const { return is_data() && line_[0] == letter; }
    bool is_attribute() const { return !end_ && !line_.empty() && line_[0] == ':'; }
    // Key character i (1-4) of an attribute line; '\0' past the end of the line.
    char key(int i) const { return static_cast<size_t>(i) < line_.size() ? line_[i] : '\0'; }
    bool key_is(const char *text) const;
    std::string_view value() const;

    // Position of the current line, and a return to it.
    long mark() const { return mark_; }
    bool rewind_to(long mark);

private:
    std::string text_;
    std::string_view line_;
    size_t at_ = 0;  // start of the next line
    long mark_ = 0;
    bool end_ = false;
    bool too_large_ = false;
};

// The full column names of a slot-list value.
std::vector<std::string> dd_slot_names(std::string_view value);
// A decimal value as the dumps write it (leading blanks and sign allowed); 0 when none.
long dd_decimal(std::string_view value);
// value cut to at most n characters, trailing blanks removed.
std::string dd_cut(std::string_view value, size_t n);
