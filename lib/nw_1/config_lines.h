// Lines and fields of the transport's two configuration files.
#pragma once

#include <string>
#include <vector>

struct ConfigLine {
    int number;  // counting the lines that were not skipped as empty
    std::vector<std::string> fields;
};

// The non-empty, non-comment lines of text, split at runs of blanks and tabs into at most
// max_fields fields (the last one keeps the rest of the line); with quotes, single and
// double quotes group blanks into a field.
std::vector<ConfigLine> config_lines(const std::string &text, size_t max_fields, bool quotes);
// Zeroes every field, for lines that held secrets.
void wipe_config_lines(std::vector<ConfigLine> &lines);
