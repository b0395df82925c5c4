// Access checks by the permission bits, as the user and groups of the process see them.
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "al_1/log.h"
#include "hal/hal.h"

#ifndef _WIN32
namespace {

constexpr int MAX_SUPPLEMENTARY_GROUPS = 16;

// The three bits of a permission class (shift 6 owner, 3 group, 0 others) grant the mode.
bool grants(mode_t file_mode, int shift, int mode) {
    int bits = static_cast<int>((file_mode >> shift) & 07);
    return (bits & mode) == mode;
}

bool in_supplementary_groups(gid_t gid) {
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count && i < MAX_SUPPLEMENTARY_GROUPS; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

}  // namespace
#endif

extern "C" int HAL_access(const char *path, int mode) { return HAL_access_ex(path, mode, 0); }

extern "C" int HAL_access_ex(const char *path, int mode, int compatibility) {
    if (compatibility == 2) return access(path, mode);
    if (compatibility != 0) {
        LOG_MESG("HAL_access_ex", LOG_DEST_FILE, "No valid HAL compat flag specified.");
        return -1;
    }
#ifdef _WIN32
    // The access list decides on Windows; the C library's check knows no execute bit.
    return access(path, mode & 06);
#else
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    uid_t euid = geteuid();
    if (euid == 0) return 0;
    mode &= 07;
    bool granted;
    if (st.st_uid == euid)
        granted = grants(st.st_mode, 6, mode);
    else if (getegid() == st.st_gid && grants(st.st_mode, 3, mode))
        granted = true;
    else if (in_supplementary_groups(st.st_gid))
        granted = grants(st.st_mode, 3, mode);
    else
        granted = grants(st.st_mode, 0, mode);
    if (granted) return 0;
    errno = EACCES;
    return -1;
#endif
}
