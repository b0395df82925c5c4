// Installation files named relative to the root: local and remote candidates of each alternative.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "al_1/stream.h"

// The ';'-joined candidates of a (';'-separated) name: local "${QVE}/p" unless only remote
// files count, then "<remote root>!${QVE}/p" unless local_only. Empty when none is possible.
std::string qve_candidate_list(const std::string &name, bool local_only);

// An installation file for a stdio reader: the stream layer's choice of candidate, as a FILE;
// opened receives its name. Null when none opens or the file is on another host.
FILE *open_installation_file(const std::string &name, bool local_only, std::string *opened);

extern "C" {

// Opens the first candidate that opens; null when none does. The stream layer's last expanded
// name tells which one it was.
Stream *v_open_qve_file(const char *format, const char *mode, int local_only, va_list arguments);
Stream *open_qve_file(const char *format, ...) __attribute__((format(printf, 1, 2)));
Stream *open_qve_file_ext(const char *format, const char *mode, ...) __attribute__((format(printf, 1, 3)));
Stream *open_qve_file_ext2(const char *format, const char *mode, int local_only, ...)
    __attribute__((format(printf, 1, 4)));

}  // extern "C"
