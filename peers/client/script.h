// The command language of the command-line client: one request per line.
//   version [N]          GetVersion with protocol version N (default 3)
//   init [-p N] OPTIONS  Init with the rest of the line as connection options
//   columns TABLE        the columns of a dictionary table (RDIFunction 'T')
//   children TABLE N     the children of the combined column at position N ('C')
//   reference TABLE N    the reference of the column at position N ('R')
//   exit                 Exit
//   start NAME [OPTIONS] StartSession; stop ID: StopSession
//   prepare SESSION TEXT Prepare of the rest of the line in the session
//   describe ID          Describe, printed as its column and parameter layout
//   close ID             Close of the statement
//   execute ID [VALUE|-]... [-- [company N] [timeout S]]
//                        Execute with the values as parameters 0, 1, ... ('-' is NULL, a
//                        value with blanks in double quotes); after "--" the company number
//                        and the time-out in seconds
//   fetch ID [all]       one Fetch (or Fetches up to the end of data), the rows printed as a
//                        table under the column names that Describe gives
//   break ID             Break of the statement's cursor
//   send HEX...          raw request bytes (pairs of hex digits), no reply read
//   read                 read and print one reply
//   close                close zamo's input (end of input)
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

#include "reply_decoder.h"
#include "zamo_process.h"

namespace zamo_client {

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ScriptStep {
    enum Kind { Request, Send, Read, Close, Describe, Fetch } kind = Request;
    std::string bytes;           // Request and Send: what to write
    std::int32_t statement = 0;  // Fetch: the statement id
    bool all = false;            // Fetch: up to the end of data
};

// The words of an execute line: blank-separated, a double-quoted word may hold blanks
// (with \" and \\ inside); quoted marks a word that was in quotes.
struct ScriptWord {
    std::string text;
    bool quoted = false;
};
std::vector<ScriptWord> splitWords(const std::string &text);

// Fetches of one statement (one, or up to the end of data with all) under the column names
// of its Describe, printed as a table; an error answer follows what arrived before it.
std::string fetchTable(ZamoProcess &zamo, ReplyDecoder &decoder, std::int32_t statement, bool all);

// The line without surrounding blanks and line end; empty for a blank or comment line.
std::string scriptLineText(const std::string &line);

// nullopt for a blank or comment line; ScriptError for a line it does not understand.
std::optional<ScriptStep> parseScriptLine(const std::string &line);

// Runs every line of `in` against zamo, printing each reply on one line of `out`
// (errors of a line on `out` as "error: ..."); `prompt` is written before each line
// read (empty for a script); with `echo` each line other than a blank or comment line is
// printed as "> line" before its reply. Returns false when a line could not be carried out.
bool runScript(std::istream &in, ZamoProcess &zamo, std::ostream &out, const std::string &prompt = "",
               bool echo = false);

}  // namespace zamo_client
