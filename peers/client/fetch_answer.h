// The answer of Fetch: a batch of rows, each value already in the text a table shows, and
// whether the end of the result was reached.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reply_decoder.h"

namespace zamo_client {

// One value as a table prints it; numbers are right-aligned.
struct Cell {
    std::string text;
    bool numeric = false;
};
using Row = std::vector<Cell>;

struct FetchBatch {
    std::vector<Row> rows;
    bool endOfData = false;
    std::optional<ErrorAnswer> error;  // the batch ended with this error
};

// One result value after its tag: NULL, numbers, text, ISO dates and time stamps (UTC),
// intervals as their number, RAW in upper-case hex, arrays as "[a, b]".
Cell readCell(ReplyDecoder &decoder, char tag);
// The body after Fetch's echoed command byte up to and including the reply's ';'.
FetchBatch readFetchReply(ReplyDecoder &decoder);

}  // namespace zamo_client
