// Builds the bytes of one request of zamo's command protocol, element by element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zamo_client {

// One parameter of an Execute request: its number and its text, nullopt for SQL NULL.
struct ParameterValue {
    int number;
    std::optional<std::string> utf8;
};

class RequestEncoder {
public:
    RequestEncoder &command(char byte) { return character(byte); }
    RequestEncoder &character(char byte);
    RequestEncoder &comma() { return character(','); }
    RequestEncoder &end() { return character(';'); }
    RequestEncoder &absent() { return character('-'); }
    RequestEncoder &integer(std::int32_t value, char tag = 'i');
    RequestEncoder &longValue(std::int64_t value);
    // A string element of UTF-8 text, sent as UTF-16BE.
    RequestEncoder &string(const std::string &utf8);
    // A string element of given UTF-16BE bytes and a count that may lie (for broken input).
    RequestEncoder &rawString(const std::string &utf16be, std::int32_t count);
    RequestEncoder &optionalInteger(std::optional<std::int32_t> value, char present = '+');
    RequestEncoder &optionalString(const std::optional<std::string> &utf8, char present = '+');
    RequestEncoder &parameterList(const std::vector<ParameterValue> &values);
    RequestEncoder &bytes(const std::string &raw);

    const std::string &data() const { return data_; }

private:
    std::string data_;
};

// Ready-made requests, each with its closing ';'.
std::string getVersionRequest(std::int32_t protocolVersion = 3);
std::string initRequest(const std::string &options, std::int32_t protocolVersion = 3);
std::string exitRequest();
std::string startSessionRequest(const std::string &name, const std::string &options = "");
std::string stopSessionRequest(std::int32_t sessionId);
std::string prepareRequest(std::int32_t sessionId, const std::string &text);
std::string describeRequest(std::int32_t statementId);
std::string closeStatementRequest(std::int32_t statementId);
// Execute with parameter values in the order given, a company number and a time-out.
std::string executeRequest(std::int32_t statementId, const std::vector<ParameterValue> &values = {},
                           std::optional<std::int32_t> company = std::nullopt,
                           std::optional<std::int32_t> timeOut = std::nullopt);
std::string fetchRequest(std::int32_t statementId);
std::string breakRequest(std::int32_t statementId);
// RDIFunction: sub-command 'T' (table columns) without a position, 'C' (children of a
// combined column) and 'R' (reference of a column) with one.
std::string rdiRequest(char subCommand, const std::string &table, std::optional<std::int32_t> position = std::nullopt);

}  // namespace zamo_client
