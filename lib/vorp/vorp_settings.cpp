// State and threshold per record type, the location and the notification callbacks.
#include "vorp/vorp_process.h"

namespace {

// Keeps the settings in the one VorpProcess object that vorp_process() returns. Getters and
// setters check the type number against 0 to VORP_TYPES - 1 and answer 0 or -1 for others instead
// of indexing. The setters for state and threshold hand back the previous value, so a caller can
// restore it.
bool known(int type) { return type >= 0 && type < VORP_TYPES; }

const char *defaultLocation() { return "-+-+-"; }

}  // namespace

VorpProcess &vorp_process() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static VorpProcess process;
    return process;
}

extern "C" {

int vorp_get_state(int type) { return known(type) ? vorp_process().state[type] : 0; }

int vorp_set_state(int type, int mask) {
    if (!known(type)) return 0;
    int previous = vorp_process().state[type];
    vorp_process().state[type] = mask;
    return previous;
}

long vorp_get_threshold(int type) { return known(type) ? vorp_process().threshold[type] : -1; }

long vorp_set_threshold(int type, long microseconds) {
    if (!known(type)) return -1;
    long previous = vorp_process().threshold[type];
    // Negative values collapse to -1, so "off" has a single form that comparisons can rely on; -7
    // is stored as -1.
    vorp_process().threshold[type] = microseconds < 0 ? -1 : microseconds;
    return previous;
}

void vorp_set_loc_callback(VorpLocCallback callback) { vorp_process().location = callback; }

const char *vorp_location(void) {
    const char *text = (vorp_process().location != nullptr ? vorp_process().location : defaultLocation)();
    return text != nullptr ? text : "";
}

void vorp_set_logfile_callback(VorpNotifyCallback callback) { vorp_process().logfile_changed = callback; }
void vorp_set_state_callback(VorpNotifyCallback callback) { vorp_process().state_changed = callback; }
void vorp_set_text_callback(VorpNotifyCallback callback) { vorp_process().text_written = callback; }

}  // extern "C"

void vorp_reset_process() {
    vorp_writer_reset();
    vorp_threshold_reset();
    vorp_sql_reset();
    VorpProcess &p = vorp_process();
    // Assigning a fresh VorpProcess replaces every field, so these two pointers and the flag are
    // taken out first and put back afterwards.
    char *log = p.vorplog;
    char *templ = p.vorp;
    bool initialised = p.initialised;
    p = VorpProcess{};
    p.vorplog = log;
    p.vorp = templ;
    p.initialised = initialised;
    vorp_set_clock(nullptr);
}
