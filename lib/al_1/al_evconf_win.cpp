// The settings of lib/evconf.ini under the installation root, read as a profile file.
#include <windows.h>

#include <sys/stat.h>

#include <string>

#include "al_1/al_evconf.h"
#include "al_1/qve_roots.h"

extern "C" void ev_read_setting(const char *key, const char *section, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    std::string path = std::string(get_qve()) + "/lib/evconf.ini";
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return;
    GetPrivateProfileStringA(section, key, "", buffer, static_cast<DWORD>(size), path.c_str());
}
