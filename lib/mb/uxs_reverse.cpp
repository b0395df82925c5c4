// Right-to-left display of UXS text: reversing the character order while escape sequences
// and the order of the code features stay as they were, and mirroring bracket pairs.
#include <cstring>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "mb/uxs_char.h"
#include "mb/uxs_screen.h"

namespace {

// Prepares text for right-to-left display in two independent steps, reversal and mirroring.
// Reversal cuts the input into pieces (whole characters, whole escape sequences, single feature
// bytes) and then writes the pieces from last to first. Mirroring swaps characters in place by a
// colon-separated set of pairs, which is shared by all callers and can be replaced at run time.
constexpr int kMaxFeatures = 256;
constexpr int kTooManyFeatures = 45;

constexpr const char dft_mirror_chars[] = "():{}:[]:<>";
// A set with this text switches mirroring off; an empty set cannot do so, because the setter takes
// it as a request for the default.
constexpr const char kMirrorOff[] = "empty";

const char *mirror_chars = dft_mirror_chars;
// Kept apart from mirror_chars so that the default literal is never passed to mal_free.
char *mirror_copy = nullptr;  // the set when it is a copy made here

enum class Kind { Character, Escape, Feature };

struct Piece {
    int start;
    int length;
    Kind kind;
};

}  // namespace

// The output needs room for len + 1 bytes and must not overlap the input, which is still read
// while the output is written. The return value points at the terminator, so subtracting out gives
// the length.
extern "C" unsigned char *UXSreverse_uxsmbs(unsigned char *out, const unsigned char *in, int len) {
    std::vector<Piece> pieces;
    std::vector<unsigned char> features;
    int state = 0, count = 0;
    for (int i = 0; i < len && in[i] != 0;) {
        if (UxsEscSequence(in[i], &state, &count) == 1) {
            int start = i++;
            while (i < len && in[i] != 0 && UxsEscSequence(in[i], &state, &count) == 2) ++i;
            // The byte that ended the sequence without belonging to it is read again.
            state = count = 0;
            pieces.push_back({start, i - start, Kind::Escape});
            continue;
        }
        int length = uxs::charLength(in + i, static_cast<size_t>(len - i));
        // An incomplete or invalid character ends the scan, and the output holds only what came
        // before it.
        if (length <= 0) break;
        Kind kind = Kind::Character;
        if (length == 1 && in[i] >= kFeatureFirst && in[i] <= kFeatureLast) {
            if (static_cast<int>(features.size()) < kMaxFeatures) {
                features.push_back(in[i]);
                kind = Kind::Feature;
            } else {
                // Features beyond the first 256 are reversed in place like ordinary characters,
                // with a warning for each.
                uxs_error("UXSreverse_uxsmbs", UXS_ERROR_WARNING, kTooManyFeatures, kMaxFeatures);
            }
        }
        pieces.push_back({i, length, kind});
        i += length;
    }
    unsigned char *o = out;
    size_t nextFeature = 0;
    for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
        // Feature places are reversed, but they are filled in the original order: A F1 B F2 C
        // becomes C F1 B F2 A, so a feature that came first still comes first.
        if (p->kind == Kind::Feature) {
            *o++ = features[nextFeature++];
            continue;
        }
        std::memcpy(o, in + p->start, static_cast<size_t>(p->length));
        o += p->length;
    }
    *o = 0;
    return o;
}

// Returns the number of bytes looked at, not the number swapped, and 0 when mirroring is off.
extern "C" int UXSmirror(unsigned char *s, int len) {
    const char *set = mirror_chars;
    if (*set == 0 || std::strcmp(set, kMirrorOff) == 0) return 0;
    int i = 0;
    for (; i < len && s[i] != 0; ++i) {
        if (s[i] == ':') continue;  // the separator of the pairs is no mirror character
        const char *found = std::strchr(set, static_cast<char>(s[i]));
        if (found == nullptr) continue;
        // A character with a partner behind it takes that one, otherwise the one before it. In
        // "():{}", "(" finds ")" next; ")" is followed by a colon and goes back to "(". A
        // character alone between colons stays unchanged.
        if (found[1] != ':' && found[1] != 0) {
            s[i] = static_cast<unsigned char>(found[1]);
        } else if (found != set && found[-1] != ':') {
            s[i] = static_cast<unsigned char>(found[-1]);
        }
    }
    return i;
}

extern "C" const char *UXSset_mirror_characters(const char *set) {
    if (mirror_copy != nullptr) {
        mal_free(mirror_copy);
        mirror_copy = nullptr;
    }
    if (set == nullptr || *set == 0) {
        mirror_chars = dft_mirror_chars;
    } else {
        size_t size = std::strlen(set) + 1;
        mirror_copy = static_cast<char *>(mal_allocater(static_cast<long>(size), MAL_DEFAULT | MAL_FREEABLE));
        if (mirror_copy == nullptr) {
            // Without memory for the copy the default pairs apply, though the caller still gets
            // its own argument back.
            mirror_chars = dft_mirror_chars;
        } else {
            std::memcpy(mirror_copy, set, size);
            mirror_chars = mirror_copy;
        }
    }
    return set;
}
