// UTF-8 <-> UTF-16BE conversion of the stand-in client.
#include "utf.h"

#include <cstdint>

namespace zamo_client {
namespace {

// Writes the high byte first. Bits above the low 16 are dropped, so larger code points must be
// split into surrogates before the call.
void appendUnit(std::string &out, std::uint32_t unit) {
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    out.push_back(static_cast<char>(unit & 0xFF));
}

// Spreads the bits over one to four bytes, six in each continuation byte: 0x20AC becomes E2 82 AC.
// It checks nothing; the caller has to pass a valid code point.
void appendUtf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes the code point starting at pos and advances pos past it.
std::uint32_t nextCodePoint(const std::string &utf8, std::size_t &pos) {
    // char may be signed, and without the cast a byte such as 0xE2 would turn negative and spoil
    // the comparisons and shifts.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    unsigned char lead = byte(pos);
    int extra;
    std::uint32_t cp;
    // The smallest code point that really needs this many bytes.
    std::uint32_t minimum;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        throw EncodingError("invalid UTF-8 lead byte");
    }
    // pos + extra is the index of the last byte needed. Testing it here keeps the loop below
    // inside the string.
    if (pos + extra >= utf8.size()) throw EncodingError("cut UTF-8 sequence");
    for (int i = 1; i <= extra; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) throw EncodingError("invalid UTF-8 continuation byte");
        // For E2 82 AC, cp goes from 2 to 0x82 and then to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 would decode to 0, which is below 0x80 and belongs in a single byte.
    if (cp < minimum) throw EncodingError("overlong UTF-8 sequence");
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw EncodingError("invalid code point in UTF-8");
    pos += extra + 1;
    return cp;
}

}  // namespace

std::string utf8ToUtf16Be(const std::string &utf8) {
    std::string out;
    // Enough for any input: one byte of UTF-8 gives at most two bytes of UTF-16, and four bytes
    // give four.
    out.reserve(utf8.size() * 2);
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::uint32_t cp = nextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            // Taking off 0x10000 leaves 20 bits, ten for each surrogate. 0x1F600 becomes 0xF600
            // and so the pair D83D DE00.
            cp -= 0x10000;
            appendUnit(out, 0xD800 | (cp >> 10));
            appendUnit(out, 0xDC00 | (cp & 0x3FF));
        } else {
            appendUnit(out, cp);
        }
    }
    return out;
}

std::string utf16BeToUtf8(std::string_view utf16be) {
    if (utf16be.size() % 2 != 0) throw EncodingError("odd number of UTF-16 bytes");
    // Reads two bytes, so i + 1 must be inside the text; the even length checked above ensures
    // this for even i below the size.
    auto unitAt = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(utf16be[i]) << 8 |
                                          static_cast<unsigned char>(utf16be[i + 1]));
    };
    std::string out;
    for (std::size_t i = 0; i < utf16be.size(); i += 2) {
        std::uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 2 >= utf16be.size()) throw EncodingError("unpaired high surrogate");
            std::uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) throw EncodingError("unpaired high surrogate");
            // Undoes the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low surrogate, which would otherwise be met again in the next round and
            // refused as unpaired.
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throw EncodingError("unpaired low surrogate");
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Does the whole conversion to count the units, so malformed UTF-8 throws EncodingError here too.
std::size_t utf16Length(const std::string &utf8) { return utf8ToUtf16Be(utf8).size() / 2; }

}  // namespace zamo_client
