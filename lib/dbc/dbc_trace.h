// Request traces on standard error under bit 0x2 of KFX_DEBUG.
#pragma once

struct kfx_commu;

constexpr int KFX_DEBUG_REQUESTS = 0x2;
constexpr int KFX_DEBUG_TABLES = 0x80;

// True when the KFX_DEBUG bit is on (the log-on's value or the resource's).
bool kfx_trace_on(int bit);
// The bytes of a row or key in hexadecimal after a label, on one line.
void kfx_trace_bytes(const char *label, const unsigned char *bytes, int length);

// "-> NAME: fields" before a request.
void kfx_trace_request(const kfx_commu *record);
// "<- NAME ok fields" or "<- NAME failed <errno> fields" after its answer.
void kfx_trace_answer(const kfx_commu *record, bool ok, int error);
// "%s: Some DD missing: %d:" and the entries, ten to a line, of a list in wire form.
void kfx_trace_missing(const char *name, const unsigned char *list);
