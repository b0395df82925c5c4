// The activity log's process-wide settings shared by its files (one thread per process).
#pragma once

#include <string>

#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

struct VorpProcess {
    int state[VORP_TYPES] = {};
    long threshold[VORP_TYPES] = {-1, -1, -1, -1, -1};
    int previous_state[VORP_TYPES] = {};
    long previous_threshold[VORP_TYPES] = {-1, -1, -1, -1, -1};
    VorpLocCallback location = nullptr;
    VorpNotifyCallback logfile_changed = nullptr;
    VorpNotifyCallback state_changed = nullptr;
    VorpNotifyCallback text_written = nullptr;
    // Resource variables.
    char *vorplog = nullptr;
    char *vorp = nullptr;
    int vorp_html = 1;
    bool initialised = false;
    bool exit_writer = false;  // do_at_exit registered
};

VorpProcess &vorp_process();

// The bytes of a record under construction, in host order.
class VorpRecord {
public:
    explicit VorpRecord(int kind, int length = 4) : bytes_(static_cast<size_t>(length), '\0') { put16(0, kind); }
    void put16(int offset, int value) {
        uint16_t v = static_cast<uint16_t>(value);
        bytes_.replace(static_cast<size_t>(offset), 2, reinterpret_cast<const char *>(&v), 2);
    }
    void put32(int offset, int32_t value) {
        bytes_.replace(static_cast<size_t>(offset), 4, reinterpret_cast<const char *>(&value), 4);
    }
    void putStamp(int offset, const vorp_time &stamp) {
        put32(offset, stamp.seconds);
        put32(offset + 4, stamp.nanoseconds);
    }
    void putNow(int offset) {
        vorp_time now;
        vorp_get_clock(&now);
        putStamp(offset, now);
    }
    // Appends a text with its terminator; returns its offset from start.
    int addText(const char *text, int start) {
        int offset = static_cast<int>(bytes_.size()) - start;
        bytes_.append(text != nullptr ? text : "");
        bytes_.push_back('\0');
        return offset;
    }
    const char *data() const { return bytes_.data(); }
    int length() const { return static_cast<int>(bytes_.size()); }

private:
    std::string bytes_;
};

// Writes the start record now or keeps it pending (see vorp_init.cpp).
void vorp_make_start_record(bool pending);
// Registers the exit writer once.
void vorp_register_exit_writer();
// Stores the text as the value of resource vorp without running its change function.
void vorp_store_template(const char *text);

// Back to the state of a new process (the file closed, nothing pending, no SQL data), for
// tests that run many cases in one process.
void vorp_reset_process();
void vorp_writer_reset();
void vorp_threshold_reset();
void vorp_sql_reset();
