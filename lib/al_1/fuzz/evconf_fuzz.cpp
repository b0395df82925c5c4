// Feeds arbitrary bytes as evconf.ini: reading the filters and selecting them must stay
// inside the values, whatever the lists, levels and ranges say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "al_1/al_evconf.h"
#include "al_1/al_event.h"

namespace {
std::map<std::pair<std::string, std::string>, std::string> gSettings;
}

// The Windows build reads a profile file; here the fuzz input is split into its sections.
extern "C" void ev_read_setting(const char *key, const char *section, char *buffer, int size) {
    auto found = gSettings.find({section, key});
    std::snprintf(buffer, static_cast<size_t>(size), "%s", found != gSettings.end() ? found->second.c_str() : "");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    gSettings.clear();
    std::istringstream lines(std::string(reinterpret_cast<const char *>(data), size));
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (size_t equals = line.find('='); equals != std::string::npos) {
            gSettings[{section, line.substr(0, equals)}] = line.substr(equals + 1);
        }
    }
    EvCnf configuration = ev_cnf_read("zamo1", "bob");
    for (int level = -1; level <= 5; ++level) ev_cnf_select(configuration, level, ev_make_id("ABC", 12));
    return 0;
}
