// The runtime's debug mask (resource debug_level, environment DEBUG_LEVEL) and its trace lines.
#pragma once

// Bits of the mask that this layer traces under.
enum DebugBits : int {
    DEBUG_FILE_NAMES = 0x400,
    DEBUG_RESOURCES = 0x800,
};

extern "C" {

extern int DEBUG_LEVEL;

// Writes a trace line to standard error when all bits of mask are set in DEBUG_LEVEL.
void al_trace(int mask, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // extern "C"
