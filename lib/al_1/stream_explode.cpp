// The stream layer's name explosion: each candidate of a file name in turn, until one serves.
#include "al_1/file_names.h"
#include "al_1/stream_seams.h"

extern "C" int stream_explode_each(const char *caller, const char *name, StreamCandidateFn visit, void *argument) {
    if (name == nullptr || *name == '\0') return -1;
    FnameExplodeContext context{};
    char candidate[FNAME_MAX];
    bool any = false;
    while (_explode_fname(caller, name, candidate, 0, &context)) {
        any = true;
        if (int answer = visit(candidate, argument)) {
            _explode_fname(caller, name, candidate, 1, &context);
            return answer;
        }
    }
    return any ? 0 : -1;
}
