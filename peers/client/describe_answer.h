// The answer of Describe: the result columns' and parameters' layout, in a readable form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reply_decoder.h"

namespace zamo_client {

struct ColumnLayout {
    std::string name;
    std::int32_t depth = 1;              // array depth; 1 for a single value
    std::string type;                    // the type letters, empty for a type without letters
    bool hasLength = false;              // STRING and RAW carry a length
    std::optional<std::int32_t> length;  // none: unknown
};

struct ParameterLayout {
    std::string type;
    bool hasLength = false;
};

struct DescribeAnswer {
    std::vector<ColumnLayout> columns;
    std::vector<ParameterLayout> parameters;
};

// The body after Describe's '!' up to, not including, the reply's ';'.
DescribeAnswer readDescribeBody(ReplyDecoder &decoder);
// "columns: NAME TYPE[(LENGTH)] ...; parameters: TYPE ..." on one line.
std::string formatDescribeAnswer(const DescribeAnswer &answer);
// A whole Describe reply, readably: "D ! columns: ...", or the error as describeReply does.
std::string describeDescribeReply(ReplyDecoder &decoder);

}  // namespace zamo_client
