// What privcurl's own files share.
#pragma once

#include "privcurl/privcurl.h"

// The XML-read post-perform function remembered when the CAS one was first installed.
extern "C" CommCurlPostPerformFn privcurl_remembered_xmlread();
// Masking state of the trace: inside a cas:proxyTicket element split over trace pieces.
void privcurl_reset_trace_state();
// At the end of a transfer: traces what was held back as a possible start of the
// proxy-granting ticket (masked when it could be one), then resets the state.
void privcurl_end_trace();
