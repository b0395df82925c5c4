// The checkpoint log: wall-clock and processor time of nested pieces of work, one line per
// finished piece in a file of its own. On when the variable CHKPNT begins with "1".
#pragma once

// The caller's record of one measured piece.
struct ChkpntRec {
    long start_sec;  // wall clock at the start
    long start_nsec;
    long start_user;  // processor time of the process at the start, in clock ticks
    long start_sys;
    int level;  // nesting level at the start
};

extern "C" {

// Decides once whether the log is on and opens its file; 1 when on, else 0.
int ChkpntInit(void);
// Starts a piece: fills the record and raises the nesting level (nothing when the log is off).
void ChkpntStart(ChkpntRec *rec);
// Ends a piece: writes its line and sets the level back to the record's.
void ChkpntStop(ChkpntRec *rec, const char *tag, const char *format, ...) __attribute__((format(printf, 3, 4)));

}  // extern "C"
