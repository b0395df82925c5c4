// Installation files named relative to the root: local and remote candidates of each alternative.
#pragma once

#include <cstdio>
#include <string>

// The ';'-joined candidates of a (';'-separated) name: local "${QVE}/p" unless only remote
// files count, then "<remote root>!${QVE}/p" unless local_only. Empty when none is possible.
std::string qve_candidate_list(const std::string &name, bool local_only);

// Opens the first local candidate of a logical name with stdio; opened receives the name of the
// candidate opened, or tried last. Remote candidates need the file server and are passed over.
FILE *open_exploded_file(const std::string &name, const char *mode, std::string *opened);

// open_exploded_file of the candidates of an installation file.
FILE *open_installation_file(const std::string &name, bool local_only, std::string *opened);
