// The event filter configuration lib/evconf.ini: which filters take an event of a level and
// id, and where they send it. The program carries it but never consults it.
#pragma once

#include <string>
#include <vector>

extern "C" {

// The value of key in section of the installation's evconf.ini ("" when missing), at most
// size-1 bytes.
void ev_read_setting(const char *key, const char *section, char *buffer, int size);

}  // extern "C"

// Destinations of a filter.
enum EvCnfDest {
    EV_DEST_NULL = 0,
    EV_DEST_DEFAULT = 1,
    EV_DEST_DEFSCREEN = 2,
    EV_DEST_DEFLOG = 3,
    EV_DEST_LOG = 4,
    EV_DEST_SCREEN = 5,
    EV_DEST_FILE = 6,
    EV_DEST_COMMAND = 7,
};

// Event ids first to last; a whole category is the range of its numbers 0 to 9999.
struct EvCnfRange {
    unsigned long first;
    unsigned long last;
};

struct EvCnfFilter {
    std::string name;
    int level = 2;
    bool negated = false;            // the event list names what the filter leaves out
    std::vector<EvCnfRange> events;  // empty: every event
    std::vector<int> destinations;
    std::vector<std::string> records;
};

struct EvCnf {
    EvCnfFilter defaults;              // the filter "DEFAULT"
    std::vector<EvCnfFilter> filters;  // those of [OUTPUT] that apply to the program and user
};

// Reads the configuration for a program and user through ev_read_setting.
EvCnf ev_cnf_read(const char *program, const char *user);
// The filters that take an event of level and id, in order: none when a selected one's only
// destination is "null"; "DEFAULT" when none is selected and the level reaches its level.
std::vector<const EvCnfFilter *> ev_cnf_select(const EvCnf &configuration, int level, unsigned long id);

// The same for this process's program and user, the configuration read at the first call;
// the number of filters selected.
int EvCnfCheck(int level, unsigned long id);
