// Reading and printing Describe's column and parameter layout.
#include "describe_answer.h"

namespace zamo_client {
namespace {

// Reads the type letters; returns the byte that followed them.
char readTypeLetters(ReplyDecoder &decoder, std::string &type) {
    char c = decoder.readChar();
    // Types starting with 't' take two letters: the bytes t, d, ':' give the type "td" and return
    // ':'.
    if (c == 't') {
        type = std::string("t") + decoder.readChar();
        return decoder.readChar();
    }
    if (std::string("isrduw").find(c) != std::string::npos) {
        type = std::string(1, c);
        return decoder.readChar();
    }
    // No type letter came, so c is already the byte after the empty type and goes back unread by
    // anyone else; type keeps the value the caller gave it.
    return c;
}

bool typeHasLength(const std::string &type) { return type == "s" || type == "w"; }

}  // namespace

// Takes the columns up to their '.', a ',' and the parameters up to their own '.', and leaves the
// ';' to the caller. An empty list is just its '.', so the bytes .,. give an answer without
// columns or parameters. A byte out of place throws ProtocolError with the rest of the reply still
// unread.
DescribeAnswer readDescribeBody(ReplyDecoder &decoder) {
    DescribeAnswer answer;
    for (char c = decoder.readChar(); c != '.'; c = decoder.readChar()) {
        if (c != ':') throw ProtocolError("column list: expected ':' or '.'");
        ColumnLayout column;
        column.name = decoder.readString();
        decoder.expect(',', "column separator");
        // From here next is one byte ahead: an optional part that is present is consumed and next
        // moves past it, while an absent depth, type or length leaves next for the following test.
        char next = decoder.readChar();
        if (next == 'a') {
            column.depth = decoder.readInteger();
            next = decoder.readChar();
        }
        if (next == 't' || std::string("isrduw").find(next) != std::string::npos) {
            column.type = next == 't' ? std::string("t") + decoder.readChar() : std::string(1, next);
            next = decoder.readChar();
        }
        if (typeHasLength(column.type)) {
            // Set for '+' and '-' alike, so that formatDescribeAnswer can show an unknown length
            // as "(-)". After the type s, '+' with the integer 10 prints as "s(10)".
            column.hasLength = true;
            if (next == '+')
                column.length = decoder.readInteger();
            else if (next != '-')
                throw ProtocolError("column length: expected '+' or '-'");
            next = decoder.readChar();
        }
        if (next != ',') throw ProtocolError("column: expected ','");
        decoder.expect('-', "column end");
        answer.columns.push_back(column);
    }
    decoder.expect(',', "separator before the parameters");
    char c = decoder.readChar();
    while (c != '.') {
        if (c != ':') throw ProtocolError("parameter list: expected ':' or '.'");
        ParameterLayout parameter;
        // c doubles as lookahead: after a type without a length it is already the ':' of the next
        // parameter or the closing '.'.
        c = readTypeLetters(decoder, parameter.type);
        if (typeHasLength(parameter.type)) {
            // Unlike a column, a parameter has no '+' form, which is why ParameterLayout keeps
            // only the flag and no number.
            if (c != '-') throw ProtocolError("parameter: expected '-' after a string or raw type");
            parameter.hasLength = true;
            c = decoder.readChar();
        }
        answer.parameters.push_back(parameter);
    }
    return answer;
}

std::string formatDescribeAnswer(const DescribeAnswer &answer) {
    std::string text = "columns:";
    for (const ColumnLayout &column : answer.columns) {
        text += " " + quoted(column.name) + " " + (column.type.empty() ? "?" : column.type);
        if (column.depth > 1) text += "[" + std::to_string(column.depth) + "]";
        if (column.hasLength) text += column.length ? "(" + std::to_string(*column.length) + ")" : "(-)";
    }
    text += "; parameters:";
    for (const ParameterLayout &parameter : answer.parameters)
        text += " " + (parameter.type.empty() ? "?" : parameter.type);
    return text;
}

std::string describeDescribeReply(ReplyDecoder &decoder) {
    std::string head(1, decoder.readChar());
    char mark = decoder.readChar();
    if (mark == '?') {
        ErrorAnswer error = decoder.readErrorBody();
        // Consumes everything through the ';', so this path needs no expect of its own, unlike the
        // success path below.
        std::string tail = decoder.describeRest();
        return head + " ? " + error.sqlState + " " + std::to_string(error.code) + " " + quoted(error.message) +
               (tail.empty() ? "" : " " + tail);
    }
    if (mark != '!') throw ProtocolError("Describe: no success or error mark");
    DescribeAnswer answer = readDescribeBody(decoder);
    decoder.expect(';', "end of reply");
    return head + " ! " + formatDescribeAnswer(answer);
}

}  // namespace zamo_client
