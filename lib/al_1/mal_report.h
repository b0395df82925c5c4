// The memory report: the heap, every group with its colours, lists and chunks, and the
// gaps between chunks, written to the allocator log.
#pragma once

#include "al_1/mal.h"

// Report flags.
enum MalReportFlags : int {
    MAL_REPORT_TOTALS = 1,
    MAL_REPORT_FREE = 2,
    MAL_REPORT_USED = 4,
    MAL_REPORT_CHUNKS = 8,
};

extern "C" {

void m_help_ex(int flags, const char *file, int line, const char *format, ...) __attribute__((format(printf, 4, 5)));
void overleap_m_help(const char *file, int line, int flags);
// The two line hooks: each receives every line of the allocator log; both return the previous hook.
MalHookFn m_help_hook(MalHookFn fn);
MalHookFn m_help_hook_std(MalHookFn fn);
// A colour's name: the group's own callback, else the default names.
const char *m_color_get_color(mal_group *group, int colour);
const char *m_color_group_0_without_free_cb(int colour);
const char *m_color_group_0_with_free_cb(int colour);

}  // extern "C"
