// Splits the driver list and the remote-host file into numbered lines of fields.
#include "nw_1/config_lines.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string> split(const std::string &line, size_t max_fields, bool quotes) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) break;
        if (fields.size() + 1 == max_fields) {
            size_t end = line.size();
            while (end > i && blank(line[end - 1])) --end;
            fields.push_back(line.substr(i, end - i));
            break;
        }
        std::string field;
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
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

std::vector<ConfigLine> config_lines(const std::string &text, size_t max_fields, bool quotes) {
    std::vector<ConfigLine> lines;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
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
