// Performance counters of the Windows build: counters of the installation's processes in
// the performance library's block "Global\KELO_PERFORMANCE_DATA", one instance per root for
// object 1. Object 0 has the counters 0 to 10, object 1 the counters 11 to 14.
#pragma once

#include <cstdint>

struct PerfCounterRef {
    int32_t *value;  // in the block
    int kind;
    int object;
    int counter;
    int instance;  // slot of the instance, for object 1
};

extern "C" {

// A reference to the counter, linking to the block (creating it through the library when
// needed); null when it cannot be linked or the counter is refused.
PerfCounterRef *perf_counter_init(int counter, int object);
// Sets, adds or time-stamps (1: now, 0: clear) by the counter's kind; null is ignored.
void perf_counter_set(PerfCounterRef *reference, long value);
// Puts a set or time-stamp counter back to 0 and releases the reference; null is ignored.
void perf_counter_finish(PerfCounterRef *reference);
// One more release on the reference's instance, freed when the releases reach the
// references taken; frees the reference.
void perf_instance_release(PerfCounterRef *reference);
// TRUE when linked to the block; with create the library is asked to make it first.
int perf_link(int create);
// Loads the performance library and has it create the block; TRUE on success.
int perf_create_data(void);

// The library's path; null: the generic Kelo directory's "\bin\rperfdll.dll" (tests).
extern const char *perf_library_path;

}  // extern "C"
