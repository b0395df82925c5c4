// The installation's character-set mode (classic or UTF-T), read once from the mode file,
// with the zero-width factor and the install locale that the file may give.
#include <cstdlib>
#include <cstring>
#include <string>

#include "mb/uxs.h"
#include "mb/uxs_install.h"
#include "mb/uxs_locale.h"

namespace {

// Works out the character-set mode on first demand and keeps it in gUxsMode, with the other
// settings in one ModeState. UxsGetMode calls UxsGetQveMode while the mode is unknown; that reads
// the file at most once and then copies its factor and locale into the active values. The getters
// for factor and locale go through UxsGetMode first, so they see the file's values unless a mode
// was set beforehand. The install converter is looked up from the locale name later, when it is
// asked for.
constexpr const char *kDefaultInstallLocale = "ISO-8859-1";
constexpr int kMaxFactor = 6;
constexpr size_t kMaxLine = 254;
constexpr unsigned char kConverterUnknown = 255;

struct ModeState {
    int zeroWidth = 0;  // gUxsZeroWidth
    const char *installLocale = kDefaultInstallLocale;
    unsigned char installConverter = kConverterUnknown;  // gUxsInstallConverter
    // The mode file's own values.
    bool fileRead = false;
    int fileMode = UXS_MODE_CLASSIC;
    int fileFactor = 0;
    std::string fileLocaleCopy;
    // Points either at the default literal or into fileLocaleCopy, so that string must not change
    // while the pointer is in use.
    const char *fileLocale = kDefaultInstallLocale;
};

ModeState &state() {
    static ModeState s;
    return s;
}

bool sameName(const char *a, const char *b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// A new install locale: its converter is looked up again when next asked for.
void setInstallLocale(ModeState &s, const char *name) {
    // The cached converter survives when the name is equal, even if the pointer differs.
    if (!sameName(s.installLocale, name)) s.installConverter = kConverterUnknown;
    // Only the pointer is kept, so the caller's string must outlive its use as install locale.
    s.installLocale = name;
}

int limitFactor(int factor) { return factor < 0 ? 0 : (factor > kMaxFactor ? kMaxFactor : factor); }

// Accepts "UTF-T", "UTF-T:factor", "UTF-T:factor:locale" and "*:factor". "UTF-T:3:de" gives factor
// 3 and locale "de"; "*:9" leaves the mode classic and its factor is cut to 6.
void interpretFirstLine(ModeState &s, const std::string &line) {
    if (line.compare(0, 5, "UTF-T") == 0) {
        s.fileMode = UXS_MODE_UTFT;
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            s.fileFactor = std::atoi(line.c_str() + colon + 1);
            // The second colon is looked for exactly two places after the first, so a locale is
            // taken only behind a one-character factor.
            if (colon + 2 < line.size() && line[colon + 2] == ':') {
                s.fileLocaleCopy = line.substr(colon + 3);
                s.fileLocale = s.fileLocaleCopy.c_str();
            }
        }
    } else if (line.compare(0, 2, "*:") == 0) {
        s.fileFactor = std::atoi(line.c_str() + 2);
    }
    s.fileFactor = limitFactor(s.fileFactor);
}

void readModeFile(ModeState &s) {
    // Set before the file is opened, so a missing file means classic mode from then on and is not
    // tried again.
    s.fileRead = true;
    s.fileMode = UXS_MODE_CLASSIC;
    FILE *file = uxs::openModeFile();
    if (file == nullptr) return;
    char buffer[kMaxLine + 2];
    if (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        interpretFirstLine(s, line);
    }
    std::fclose(file);
}

}  // namespace

int gUxsMode = UXS_MODE_UNKNOWN;

// Puts the file's factor and locale in force again on each call, replacing a name given to
// UxsSetInstallLocale. It leaves gUxsMode alone.
extern "C" int UxsGetQveMode(void) {
    ModeState &s = state();
    if (!s.fileRead) readModeFile(s);
    s.zeroWidth = s.fileFactor;
    setInstallLocale(s, s.fileLocale);
    return s.fileMode;
}

extern "C" int UxsGetMode(void) {
    if (gUxsMode == UXS_MODE_UNKNOWN) gUxsMode = UxsGetQveMode();
    return gUxsMode;
}

// Setting a known mode before the first UxsGetMode keeps that function from consulting the file,
// so factor and locale stay at their initial values.
extern "C" int UxsSetMode(int mode) {
    int previous = gUxsMode;
    gUxsMode = mode;
    return previous;
}

extern "C" int UxsModeIfKnown(void) { return gUxsMode; }

// Does not trigger the file read; a mode still unknown answers 0.
extern "C" int DefaultUtftModeHandler(void) { return gUxsMode == UXS_MODE_UTFT ? 1 : 0; }

extern "C" int UxsGetZeroWidthFactor(void) {
    UxsGetMode();
    return state().zeroWidth;
}

extern "C" const char *UxsGetInstallLocale(void) {
    UxsGetMode();
    return state().installLocale;
}

extern "C" const char *UxsSetInstallLocale(const char *name) {
    const char *previous = state().installLocale;
    setInstallLocale(state(), name);
    return previous;
}

extern "C" unsigned char UxsGetInstallConverter(void) {
    ModeState &s = state();
    if (s.installConverter == kConverterUnknown) {
        const UxsLocale *record = UXSfind_locale(UxsGetInstallLocale());
        // A locale without a record falls back to converter 0, and that result is cached too.
        s.installConverter = record != nullptr ? record->converter : 0;
    }
    return s.installConverter;
}
