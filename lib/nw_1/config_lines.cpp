// Splits the driver list and the remote-host file into numbered lines of fields. The
// remote-host file's fields hold enciphered passwords: no copy is made on the way that is
// freed unwiped.
#include "nw_1/config_lines.h"

#include <algorithm>
#include <string_view>

#include "al_1/secret_wipe.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string> split(std::string_view line, size_t max_fields, bool quotes) {
    std::vector<std::string> fields;
    fields.reserve(std::min(max_fields, line.size()));  // each field has a character: no regrowth
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) break;
        if (fields.size() + 1 == max_fields) {
            size_t end = line.size();
            while (end > i && blank(line[end - 1])) --end;
            fields.emplace_back(line.substr(i, end - i));
            break;
        }
        std::string &field = fields.emplace_back();
        field.reserve(line.size() - i);  // grows in place
        char quote = 0;
        while (i < line.size() && (quote || !blank(line[i]))) {
            char c = line[i++];
            if (quotes && !quote && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote && c == quote) {
                quote = 0;
            } else {
                field += c;
            }
        }
    }
    return fields;
}

}  // namespace

std::vector<ConfigLine> config_lines(const std::string &text, size_t max_fields, bool quotes) {
    std::vector<ConfigLine> lines;
    int number = 0;
    size_t start = 0;
    std::string_view all(text);
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        size_t first = 0;
        while (first < line.size() && blank(line[first])) ++first;
        if (first == line.size()) continue;
        ++number;
        if (line[first] == '#') continue;
        lines.push_back({number, split(line.substr(first), max_fields, quotes)});
    }
    return lines;
}

void wipe_config_lines(std::vector<ConfigLine> &lines) {
    for (ConfigLine &line : lines)
        for (std::string &field : line.fields) wipe_secret(field);
}
