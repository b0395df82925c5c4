// Request traces on standard error under bit 0x2 of KFX_DEBUG.
#pragma once

struct kfx_commu;

constexpr int KFX_DEBUG_REQUESTS = 0x2;

// "-> NAME: fields" before a request.
void kfx_trace_request(const kfx_commu *record);
// "<- NAME ok fields" or "<- NAME failed <errno> fields" after its answer.
void kfx_trace_answer(const kfx_commu *record, bool ok, int error);
// "%s: Some DD missing: %d:" and the entries, ten to a line, of a list in wire form.
void kfx_trace_missing(const char *name, const unsigned char *list);
