// Expansion of ${NAME} and $$ in file names; the text after a host's '!' is left to that host.
#include <unistd.h>

#include <cstring>
#include <string>

#include "al_1/credential_mask.h"
#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "al_1/file_names.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"

namespace {

// Expands a file name in one pass from left to right, copying ordinary characters and replacing
// "$$" by the process id and "${NAME}" by the variable's value. expand_file_name works on strings
// of any length; _expand_fname adds the buffer limit, and the remaining two functions only choose
// its options. The token named here stays in the text, and result 2 tells the caller so.
constexpr char kDynamicToken[] = "DYN_PATH_ELEMS";

// The value of one variable of a file name, or null when it has none.
const char *variable_value(const std::string &name, int options) {
    // Option bit 0 picks the slot for the two roots below; the other variables ignore it.
    int slot = options & 1;
    if (name == "QVE") return get_qve_ex(slot);
    if (name == "QVE_TMP") return get_qve_tmp_ex(slot);
    if (name == "QVE_REM") return get_qve_rem();
    return getvar(name.c_str());
}

}  // namespace

int expand_file_name(const char *name, std::string &out, int options) {
    int result = 1;
    bool after_host = false;
    for (const char *p = name; *p != '\0';) {
        // Copying unchanged lasts up to the next ':', so "h!${A}:${B}" keeps "${A}" and expands
        // "${B}".
        if (after_host) {
            if (*p == ':') after_host = false;
            out += *p++;
            continue;
        }
        if (*p == '!') {
            after_host = true;
            out += *p++;
            continue;
        }
        if (p[0] == '$' && p[1] == '$') {
            out += std::to_string(getpid());
            p += 2;
            continue;
        }
        if (p[0] == '$' && p[1] == '{') {
            const char *close = strchr(p + 2, '}');
            if (close == nullptr) return 0;
            std::string variable(p + 2, close);
            if (variable == kDynamicToken) {
                out.append(p, close + 1);
                result = 2;
            } else if (const char *value = variable_value(variable, options)) {
                // The value is appended without being scanned again, so a "${...}" inside it stays
                // as it is.
                out += value;
            } else if (!(options & 2)) {
                file_trace(FILE_TRACE_NAMES, "    unable to expand variable '%s' in %s\n", variable.c_str(),
                           mask_credential_name(name).c_str());
                return 0;
            }
            p = close + 1;
            continue;
        }
        out += *p++;
    }
    return result;
}

extern "C" int _expand_fname(const char *name, char *out, int options) {
    if (name == nullptr) return 0;
    std::string expanded;
    int result = expand_file_name(name, expanded, options);
    // The limit leaves room for the terminator: 1023 characters fit, 1024 fail. On failure out is
    // not written.
    if (result == 0 || expanded.size() >= FNAME_MAX) return 0;
    memcpy(out, expanded.c_str(), expanded.size() + 1);
    return result;
}

extern "C" int expand_fname(const char *name, char *out) { return _expand_fname(name, out, 0); }

extern "C" int expand_fname_ex(const char *name, char *out, int argument_slot) {
    return _expand_fname(name, out, argument_slot ? 1 : 0);
}
