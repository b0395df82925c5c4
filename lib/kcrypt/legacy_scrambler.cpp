// The legacy scrambler: a text of up to 31 printable characters (others escaped) becomes
// 32 printable characters, a seed character and 31 characters shifted by the generator.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kcrypt/crypt_values.h"
#include "kcrypt/kcrypt.h"

namespace {

// Scrambles by adding seeded shifts and undoes it by replaying them. kelo_encrypt() escapes the
// text, pads it to 31 characters, seeds the generator and adds one rand_shift() per character;
// kelo_decrypt() reads the seed from the first character, draws in the same order and subtracts.
// The generator's state is global, so nothing else may draw from it between rnd_init() and the
// last shift. kelo_encrypt64() combines the two.
constexpr int kBody = 31;
constexpr int kMaxSeed = 90;  // 9 + 9 * 9

bool printable(int c) { return c >= 33 && c <= 126; }

void escape(std::string *out, signed char c) {
    char number[16];
    // A space becomes "><32}"; the byte 0xC3 is -61 as a signed char and becomes "><-61}".
    snprintf(number, sizeof number, "%c%c%d%c", '>', '<', static_cast<int>(c), '}');
    *out += number;
}

// The escaped form of text, or false when it exceeds 31 characters.
bool escaped(const char *text, std::string *out) {
    for (const char *p = text; *p; ++p) {
        if (printable(static_cast<unsigned char>(*p)))
            *out += *p;
        else
            escape(out, static_cast<signed char>(*p));
        if (out->size() > kBody) return false;
    }
    // A backslash is also the padding, so one at the end would be stripped on deciphering. Escaped
    // as "><92}" it survives, and so do any before it. This adds 4 characters, hence the second
    // length check.
    if (!out->empty() && out->back() == '\\') {
        out->pop_back();
        escape(out, '\\');
    }
    return out->size() <= kBody;
}

void unescape(const char *text, char *out) {
    while (*text) {
        if (text[0] == '>' && text[1] == '<') {
            char *end = nullptr;
            long value = strtol(text + 2, &end, 10);
            bool digits = end != text + 2 && (text[2] == '-' ? end != text + 3 : true);
            // Both spellings of a byte are taken, -61 and 195. A malformed escape is copied as it
            // stands, and the result is never longer than the input.
            if (digits && *end == '}' && value >= -128 && value <= 255) {
                *out++ = static_cast<char>(value);
                text = end + 1;
                continue;
            }
        }
        *out++ = *text++;
    }
    *out = '\0';
}

}  // namespace

extern "C" {

int get_seed(void) { return static_cast<int>(time(nullptr) % 10) + std::abs(static_cast<int>(getpid())) % 10 * 9; }

int rand_shift(void) { return rnd_ri(93); }

int kelo_encrypt(const char *text, char *output) {
    // Without values rnd_init() would return without seeding, so they are checked first.
    if (!text || !output || !crypt_values()) return -1;
    std::string body;
    if (!escaped(text, &body)) return -1;
    body.append(kBody - body.size(), '\\');
    int seed = get_seed();
    rnd_init(static_cast<unsigned>(seed));
    output[0] = static_cast<char>(seed + 33);
    for (int i = 0; i < kBody; ++i) {
        int v = static_cast<unsigned char>(body[i]) + rand_shift();
        // Keeps the result within the 94 codes 33 to 126: 'a' (97) shifted by 40 is 137 and wraps
        // to 43, '+'. Deciphering gets 43 - 40 = 3, which is at most 32, and adds 94 to reach 97
        // again.
        output[i + 1] = static_cast<char>(v < 127 ? v : v - 94);
    }
    output[KCRYPT_LEGACY_LENGTH] = '\0';
    return 0;
}

int kelo_decrypt(const char *text, char *output, int size) {
    if (!text || !output || size < kBody + 1 || strlen(text) != KCRYPT_LEGACY_LENGTH || !crypt_values()) return -1;
    for (int i = 0; i < KCRYPT_LEGACY_LENGTH; ++i)
        if (!printable(static_cast<unsigned char>(text[i]))) return -1;
    int seed = text[0] - 33;
    if (seed > kMaxSeed) return -1;
    rnd_init(static_cast<unsigned>(seed));
    char body[kBody + 1];
    for (int i = 0; i < kBody; ++i) {
        int d = static_cast<unsigned char>(text[i + 1]) - rand_shift();
        body[i] = static_cast<char>(d <= 32 ? d + 94 : d);
    }
    int end = kBody;
    while (end > 0 && body[end - 1] == '\\') --end;
    body[end] = '\0';
    unescape(body, output);
    return 0;
}

int kelo_encrypt64(const char *text, const char *key_text, char *output) {
    char key[kBody + 1];
    char scrambled_text[KCRYPT_LEGACY_LENGTH + 1];
    if (!output || kelo_decrypt(key_text, key, sizeof key) != 0) return -1;
    if (kelo_encrypt(text, scrambled_text) != 0) return -1;
    // The salt takes 4 of the 31 characters, so the deciphered key may have at most 27, and fewer
    // if a character needs escaping.
    std::string salted = std::string(key) + std::string(scrambled_text, 4);
    char scrambled_key[KCRYPT_LEGACY_LENGTH + 1];
    if (kelo_encrypt(salted.c_str(), scrambled_key) != 0) return -1;
    memcpy(output, scrambled_key, KCRYPT_LEGACY_LENGTH);
    memcpy(output + KCRYPT_LEGACY_LENGTH, scrambled_text, KCRYPT_LEGACY_LENGTH + 1);
    return 0;
}

}  // extern "C"
