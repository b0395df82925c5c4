// No file server yet: remote names fail as if their host could not be reached.
// The remote-file layer replaces this file with its table of operations.
#include "al_1/stream_seams.h"

extern "C" {
const StreamRemoteOps *stream_remote_ops = nullptr;
}
