// Character table files of lib/nlsinf: directives switch between case pairs, digits and
// spaces; each data line names its characters literally or with backslash escapes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/qve_files.h"
#include "al_1/strescape.h"
#include "mb/uxs.h"
#include "mb/uxs_iso.h"

namespace {

// Separate bits, so that debug can be combined with a reading mode; setReadingMode keeps at most
// one of the three reading bits set.
enum ReadMode : int { MODE_DEBUG = 1, MODE_SHIFT = 2, MODE_DIGIT = 8, MODE_SPACE = 16 };
constexpr int kReadingModes = MODE_SHIFT | MODE_DIGIT | MODE_SPACE;
constexpr int kMaxLine = 254;
constexpr const char *kErrorFunction = "read_iso_tables";

// Outlives a single file: debug and a reading mode not closed by "(end)" still hold when the next
// file is read, while the line number starts again.
struct IsoReadState {
    int mode = 0;
    int line = 0;
    bool setsFilled = false;
};

IsoReadState &state() {
    static IsoReadState s;
    return s;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string> words(const char *text) {
    std::vector<std::string> out;
    const char *p = text;
    while (*p != '\0') {
        while (isBlank(*p)) ++p;
        const char *start = p;
        while (*p != '\0' && !isBlank(*p)) ++p;
        if (p > start) out.emplace_back(start, p);
    }
    return out;
}

// The one byte a written character stands for, or -1.
int characterOf(const std::string &word) {
    // The word is decoded into a buffer of its own, and words that yield no byte or several are
    // refused.
    std::vector<char> out(word.size() + 1);
    int n = make_string(word.c_str(), out.data());
    if (n != 1) return -1;
    // Without the unsigned cast, a byte such as 0xE9 could come out negative where char is signed
    // and be mistaken for the failure value instead of giving 233.
    return static_cast<unsigned char>(out[0]);
}

void trace(const char *format, int a, int b = 0) {
    if (state().mode & MODE_DEBUG) std::fprintf(stderr, format, a, b);
}

// Replaces the reading bits and keeps debug: mode 3 (debug and shift) changed to digit gives (3 &
// ~26) | 8 = 9.
void setReadingMode(int mode) { state().mode = (state().mode & ~kReadingModes) | mode; }

// Empties only what the current mode reads, so "(clear)" must follow "(shift)", "(digit)" or
// "(space)"; with no reading mode it changes nothing.
void clearTables() {
    IsoReadState &s = state();
    if (s.mode & MODE_SHIFT) {
        std::memset(iso8859_lower, 0, sizeof iso8859_lower);
        std::memset(iso8859_upper, 0, sizeof iso8859_upper);
    } else if (s.mode & MODE_DIGIT) {
        std::memset(iso8859_digit, 0, sizeof iso8859_digit);
    } else if (s.mode & MODE_SPACE) {
        std::memset(iso8859_space, 0, sizeof iso8859_space);
    }
}

// Only the beginning has to match, so anything after a directive on its line is ignored.
bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// True when the line was a directive.
bool directive(const char *text, const char *file) {
    IsoReadState &s = state();
    if (startsWith(text, "(debug on)")) {
        if (!(s.mode & MODE_DEBUG)) {
            s.mode |= MODE_DEBUG;
            std::fprintf(stderr, "Debug set on for %s\n", file);
        }
    } else if (startsWith(text, "(debug off)")) {
        if (s.mode & MODE_DEBUG) {
            s.mode &= ~MODE_DEBUG;
            std::fprintf(stderr, "Debug set off for %s\n", file);
        }
    } else if (startsWith(text, "(shift)")) {
        setReadingMode(MODE_SHIFT);
        trace("Reading shift table...\n", 0);
    } else if (startsWith(text, "(space)")) {
        setReadingMode(MODE_SPACE);
        trace("Reading space table...\n", 0);
    } else if (startsWith(text, "(digit)")) {
        setReadingMode(MODE_DIGIT);
        trace("Reading digit table...\n", 0);
    } else if (startsWith(text, "(clear)")) {
        trace("Clearing...\n", 0);
        clearTables();
    } else if (startsWith(text, "(end)")) {
        setReadingMode(0);
    } else {
        return false;
    }
    return true;
}

// False when the line does not have the form of its reading mode.
bool dataLine(const char *text) {
    IsoReadState &s = state();
    // Data before the first mode directive or after "(end)" is skipped without a warning.
    if (!(s.mode & kReadingModes)) return true;
    std::vector<std::string> items = words(text);
    if (s.mode & MODE_SHIFT) {
        if (items.size() != 2) return false;
        int lower = characterOf(items[0]);
        int upper = characterOf(items[1]);
        if (lower < 0 || upper < 0) return false;
        // A character paired with itself is the notation for removing its case entries.
        if (lower == upper) {
            set_iso_lower(lower, 0);
            set_iso_upper(lower, 0);
            trace("L=%3d, U=%3d (clearing entry)\n", lower, upper);
        } else {
            // Both characters get an entry in both tables, so either one can be converted in
            // either direction: for "a A" the calls are upper(97, 65), upper(65, 65), lower(97,
            // 97) and lower(65, 97).
            set_iso_upper(lower, upper);
            set_iso_upper(upper, upper);
            set_iso_lower(lower, lower);
            set_iso_lower(upper, lower);
            trace("L=%3d, U=%3d\n", lower, upper);
        }
        return true;
    }
    // Digit and space lines name exactly one character; "0 1" is reported as a bad line.
    if (items.size() != 1) return false;
    int c = characterOf(items[0]);
    if (c < 0) return false;
    if (s.mode & MODE_DIGIT) {
        set_iso_digit(c, 1);
        trace("D=%3d\n", c);
    } else {
        set_iso_space(c, 1);
        trace("S=%3d\n", c);
    }
    return true;
}

void readLine(const char *line, const std::string &file) {
    while (isBlank(*line)) ++line;
    // A line beginning with '#' is a comment, so data that starts with that character has to write
    // it as an escape.
    if (*line == '\0' || *line == '#') return;
    if (directive(line, file.c_str())) return;
    // Code 34 selects the format that takes the line number and then the file name.
    if (!dataLine(line)) uxs_error(kErrorFunction, UXS_ERROR_WARNING, 34, state().line, file.c_str());
}

void readFile(Stream *stream, const std::string &file) {
    IsoReadState &s = state();
    s.line = 0;
    char buffer[kMaxLine + 2];
    while (sgets(buffer, sizeof buffer, stream) != nullptr) {
        ++s.line;
        size_t length = std::strlen(buffer);
        if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
        readLine(buffer, file);
    }
}

// Control characters and bytes from 127 up become blanks, so the table stays aligned on the
// terminal.
char printable(int c) { return c >= 32 && c < 127 ? static_cast<char>(c) : ' '; }

void printTables() {
    std::fprintf(stderr, "Final result after loading the tables:\n");
    std::fprintf(stderr, "----+---------+--------+---\n");
    std::fprintf(stderr, "CH# | LOWER   | UPPER  + SD\n");
    std::fprintf(stderr, "----+---------+--------+---\n");
    for (int c = 0; c < 256; ++c) {
        int lower = iso8859_lower[c];
        int upper = iso8859_upper[c];
        std::fprintf(stderr, "%3d | %3d (%c) | %3d (%c) | %c%c\n", c, lower, lower != 0 ? printable(lower) : ' ', upper,
                     upper != 0 ? printable(upper) : ' ', _iso_isspace(c) ? 's' : ' ', _iso_isdigit(c) ? 'd' : ' ');
    }
}

// Takes over the stream and closes it. True means only that the file was opened; malformed lines
// do not change the result.
bool loadFile(Stream *stream) {
    if (stream == nullptr) return false;
    // The name is copied before reading, so that the messages do not depend on which name was
    // exploded last.
    const char *opened = get_last_exploded_fname_ptr();
    std::string file = opened != nullptr ? opened : "";
    readFile(stream, file);
    sclose(stream);
    if (state().mode & MODE_DEBUG) printTables();
    return true;
}

}  // namespace

// Only adds members; it does not empty the sets first.
extern "C" void init_iso_defaults(void) {
    for (int c : {' ', '\t', '\r', '\n', '\v', '\f'}) set_iso_space(c, 1);
    for (int c = '0'; c <= '9'; ++c) set_iso_digit(c, 1);
}

extern "C" void init_iso(const char *locale_name) {
    IsoReadState &s = state();
    // The defaults go in once per process, so a later call does not bring back members that a
    // table file has cleared.
    if (!s.setsFilled) {
        init_iso_defaults();
        s.setsFilled = true;
    }
    // A locale file that opens replaces the shift table altogether; a null or empty name, or a
    // file that cannot be opened, falls through to it.
    if (locale_name != nullptr && *locale_name != '\0' && loadFile(open_qve_file("lib/nlsinf/%s", locale_name))) return;
    Stream *shift = open_qve_file("%s", "lib/nlsinf/${SH_TABLE};lib/nlsinf/shift.tab");
    if (shift == nullptr) return;
    // The shift table is read as case pairs from its first line and needs no "(shift)" directive.
    setReadingMode(MODE_SHIFT);
    loadFile(shift);
}
