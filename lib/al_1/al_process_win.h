// Start-up services of the Windows process: error mode, sockets, processor affinity and the
// library search.
#pragma once

extern "C" {

// The Windows steps of BaseInit: the crash reports' exception filter (unless CORE is set),
// no critical-error boxes, Windows sockets 1.1 (the process
// ends with status -1 when they do not start), libraries named without a path searched in
// the program's and the system folder only, and the processor affinity.
void al_win_base_init(void);

// Binds the process to the processors of the registry mask: the program's value under the
// root's ProcessAffinity key, else its "default" (missing values are created with 0).
// TRUE when nothing had to be done or the mask was set.
int al_set_process_affinity(void);

}  // extern "C"
