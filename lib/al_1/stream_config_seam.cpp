// Until logical names are resolved, a file name is its own single candidate; the
// logical-names layer replaces this file with the real explosion and debug mask.
#include "al_1/stream_seams.h"

extern "C" {

int DEBUG_LEVEL = 0;

int stream_explode_each(const char *, const char *name, StreamCandidateFn visit, void *argument) {
    if (!name || !*name) return -1;
    return visit(name, argument);
}

}  // extern "C"
