// Remote names go to the file server through the operations the transport's file-server
// client installs (remote_files_install); until then they fail as if their host could not
// be reached.
#include "al_1/stream_seams.h"

extern "C" {
const StreamRemoteOps *stream_remote_ops = nullptr;
}
