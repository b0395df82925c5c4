// The user record and the conversion functions of its resource rows.
#include "al_1/mal.h"
#include "al_1/user_info.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/al_texts.h"
#include "al_1/log.h"
#include "al_1/qve_vars.h"

extern "C" {
// Holds the user record of the process and the conversions that fill it from resource text, one
// row at a time. The conversions ignore their row argument and write straight into the shared
// record, so the order of calls matters. The long terminal name has to be stored before the
// terminal list is converted, and the number of path entries before the first path, because that
// number sizes the array.
UserInfo user_info;
}

namespace {

char g_tty_long[32];
constexpr int kDefaultVrcEntries = 20;

bool package_combination_redefined() { return getvar("PACKAGE_COMB") != nullptr; }

}  // namespace

extern "C" const char *get_tty_name(void) { return g_tty_long; }

extern "C" void set_tty_name(const char *name) {
    size_t length = name != nullptr ? strnlen(name, sizeof g_tty_long - 1) : 0;
    // Names over 31 bytes are cut; null or empty text clears the stored name.
    if (length > 0) memcpy(g_tty_long, name, length);
    g_tty_long[length] = '\0';
}

extern "C" int tty_ok(const char *terminal, const char *list) {
    if (list == nullptr) return 1;
    const char *p = list;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return 1;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') ++p;
        const char *end = strchr(p, ' ');
        std::string word = end != nullptr ? std::string(p, end) : std::string(p);
        // Whole words are compared, so "tty1" in the list does not admit "tty10".
        if (!word.empty() && word == terminal) return 1;
        if (end == nullptr) break;
        p = end + 1;
    }
    return 0;
}

extern "C" void perms(AlResource *, const char *text) {
    if (text == nullptr || *text == '\0') return;
    size_t length = strlen(text);
    // The three positions add up: "211" gives 2 + 4 + 8 = 14. Empty text has already returned and
    // keeps the former value.
    unsigned char value = text[0] == '1' ? 1 : text[0] == '2' ? 2 : 0;
    if (length > 1 && text[1] == '1') value += 4;
    if (length > 2 && text[2] == '1') value += 8;
    user_info.exec_perms = value;
}

extern "C" void taut(AlResource *, const char *text) {
    std::string list = text != nullptr ? text : "";
    while (!list.empty() && list.back() == ' ') list.pop_back();
    user_info.termauth = list.empty() || tty_ok(get_tty_name(), list.c_str()) ? 1 : 0;
}

extern "C" void caut(AlResource *, const char *text) {
    // The text is a run of three-digit company numbers without separators: "010123" means 10 and
    // 123. A group with a non-digit ends the loop, and a rest shorter than three characters is
    // ignored.
    for (const char *p = text; p != nullptr && strlen(p) >= 3; p += 3) {
        if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9' || p[2] < '0' || p[2] > '9') break;
        int company = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
        // Company 123 is bit 3 of byte 15; 999 falls in byte 124, the last one. Bits are only
        // added, so several rows accumulate.
        user_info.compauth[company / 8] |= static_cast<unsigned char>(1u << (company % 8));
    }
}

extern "C" void vrcn(AlResource *, const char *text) {
    // The first nonzero count wins; a later one could disagree with an array already allocated.
    if (package_combination_redefined() || user_info.n_vrc_path != 0 || text == nullptr) return;
    user_info.n_vrc_path = static_cast<short>(atoi(text));
}

extern "C" void vrc(AlResource *, const char *text) {
    if (package_combination_redefined() || text == nullptr) return;
    if (user_info.vrc_path == nullptr) {
        if (user_info.n_vrc_path <= 0) {
            log_mesg(__FILE__, __LINE__, "user", 0, "%s", AL_VRCN);
            user_info.n_vrc_path = kDefaultVrcEntries;
        }
        // One pointer more than the count, so a full list still ends in null. The scan below takes
        // null as a free slot and therefore needs zeroed memory.
        long size = (static_cast<long>(user_info.n_vrc_path) + 1) * static_cast<long>(sizeof(char *));
        user_info.vrc_path = static_cast<char **>(mal_allocater(size, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
        if (user_info.vrc_path == nullptr) return;
    }
    int used = 0;
    for (; used < user_info.n_vrc_path && user_info.vrc_path[used] != nullptr; ++used)
        if (strcmp(user_info.vrc_path[used], text) == 0) return;
    if (used == user_info.n_vrc_path) {
        log_mesg(__FILE__, __LINE__, "user", 0, AL_MAXVRC, static_cast<int>(user_info.n_vrc_path));
        return;
    }
    user_info.vrc_path[used] = mal_strsave(text, MAL_DEFAULT | MAL_FREEABLE, 0);
}
