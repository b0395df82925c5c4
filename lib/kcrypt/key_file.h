// Reading the key file: only a regular file that no one but its owner (the user or the
// system's administrators) may write.
#pragma once

#include <string>

// The whole file into text; false when it is untrusted, unreadable or longer than max_size.
bool key_file_read_trusted(const char *path, std::string *text, long max_size);
