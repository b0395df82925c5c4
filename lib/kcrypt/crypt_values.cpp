// Built-in cipher values and their replacement by a key file. The file holds each of the
// lines "login|storage|client|admin <64 hex digits>", "lcg <multiplier> <addend>",
// "start <32 hex words>", "masks <64 hex words>" once; '#' starts a comment line.
#include "kcrypt/crypt_values.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "kcrypt/kcrypt.h"
#include "kcrypt/key_file.h"
#include "kcrypt/kcrypt_values.h"

namespace {

// Supplies the one set of cipher values the process uses, loading it on first demand and keeping
// it in a function-local static. crypt_values() first fills the set with the built-in values; if
// the environment names a key file, its text passes through crypt_values_parse(), which overwrites
// them entry by entry. A refused file makes the result null instead of falling back to the
// built-ins, and that outcome is kept like a success until crypt_values_reset().
constexpr long kMaxKeyFile = 64 * 1024;
constexpr int kEntries = 7;

void join_pieces(const kcrypt_values::KeyPieces &pieces, char *out) {
    out[0] = '\0';
    // Piece k starts with k filler characters, so pieces of 16, 17, 18 and 19 characters give 16
    // each: 64 digits plus the terminator, exactly the 65 bytes of a keys row.
    for (int k = 0; k < 4; ++k) strcat(out, pieces.piece[k] + k);
}

void builtin(CryptValues *v) {
    join_pieces(kcrypt_values::kLoginKey, v->keys[CRYPT_KEY_LOGIN]);
    join_pieces(kcrypt_values::kStorageKey, v->keys[CRYPT_KEY_STORAGE]);
    join_pieces(kcrypt_values::kClientKey, v->keys[CRYPT_KEY_CLIENT]);
    join_pieces(kcrypt_values::kAdmStorageKey, v->keys[CRYPT_KEY_ADMIN]);
    v->lcg_multiplier = kcrypt_values::kLcgMultiplier;
    v->lcg_addend = kcrypt_values::kLcgAddend;
    memcpy(v->start_words, kcrypt_values::kStartWords, sizeof v->start_words);
    memcpy(v->mask_rows, kcrypt_values::kMaskRows, sizeof v->mask_rows);
}

bool hex_word(const std::string &text, uint32_t *out) {
    // Eight digits fill 32 bits, so the shifts below never drop a digit; shorter words are
    // right-aligned, "1F" giving 31.
    if (text.empty() || text.size() > 8) return false;
    uint32_t value = 0;
    for (char c : text) {
        int d = indexInHex(static_cast<unsigned char>(c));
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    *out = value;
    return true;
}

bool words(std::istringstream &in, uint32_t *out, int count) {
    std::string w;
    for (int i = 0; i < count; ++i)
        if (!(in >> w) || !hex_word(w, &out[i])) return false;
    // A leftover word means too many values, which is refused like too few.
    return !(in >> w);
}

struct State {
    bool loaded = false;
    bool usable = false;
    CryptValues values;
};

State &state() {
    static State s;
    return s;
}

}  // namespace

bool crypt_values_parse(const char *text, CryptValues *v) {
    // The entries of a key file; each must be named exactly once, so that no value of the
    // file is silently left at its built-in default.
    static const char *const entry_names[kEntries] = {"login", "storage", "client", "admin", "lcg", "start", "masks"};
    bool seen[kEntries] = {};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string name;
        // Extraction skips white space, a carriage return included, so blank lines pass with
        // either line ending. A '#' further along a line starts no comment; it is read as a value
        // and gets the line refused.
        if (!(in >> name) || name[0] == '#') continue;
        int entry = 0;
        while (entry < kEntries && name != entry_names[entry]) ++entry;
        if (entry == kEntries || seen[entry]) return false;
        seen[entry] = true;
        bool ok = false;
        if (entry < 4) {
            std::string key, extra;
            ok = (in >> key) && !(in >> extra) && key.size() == 64;
            for (char c : key) ok = ok && indexInHex(static_cast<unsigned char>(c)) >= 0;
            // The first four names stand in CryptKeyIndex order, so entry is also the row of keys.
            if (ok) memcpy(v->keys[entry], key.c_str(), 65);
        } else if (name == "lcg") {
            uint32_t pair[2];
            // An even multiplier would let different states step to the same one, so only odd ones
            // pass.
            ok = words(in, pair, 2) && (pair[0] & 1) == 1;
            if (ok) v->lcg_multiplier = pair[0], v->lcg_addend = pair[1];
        } else if (name == "start") {
            // Words go straight into v, so a failing line can leave it partly overwritten; the
            // caller must discard v on false.
            ok = words(in, v->start_words, 32);
        } else {
            ok = words(in, &v->mask_rows[0][0], 64);
        }
        if (!ok) return false;
    }
    for (bool named : seen)
        if (!named) return false;
    return true;
}

const CryptValues *crypt_values() {
    State &s = state();
    if (!s.loaded) {
        // Set before the outcome is known, so a refused file is not tried again on the next call.
        s.loaded = true;
        builtin(&s.values);
        const char *path = std::getenv(kcrypt_values::kKeyFileVariable);
        s.usable = true;
        if (path && *path) {
            std::string text;
            s.usable = key_file_read_trusted(path, &text, kMaxKeyFile) && crypt_values_parse(text.c_str(), &s.values);
        }
    }
    return s.usable ? &s.values : nullptr;
}

// Overwrites the object in place: a pointer handed out earlier shows zeroed values until
// crypt_values() is called again.
void crypt_values_reset() { state() = State(); }
