/*
 * Switches a stream to binary mode on Windows; elsewhere it reports success.
 */
#include "BinaryMode.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

bool setBinaryMode(std::FILE *stream) {
#ifdef _WIN32
    return _setmode(_fileno(stream), _O_BINARY) != -1;
#else
    (void)stream;
    return true;
#endif
}
