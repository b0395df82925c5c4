// The runtime's debug mask (resource debug_level, environment DEBUG_LEVEL); trace lines are
// written by file_trace of the stream layer.
#pragma once

// Bits of the mask beside the stream layer's own.
enum DebugBits : int {
    DEBUG_RESOURCES = 0x800,
};

extern "C" {

extern int DEBUG_LEVEL;

}  // extern "C"
