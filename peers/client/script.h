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
//   send HEX...          raw request bytes (pairs of hex digits), no reply read
//   read                 read and print one reply
//   close                close zamo's input (end of input)
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

#include "zamo_process.h"

namespace zamo_client {

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ScriptStep {
    enum Kind { Request, Send, Read, Close, Describe } kind = Request;
    std::string bytes;  // Request and Send: what to write
};

// nullopt for a blank or comment line; ScriptError for a line it does not understand.
std::optional<ScriptStep> parseScriptLine(const std::string &line);

// Runs every line of `in` against zamo, printing each reply on one line of `out`
// (errors of a line on `out` as "error: ..."); `prompt` is written before each line
// read (empty for a script). Returns false when a line could not be carried out.
bool runScript(std::istream &in, ZamoProcess &zamo, std::ostream &out, const std::string &prompt = "");

}  // namespace zamo_client
