// Loading the message texts: defaults once, then per language from the installation's text files.
#include "al_1/mal.h"
#include "al_1/al_texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/escape_text.h"
#include "al_1/log.h"
#include "al_1/qve_files.h"
#include "al_1/qve_vars.h"
#include "al_1/strescape.h"

namespace {

// Texts are set in two layers: the table's defaults after escape processing, then the entries of
// one language's file laid over them. init_al_messages drives both and remembers the language last
// asked for, so repeating it costs nothing. read_text_file splits each line with parse_line, finds
// the row by key and swaps the row's pointer. Rows that the file does not mention keep the text
// they had.
constexpr int kLineBuffer = 512;
// Dumped texts: decimal escapes, blanks kept, at most 110 characters.
constexpr int kDumpMode = 110;
constexpr int kDumpWidth = 110;  // lines of at most 511 characters
constexpr unsigned char kUxsLead = 0x9B;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A text that lives for the process (texts of a replaced language are never released).
const char *keep(const std::string &text) { return mal_strsave(text.c_str(), MAL_BASE, 0); }

// Parses one line into key and raw text; false with a message for a faulty line.
bool parse_line(const char *line, int number, const std::string &file, std::string &key, std::string &text) {
    const char *p = line;
    while (is_space(*p)) ++p;
    // Blank lines and comments fail without a message, unlike the faulty lines below.
    if (*p == '#' || *p == '\0') return false;
    const char *key_start = p;
    while (*p != '\0' && !is_space(*p)) ++p;
    key.assign(key_start, p);
    while (is_space(*p)) ++p;
    if (*p != '"') {
        log_mesg(__FILE__, __LINE__, "hashtext", 0, "Unexpected char at %d of %s\n", number, file.c_str());
        return false;
    }
    const char *text_start = ++p;
    while (*p != '\0' && *p != '"') {
        // The zero tests run left to right, so the jump of four cannot pass the terminator. Taking
        // the character whole keeps a quote or backslash byte inside it from being read as syntax.
        if (static_cast<unsigned char>(*p) == kUxsLead && p[1] != '\0' && p[2] != '\0' && p[3] != '\0') {
            p += 4;  // a four-byte UXS character is taken whole
        } else if (*p == '\\' && p[1] != '\0') {
            p += 2;
        } else {
            ++p;
        }
    }
    if (*p != '"') {
        log_mesg(__FILE__, __LINE__, "hashtext", 0, "Unexpected eof at %d of %s\n", number, file.c_str());
        return false;
    }
    // The text keeps its escapes: AL_VRCN "a\"b" gives the five characters a, \, ", b without the
    // quotes around them, and anything after the closing quote is ignored.
    text.assign(text_start, p);
    return true;
}

int g_loaded_language = -1;

}  // namespace

extern "C" void init_text_array(AlTextEntry *table) {
    for (AlTextEntry *row = table; row->key != nullptr; ++row) {
        // The comparison is by content; a default that processing leaves unchanged is used
        // directly, without a kept copy.
        std::string processed = escaped_bytes(row->default_text);
        *row->text = processed == row->default_text ? row->default_text : keep(processed);
    }
}

extern "C" void init_default_al_text(void) {
    static bool done = false;
    if (done) return;
    done = true;
    init_text_array(al_text_table);
}

extern "C" int read_text_file(AlTextEntry *table, const char *name, int language) {
    // Only the first character of the variable counts, and it wins over the argument.
    if (const char *forced = getvar("AL_TEXT_LANG"); forced != nullptr && *forced != '\0') language = *forced;
    char relative[64];
    // With name "al" and language 'E' this gives lib/textinf/altext0E; longer names are cut to two
    // letters.
    snprintf(relative, sizeof relative, "lib/textinf/%2.2stext0%c", name, language);
    Stream *file = open_qve_file("%s", relative);
    if (file == nullptr) return -1;
    std::string opened = get_last_exploded_fname_ptr();
    char line[kLineBuffer];
    int number = 0;
    while (sgets(line, sizeof line, file) != nullptr) {
        ++number;
        std::string key, text;
        if (!parse_line(line, number, opened, key, text)) continue;
        AlTextEntry *row = find_text(table, key.c_str());
        if (row == nullptr) continue;
        // The key is put in front, so a loaded AL_VRCN with text x reads "[AL_VRCN] x"; defaults
        // carry no such prefix.
        std::string loaded = escaped_bytes(("[" + key + "] " + text).c_str());
        // Kept texts are not released, so an equal text is not stored again.
        if (*row->text == nullptr || loaded != *row->text) *row->text = keep(loaded);
    }
    sclose(file);
    return 0;
}

extern "C" void init_al_messages(int language) {
    if (language == g_loaded_language) return;
    // Set before reading, so a file that does not open is not tried again until another language
    // is requested.
    g_loaded_language = language;
    // Must come before the file is read, or the defaults would overwrite the loaded texts.
    init_default_al_text();
    read_text_file(al_text_table, "al", language);
}

extern "C" AlTextEntry *find_text(AlTextEntry *table, const char *key) {
    for (AlTextEntry *row = table; row->key != nullptr; ++row)
        if (strcmp(row->key, key) == 0) return row;
    return nullptr;
}

extern "C" void dump_text(AlTextEntry *table) {
    for (AlTextEntry *row = table; row->key != nullptr; ++row) {
        char escaped[kDumpWidth + 1];
        to_ascii_len(*row->text, escaped, kDumpMode, -1, kDumpWidth);
        escaped[kDumpWidth] = '\0';
        printf("%-15s \"%s\"\n", row->key, escaped);
    }
}
