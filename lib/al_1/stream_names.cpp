// File names at the stream layer: the first candidate of a name, remote names, the last
// expanded name, and names as they may be shown in traces.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "al_1/credential_mask.h"
#include "al_1/stream_internal.h"
#include "al_1/stream_seams.h"

namespace {

// The last expanded file name.
char last_name[256];

struct FirstCandidate {
    char *out;
    size_t size;
};

// Ends the iteration at the first candidate, with 1 when it was copied and -1 when it is too long.
int take_first(const char *candidate, void *argument) {
    FirstCandidate *first = static_cast<FirstCandidate *>(argument);
    // The terminator needs a byte too: a size of 1024 takes names of up to 1023 characters.
    if (strlen(candidate) >= first->size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(first->out, candidate);
    return 1;
}

// Returns 0 for a missing file so that the next candidate is tried. A remote name counts as
// missing while no remote operations are installed.
int keep_existing(const char *candidate, void *) {
    struct stat st;
    bool exists = stream_is_remote_name(candidate) ? stream_remote_ops && stream_remote_ops->stat(candidate, &st) == 0
                                                   : stat(candidate, &st) == 0;
    if (!exists) return 0;
    stream_remember_name(candidate);
    return 1;
}

}  // namespace

bool stream_is_remote_name(const char *name) { return strchr(name, '!') != nullptr; }

bool stream_first_candidate(const char *caller, const char *name, char *out, size_t size) {
    FirstCandidate first{out, size};
    int rc = name ? stream_explode_each(caller, name, take_first, &first) : -1;
    if (rc == 1) return true;
    // A rc of -1 can come from take_first or from a name without candidates; errno tells them
    // apart, and ENAMETOOLONG is passed on.
    if (rc != -1 || errno != ENAMETOOLONG) errno = EINVAL;
    return false;
}

void stream_remember_name(const char *name) {
    // Longer names are cut to 255 characters to leave room for the terminator.
    size_t n = strnlen(name, sizeof last_name - 1);
    memcpy(last_name, name, n);
    last_name[n] = '\0';
}

extern "C" void stream_remember_opened_name(const char *name) {
    if (name) stream_remember_name(name);
}

const char *stream_shown_name(const char *name, char *out, size_t size) {
    // Every credential-form alternative shows its password field as "********".
    if (!name) return name;
    // The masked string is a temporary that ends with this statement, hence the copy into the
    // caller's buffer.
    snprintf(out, size, "%s", mask_credential_name(name).c_str());
    return out;
}

extern "C" int get_last_exploded_fname(char *buffer, int size) {
    if (!buffer || size <= 0) return -1;
    size_t n = strnlen(last_name, static_cast<size_t>(size) - 1);
    memcpy(buffer, last_name, n);
    buffer[n] = '\0';
    return 0;
}

// Points at the shared buffer itself, so the text changes when another name is remembered.
extern "C" const char *get_last_exploded_fname_ptr(void) { return last_name; }

// Returns 1 if some candidate exists, and that candidate is then the last expanded name.
extern "C" int get_explode_fname(const char *names) {
    if (!names) return 0;
    return stream_explode_each("get_explode_fname", names, keep_existing, nullptr) == 1 ? 1 : 0;
}
