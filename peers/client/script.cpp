// Parsing and running the command-line client's scripts.
#include "script.h"

#include <cctype>
#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>

#include "box_table.h"
#include "describe_answer.h"
#include "fetch_answer.h"
#include "reply_decoder.h"
#include "request_encoder.h"

namespace zamo_client {
namespace {

std::string trimLeft(const std::string &text) {
    std::size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Accepts a word only if all of it is a number that fits 32 bits. stol stops at the first foreign
// character, so for "12x" used is 2 and the word is refused. The range test is needed where long
// has 64 bits.
std::int32_t parseNumber(const std::string &word) {
    try {
        std::size_t used = 0;
        long value = std::stol(word, &used);
        if (used != word.size() || value < INT32_MIN || value > INT32_MAX) throw ScriptError("not a number: " + word);
        return static_cast<std::int32_t>(value);
    } catch (const std::logic_error &) {
        throw ScriptError("not a number: " + word);
    }
}

// Blanks are dropped before pairing, so "0A 0B" and "0a0b" give the same two bytes, and even "0 A"
// is one byte. Empty text gives no bytes.
std::string parseHex(const std::string &text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2 != 0) throw ScriptError("odd number of hex digits");
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::string pair = digits.substr(i, 2);
        // stoi alone would accept a sign, as in "+5", so both characters are tested first.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            throw ScriptError("not a hex byte: " + pair);
        bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    }
    return bytes;
}

std::string errorLine(const std::string &head, const ErrorAnswer &error) {
    return head + " ? " + error.sqlState + " " + std::to_string(error.code) + " " + quoted(error.message);
}

// Words up to a bare -- are values, numbered from 0, and the pairs after it are settings. From 7 5
// - "-" -- company 100 come statement 7, value 0 "5", value 1 NULL, value 2 the text "-", and
// company 100.
ScriptStep executeStep(const std::string &rest) {
    std::vector<ScriptWord> words = splitWords(rest);
    if (words.empty()) throw ScriptError("execute needs a statement id");
    const std::int32_t id = parseNumber(words[0].text);
    std::vector<ParameterValue> values;
    std::optional<std::int32_t> company, timeOut;
    std::size_t i = 1;
    // The quoted flag decides: "--" in quotes is an ordinary value and does not end the list.
    for (; i < words.size() && !(words[i].text == "--" && !words[i].quoted); ++i) {
        std::optional<std::string> value;
        if (words[i].quoted || words[i].text != "-") value = words[i].text;
        // The size is taken before the element is added, so it equals the index of the new value.
        values.push_back({static_cast<int>(values.size()), value});
    }
    // Only after "--" do company and timeout name settings; before it they are values.
    for (++i; i < words.size(); i += 2) {
        // Settings come in pairs, so a name at the end of the line has no number. Without a bare
        // -- the index is already past the end and this loop does not run. If a setting is
        // repeated, the last one wins.
        if (i + 1 >= words.size()) throw ScriptError("execute: " + words[i].text + " needs a number");
        if (words[i].text == "company")
            company = parseNumber(words[i + 1].text);
        else if (words[i].text == "timeout")
            timeOut = parseNumber(words[i + 1].text);
        else
            throw ScriptError("execute: unknown setting " + words[i].text);
    }
    return ScriptStep{ScriptStep::Request, executeRequest(id, values, company, timeOut)};
}

ScriptStep fetchStep(const std::string &rest) {
    std::istringstream words(rest);
    std::string id, all, extra;
    words >> id >> all >> extra;
    // extra is filled only when there is a third word, which makes the line invalid.
    if (id.empty() || !(all.empty() || all == "all") || !extra.empty()) throw ScriptError("fetch ID [all]");
    ScriptStep step{ScriptStep::Fetch, fetchRequest(parseNumber(id))};
    // runScript hands statement and all to fetchTable, which sends as many Fetch requests as it
    // needs.
    step.statement = parseNumber(id);
    step.all = !all.empty();
    return step;
}

}  // namespace

// Splits at blanks and tabs; a word that opens with a quote runs to the closing one and may
// contain blanks. The quoted flag goes with the word, because executeStep treats a bare - as NULL
// and a quoted one as text.
std::vector<ScriptWord> splitWords(const std::string &text) {
    std::vector<ScriptWord> words;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) return words;
        ScriptWord word;
        if (text[i] == '"') {
            // Thanks to the flag and the closing quote, "" yields a word with empty text instead
            // of vanishing.
            word.quoted = true;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // A backslash makes the next character literal: \" does not end the value, and \n
                // is the letter n, not a line feed.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                word.text += text[i];
            }
            if (i >= text.size()) throw ScriptError("unterminated quoted value");
            // Steps over the closing quote; otherwise the next round would take it for the start
            // of another value.
            ++i;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') word.text += text[i++];
        }
        words.push_back(std::move(word));
    }
}

// Runs one Describe and then one or more Fetch requests, and returns the finished box as text.
// Each reply is read through its ';' before the next request goes out, since the replies share one
// byte stream.
std::string fetchTable(ZamoProcess &zamo, ReplyDecoder &decoder, std::int32_t statement, bool all) {
    // The headers have to come from Describe, because a Fetch reply holds only values.
    if (!zamo.send(describeRequest(statement))) throw ProcessError("zamo no longer reads its input");
    std::string head(1, decoder.readChar());
    // Any mark other than '!' is read as an error body, so a wrong byte here shows up as a failed
    // tag check in readErrorBody.
    if (decoder.readChar() != '!') {
        ErrorAnswer error = decoder.readErrorBody();
        decoder.expect(';', "end of reply");
        return errorLine(head, error) + "\n";
    }
    DescribeAnswer layout = readDescribeBody(decoder);
    decoder.expect(';', "end of reply");
    std::vector<std::string> headers;
    for (const ColumnLayout &column : layout.columns) headers.push_back(column.name);
    std::vector<Row> rows;
    std::optional<ErrorAnswer> failure;
    bool end = false;
    while (!end && !failure) {
        if (!zamo.send(fetchRequest(statement))) throw ProcessError("zamo no longer reads its input");
        // readFetchReply starts after the echoed command byte, so it is consumed and checked here.
        decoder.expect('F', "Fetch's command byte");
        FetchBatch batch = readFetchReply(decoder);
        for (Row &row : batch.rows) rows.push_back(std::move(row));
        // Without all the loop ends after one batch, whether or not more rows are waiting.
        end = batch.endOfData || !all;
        failure = batch.error;
    }
    std::string out = formatBox(headers, rows);
    // Rows that arrived before the error are still shown, with the error on a line below the box.
    if (failure) out += errorLine("F", *failure) + "\n";
    return out;
}

// Strips leading blanks and trailing line ends, so files with CR LF endings work. A comment may be
// indented; a '#' further along the line is ordinary text. Trailing blanks stay, as they may
// belong to a statement.
std::string scriptLineText(const std::string &rawLine) {
    std::string line = trimLeft(rawLine);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line.empty() || line[0] == '#' ? std::string() : line;
}

// Turns one line into a step without sending anything. Empty lines and comments give nullopt,
// while an unknown keyword or wrong arguments throw ScriptError.
std::optional<ScriptStep> parseScriptLine(const std::string &rawLine) {
    const std::string line = scriptLineText(rawLine);
    if (line.empty()) return std::nullopt;
    std::size_t space = line.find_first_of(" \t");
    // Without a blank, space is npos and substr takes the whole line as the keyword.
    std::string keyword = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : trimLeft(line.substr(space));

    if (keyword == "version") {
        std::istringstream words(rest);
        std::string word, extra;
        words >> word >> extra;
        if (!extra.empty()) throw ScriptError("version takes at most one number");
        return ScriptStep{ScriptStep::Request, getVersionRequest(word.empty() ? 3 : parseNumber(word))};
    }
    if (keyword == "init") {
        std::int32_t protocol = 3;
        // Reading the number through a stream skips blanks, so "-p 4 abc" and "-p4 abc" both give
        // protocol 4 and the options "abc". getline then takes the rest whole, including blanks
        // inside the options.
        if (rest.rfind("-p", 0) == 0) {
            std::istringstream words(rest.substr(2));
            std::string number;
            words >> number;
            protocol = parseNumber(number);
            std::string remaining;
            std::getline(words, remaining);
            rest = trimLeft(remaining);
        }
        return ScriptStep{ScriptStep::Request, initRequest(rest, protocol)};
    }
    if (keyword == "start") {
        // start NAME [OPTIONS]: the options are the rest of the line.
        std::size_t gap = rest.find_first_of(" \t");
        // If there is no gap, the whole rest is the name and the options are empty.
        std::string name = rest.substr(0, gap);
        if (name.empty()) throw ScriptError("start needs a session name");
        return ScriptStep{ScriptStep::Request,
                          startSessionRequest(name, gap == std::string::npos ? "" : trimLeft(rest.substr(gap)))};
    }
    if (keyword == "stop") return ScriptStep{ScriptStep::Request, stopSessionRequest(parseNumber(rest))};
    if (keyword == "prepare") {
        std::size_t gap = rest.find_first_of(" \t");
        // Only the first gap separates; the statement text after it keeps its own blanks and
        // quotes.
        if (gap == std::string::npos) throw ScriptError("prepare needs a session id and a statement");
        return ScriptStep{ScriptStep::Request,
                          prepareRequest(parseNumber(rest.substr(0, gap)), trimLeft(rest.substr(gap)))};
    }
    if (keyword == "describe") return ScriptStep{ScriptStep::Describe, describeRequest(parseNumber(rest))};
    if (keyword == "execute") return executeStep(rest);
    if (keyword == "fetch") return fetchStep(rest);
    if (keyword == "break") return ScriptStep{ScriptStep::Request, breakRequest(parseNumber(rest))};
    // "close 5" closes statement 5, while "close" alone, handled further down, closes zamo's
    // input.
    if (keyword == "close" && !rest.empty())
        return ScriptStep{ScriptStep::Request, closeStatementRequest(parseNumber(rest))};
    if (keyword == "columns" || keyword == "children" || keyword == "reference") {
        // columns TABLE; children TABLE POSITION; reference TABLE POSITION
        std::istringstream words(rest);
        std::string table, position, extra;
        words >> table >> position >> extra;
        bool positioned = keyword != "columns";
        // The middle test is true in both wrong cases: a position that is needed but missing, and
        // one given to columns, which takes none.
        if (table.empty() || positioned == position.empty() || !extra.empty())
            throw ScriptError(keyword + (positioned ? " needs a table and a column position" : " needs a table"));
        char sub = keyword == "columns" ? 'T' : keyword == "children" ? 'C' : 'R';
        std::optional<std::int32_t> number;
        if (positioned) number = parseNumber(position);
        return ScriptStep{ScriptStep::Request, rdiRequest(sub, table, number)};
    }
    if (keyword == "exit" && rest.empty()) return ScriptStep{ScriptStep::Request, exitRequest()};
    if (keyword == "send") return ScriptStep{ScriptStep::Send, parseHex(rest)};
    if (keyword == "read" && rest.empty()) return ScriptStep{ScriptStep::Read, {}};
    if (keyword == "close" && rest.empty()) return ScriptStep{ScriptStep::Close, {}};
    throw ScriptError("unknown script line: " + line);
}

// Carries out the lines one after another. A failing line is reported in out and the loop goes on
// with the next, so the result is false if at least one line failed.
bool runScript(std::istream &in, ZamoProcess &zamo, std::ostream &out, const std::string &prompt, bool echo) {
    bool allDone = true;
    std::string line;
    ReplyDecoder decoder(zamo);
    // The comma operator prints and flushes the prompt before waiting for input; only the result
    // of getline decides whether the loop goes on.
    while (out << prompt << std::flush, std::getline(in, line)) {
        if (const std::string text = scriptLineText(line); echo && !text.empty()) out << "> " << text << "\n";
        try {
            // Parsing happens inside the try and before any send, so a malformed line puts no
            // bytes on the wire.
            std::optional<ScriptStep> step = parseScriptLine(line);
            if (!step) continue;
            switch (step->kind) {
                case ScriptStep::Request:
                    if (!zamo.send(step->bytes)) throw ProcessError("zamo no longer reads its input");
                    out << decoder.describeReply() << "\n";
                    break;
                case ScriptStep::Describe:
                    if (!zamo.send(step->bytes)) throw ProcessError("zamo no longer reads its input");
                    out << describeDescribeReply(decoder) << "\n";
                    break;
                case ScriptStep::Fetch:
                    out << fetchTable(zamo, decoder, step->statement, step->all);
                    break;
                case ScriptStep::Send:
                    // No reply is read here, so several send lines can build one request piece by
                    // piece; a later read line fetches the answer.
                    if (!zamo.send(step->bytes)) throw ProcessError("zamo no longer reads its input");
                    break;
                case ScriptStep::Read:
                    out << decoder.describeReply() << "\n";
                    break;
                case ScriptStep::Close:
                    zamo.closeInput();
                    break;
            }
        } catch (const EndOfReplies &end) {
            out << "error: " << end.what();
            // The bytes that did arrive are shown in escaped form, which tells a reply that was
            // cut short from one that never began.
            if (!end.received.empty()) out << " after '" << printableBytes(end.received) << "'";
            out << "\n";
            allDone = false;
        } catch (const std::exception &failure) {
            out << "error: " << failure.what() << "\n";
            allDone = false;
        }
    }
    return allDone;
}

}  // namespace zamo_client
