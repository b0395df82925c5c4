// Request encoding of the stand-in client.
#include "request_encoder.h"

#include "utf.h"

namespace zamo_client {

// The other builders return this same object too, so calls can be chained and their order is the
// order of the bytes.
RequestEncoder &RequestEncoder::character(char byte) {
    data_.push_back(byte);
    return *this;
}

// Writes the tag and four bytes, highest first: 258 becomes i 00 00 01 02. Shifting the unsigned
// copy gives negative numbers their two's complement bytes. Another tag can be passed to send the
// same body under it.
RequestEncoder &RequestEncoder::integer(std::int32_t value, char tag) {
    auto u = static_cast<std::uint32_t>(value);
    data_.push_back(tag);
    for (int shift = 24; shift >= 0; shift -= 8) data_.push_back(static_cast<char>((u >> shift) & 0xFF));
    return *this;
}

// Like integer but with eight bytes, so the shift starts at 56.
RequestEncoder &RequestEncoder::longValue(std::int64_t value) {
    auto u = static_cast<std::uint64_t>(value);
    data_.push_back('l');
    for (int shift = 56; shift >= 0; shift -= 8) data_.push_back(static_cast<char>((u >> shift) & 0xFF));
    return *this;
}

// The count is in UTF-16 units, not in UTF-8 bytes: "é" takes two bytes in UTF-8 but counts as 1,
// and a character beyond U+FFFF counts as 2.
RequestEncoder &RequestEncoder::string(const std::string &utf8) {
    std::string units = utf8ToUtf16Be(utf8);
    return rawString(units, static_cast<std::int32_t>(units.size() / 2));
}

// The count goes out as a full integer element after the 's' and is not compared with the bytes
// that follow.
RequestEncoder &RequestEncoder::rawString(const std::string &utf16be, std::int32_t count) {
    data_.push_back('s');
    integer(count);
    data_ += utf16be;
    return *this;
}

// An absent value is the single byte '-', a present one the mark and then the element. Zero
// therefore differs from no value.
RequestEncoder &RequestEncoder::optionalInteger(std::optional<std::int32_t> value, char present) {
    if (!value) return absent();
    character(present);
    return integer(*value);
}

// An empty string is still present and goes out with a count of 0; only nullopt becomes '-'.
RequestEncoder &RequestEncoder::optionalString(const std::optional<std::string> &utf8, char present) {
    if (!utf8) return absent();
    character(present);
    return string(*utf8);
}

// Each value is ':', its number, ',' and the optional text, and '.' closes the list. An empty list
// is just the '.'.
RequestEncoder &RequestEncoder::parameterList(const std::vector<ParameterValue> &values) {
    for (const ParameterValue &value : values) {
        character(':');
        integer(value.number);
        comma();
        optionalString(value.utf8);
    }
    return character('.');
}

RequestEncoder &RequestEncoder::bytes(const std::string &raw) {
    data_ += raw;
    return *this;
}

// data() refers into the temporary encoder, which dies at the end of the statement. Returning by
// value copies the bytes first, so these functions must not return a reference.
std::string getVersionRequest(std::int32_t protocolVersion) {
    return RequestEncoder().command('V').integer(protocolVersion).end().data();
}

std::string initRequest(const std::string &options, std::int32_t protocolVersion) {
    return RequestEncoder().command('I').integer(protocolVersion).comma().string(options).end().data();
}

std::string exitRequest() { return RequestEncoder().command('X').end().data(); }

std::string startSessionRequest(const std::string &name, const std::string &options) {
    return RequestEncoder().command('S').string(name).comma().string(options).end().data();
}

std::string stopSessionRequest(std::int32_t sessionId) {
    return RequestEncoder().command('$').integer(sessionId).end().data();
}

std::string prepareRequest(std::int32_t sessionId, const std::string &text) {
    return RequestEncoder().command('P').integer(sessionId).comma().string(text).end().data();
}

std::string describeRequest(std::int32_t statementId) {
    return RequestEncoder().command('D').integer(statementId).end().data();
}

std::string closeStatementRequest(std::int32_t statementId) {
    return RequestEncoder().command('C').integer(statementId).end().data();
}

// Missing settings keep their place as '-', so statement 7 without values or settings is E, the
// integer 7 and then ,.,-,-; in that order.
std::string executeRequest(std::int32_t statementId, const std::vector<ParameterValue> &values,
                           std::optional<std::int32_t> company, std::optional<std::int32_t> timeOut) {
    return RequestEncoder()
        .command('E')
        .integer(statementId)
        .comma()
        .parameterList(values)
        .comma()
        .optionalInteger(company)
        .comma()
        .optionalInteger(timeOut)
        .end()
        .data();
}

std::string fetchRequest(std::int32_t statementId) {
    return RequestEncoder().command('F').integer(statementId).end().data();
}

std::string breakRequest(std::int32_t statementId) {
    return RequestEncoder().command('B').integer(statementId).end().data();
}

std::string rdiRequest(char subCommand, const std::string &table, std::optional<std::int32_t> position) {
    RequestEncoder request;
    request.command('R').character(subCommand).string(table);
    // A missing position leaves out the comma too, whereas executeRequest marks a missing setting
    // with '-'.
    if (position) request.comma().integer(*position);
    return request.end().data();
}

}  // namespace zamo_client
