// Streams of the command protocol in binary mode.
#pragma once

#include <cstdio>

// Sets the stream to binary mode where the platform's C library has a text mode (Windows:
// bytes 0x0A would gain a 0x0D, input would end at 0x1A); false when that fails.
bool setBinaryMode(std::FILE *stream);
