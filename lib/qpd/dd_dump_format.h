// The text dump files of the dictionary: one per table ("d" + table name) and one per
// package for its domains ("d" + package + ".pd"), both read line by line.
//
// Line kinds, by the first character:
//   a letter  data line: opens a record (F I L R A S in table dumps, D in both)
//   ':'       attribute line: characters 1-4 the key, 5 a separator, the value from 6 on
//   other     ignored (the constant lines after a domain's B line are read as they are)
// A column list value holds full column names in slots of 17 characters, trailing
// blanks of a slot removed; a value of length n holds n/17 slots, rounded up.
#pragma once

#include <cstddef>

namespace dd_dump {

constexpr int kLineMax = 8190;              // characters of a line without its end
constexpr long kMaxDumpBytes = 256L << 20;  // a longer file is no dump
constexpr int kKeyStart = 1;
constexpr int kValueStart = 6;
constexpr int kSlot = 17;
constexpr int kDefaultMax = 6143;  // characters of a default text
constexpr int kMaxColumns = 1024;  // extra columns included
constexpr int kMaxKeys = 255;
constexpr int kMaxKeyLength = 500;
constexpr int kChildNamesMax = 2048;  // all child names of one table, each with its NUL
constexpr int kKeywordMax = 16;
constexpr int kConstantTextMax = 256;
constexpr int kRowStart = 2048;  // first size of the work row of the defaults
constexpr int kRowSlack = 512;
constexpr int kMaxRowSize = 65535;        // rows are measured in 16 bits
constexpr int kStringBlock = 1024;        // small strings are carved from blocks of this size
constexpr unsigned char kUxsLead = 0x9B;  // first byte of a 4-byte UXS character

}  // namespace dd_dump
