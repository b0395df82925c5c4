// Reading a whole installation file into memory, for the readers of the client's files.
#pragma once

#include <ctime>
#include <string>

#include "al_1/stream.h"

enum class WholeFileResult { ok, no_status, not_regular, no_size, read_failed };

// Reads the open stream from its start into text; modified gets its modification time.
// Only regular files are read (anything else is not_regular and nothing is read).
WholeFileResult dbc_read_whole(Stream *stream, std::string &text, time_t *modified);
