// Reading keyed text files: a line that does not parse is reported and skipped.
#include "al_1/al_txtfl.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/al_txtfl_parse.h"
#include "al_1/log.h"
#include "al_1/qve_files.h"
#include "al_1/stream.h"
#include "al_1/strescape.h"

namespace {

// Reading and dumping share one path: al_txtfl_read opens the file, has each line parsed, and
// hands decoded entries to a callback, while al_txtfl_dump is that reader with a printing
// callback. Faulty lines go to the log and do not end the reading. The callback's result controls
// the loop.
constexpr int kLineSize = 256;  // lines of at most 255 characters
constexpr char kCategory[] = "hashtext";

void report(TxtflLine problem, int number, const char *file) {
    const char *format = problem == TxtflLine::UNEXPECTED_CHAR ? "Unexpected char at %d of %s, \" expected.\n"
                                                               : "Unexpected eof at %d of %s\n";
    log_mesg(__FILE__, __LINE__, kCategory, 0, format, number, file);
}

}  // namespace

extern "C" int al_txtfl_read(void *user_data, TxtflEntryFn callback, const char *name, char language) {
    if (callback == nullptr || name == nullptr) return -1;
    Stream *stream = open_qve_file("lib/textinf/%s0%c", name, language);
    if (stream == nullptr) return -1;
    std::string file = get_last_exploded_fname_ptr() != nullptr ? get_last_exploded_fname_ptr() : name;
    char line[kLineSize];
    int result = 0;
    // Skipped lines are counted too, so a reported number matches the line's place in the file. A
    // non-zero result ends the loop before another line is fetched.
    for (int number = 1; result == 0 && sgets(line, sizeof line, stream) != nullptr; ++number) {
        std::string key, text;
        TxtflLine kind = al_txtfl_parse_line(line, strlen(line), key, text);
        // The key and text pointers come from strings local to this pass, so a callback must copy
        // what it wants to keep.
        if (kind == TxtflLine::ENTRY)
            result = callback(user_data, key.c_str(), al_txtfl_decode(text).c_str());
        else if (kind != TxtflLine::SKIPPED)
            report(kind, number, file.c_str());
    }
    sclose(stream);
    return result;
}

extern "C" int al_txtfl_dump(const char *name, char language) {
    std::printf("Contents of textfile %s0%c\n\n", name, language);
    return al_txtfl_read(
        nullptr,
        [](void *, const char *key, const char *text) {
            // The precision limits the text after it is made printable, so escapes count towards
            // the 110.
            std::printf("%-15s \"%.110s\"\n", key, unctrl_str(text));
            return 0;
        },
        name, language);
}
