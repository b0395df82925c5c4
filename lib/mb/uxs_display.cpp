// Fitting UXS text into a number of columns and bytes, with an overflow mark when a
// character no longer fits.
#include "mb/uxs_char.h"
#include "mb/uxs_screen.h"

namespace {
// Bytes that must still be free in the output before the overflow mark is written; with fewer left
// the copy ends without a mark.
constexpr int kOverflowRoom = 3;
}  // namespace

// Copies until the length, a zero byte or a newline ends the input, or until bytes or columns run
// out. The result counts copied characters, not bytes or columns; escape bytes, the mark and fill
// blanks are left out of it. When given, end receives the position just behind the last byte
// written, where the terminator goes if there is room for one.
extern "C" int UXSdisplay(unsigned char *out, const unsigned char *in, int len, int room, int cols, unsigned char **end,
                          int overflow, int flags) {
    // Both carry the progress of an escape sequence from one byte to the next, so they must live
    // outside the loop.
    int state = 0, count = 0;
    int used = 0, o = 0, copied = 0;
    for (int i = 0; i < len && in[i] != 0 && in[i] != '\n';) {
        unsigned char b = in[i];
        // Bytes of an escape sequence take room in the output but no columns. With
        // UXS_DISPLAY_NO_ESCAPES they are still parsed, so that the whole sequence is dropped and
        // not just its first byte.
        if (UxsEscSequence(b, &state, &count) != 0) {
            if (!(flags & UXS_DISPLAY_NO_ESCAPES)) {
                if (o >= room) break;
                out[o++] = b;
            }
            ++i;
            continue;
        }
        if (((flags & UXS_DISPLAY_NO_FEATURES) && b >= kFeatureFirst && b <= kFeatureLast) ||
            ((flags & UXS_DISPLAY_NO_LINE_CHARS) && b >= kLdcFirst && b <= kLdcLast)) {
            ++i;
            continue;
        }
        int length = uxs::charLength(in + i, static_cast<size_t>(len - i));
        if (length <= 0) break;
        int width = UxsStringDisplayWidth(in + i, length);
        // With the columns full, characters of zero width may still follow, so that marks
        // belonging to the last character are kept; one of four bytes ends the copy whatever its
        // width. No overflow mark is set here: text that fills the columns exactly is simply cut.
        if (used >= cols && (width > 0 || length == 4)) break;
        // Reached when a wide character straddles the edge: with cols 5 and used 4, a width of 2
        // gives 6, so the mark takes the last column instead. This path returns at once, without
        // blank filling.
        if (used + width > cols) {
            if (room - o < kOverflowRoom) break;
            out[o++] = static_cast<unsigned char>(overflow);
            out[o] = 0;
            if (end != nullptr) *end = out + o;
            return copied;
        }
        // A character is copied whole or not at all: with room 10 and o at 8, one of three bytes
        // would need 11 and ends the copy.
        if (o + length > room) break;
        for (int k = 0; k < length; ++k) out[o++] = in[i + k];
        i += length;
        used += width;
        ++copied;
    }
    // Blanks fill the remaining columns also when the copy stopped early, but never beyond the
    // byte limit.
    if (flags & UXS_DISPLAY_FILL)
        for (; used < cols && o < room; ++used) out[o++] = ' ';
    // Output that uses up the room exactly gets no terminator, so a caller needs end to find its
    // length, or has to pass a room smaller than its buffer.
    if (o < room) out[o] = 0;
    if (end != nullptr) *end = out + o;
    return copied;
}
