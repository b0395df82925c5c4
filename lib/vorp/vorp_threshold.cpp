// Threshold slots: a record saved with its start time, written wrapped with its elapsed time
// when the operation took at least the type's threshold.
#include <new>
#include <string>
#include <vector>

#include "vorp/vorp_process.h"

namespace {

// Holds records back until it is known how long their operation took. vorp_threshold_save copies a
// record and its start time into a slot, and vorp_threshold_check later measures the elapsed time
// and writes the record if that reaches the threshold. Each type has its own table, indexed by
// slot number and grown on demand.
struct Slot {
    vorp_time start{};
    std::string saved;  // wrapper room, then the record; empty when none
};

std::vector<Slot> &slots(int type) {
    static std::vector<Slot> perType[VORP_TYPES];
    return perType[type];
}

bool known(int type, int slot) { return type >= 0 && type < VORP_TYPES && slot >= 0 && slot <= 0xFFFF; }

}  // namespace

extern "C" void vorp_threshold_save(int type, int slot, const vorp_time *start, const void *record, int length) {
    // The upper limit leaves room for the wrapper within VORP_MAX_RECORD; a negative length would
    // turn into a huge size below.
    if (!known(type, slot) || length < 0 || length > VORP_MAX_RECORD - VORP_WRAPPER_SIZE) return;
    try {
        std::vector<Slot> &table = slots(type);
        // Grows a little past the slot asked for, so that neighbouring slots need no new
        // allocation: slot 10 gives 16 entries, 0 to 15.
        if (static_cast<size_t>(slot) >= table.size()) table.resize(static_cast<size_t>(slot) + 6);
        Slot &s = table[static_cast<size_t>(slot)];
        // Copied, because the caller's start time may be a local variable, as it is in timed().
        s.start = *start;
        s.saved.assign(VORP_WRAPPER_SIZE, '\0');
        s.saved.append(static_cast<const char *>(record), static_cast<size_t>(length));
    } catch (const std::bad_alloc &) {
        // The record is dropped.
    }
}

extern "C" void vorp_threshold_check(int type, int slot) {
    if (!known(type, slot)) return;
    std::vector<Slot> &table = slots(type);
    if (static_cast<size_t>(slot) >= table.size() || table[static_cast<size_t>(slot)].saved.empty()) return;
    Slot &s = table[static_cast<size_t>(slot)];
    long threshold = vorp_get_threshold(type);
    // If the threshold was turned off after the save, the record is discarded unwritten.
    if (threshold >= 0) {
        vorp_time now;
        vorp_get_clock(&now);
        long elapsed = vorp_time_diff(&s.start, &now);
        if (elapsed >= threshold) {
            VorpRecord wrapper(VORP_WRAPPER_KIND, VORP_WRAPPER_SIZE);
            wrapper.put32(4, static_cast<int32_t>(elapsed));
            s.saved.replace(0, VORP_WRAPPER_SIZE, wrapper.data(), VORP_WRAPPER_SIZE);
            vorp_write(type, s.saved.data(), static_cast<int>(s.saved.size()));
        }
    }
    // Cleared whether written or not, so a second check without a new save writes nothing.
    s.saved.clear();
}

void vorp_threshold_reset() {
    for (int type = 0; type < VORP_TYPES; ++type) slots(type).clear();
}
