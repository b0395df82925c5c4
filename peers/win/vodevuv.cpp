// Stand-in for the makers' event-message library: a category per program name, and every
// reported event appended to the file that VODEVUV_CAPTURE names, since the event log of
// Wine keeps nothing to read back. Built three times: whole, and without one entry each.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Category {
    const char *program;
    int number;
};

constexpr Category kCategories[] = {{"zamo", 1}, {"msqlite", 2}, {"evtest", 7}};
constexpr int kOtherPrograms = 9;

}  // namespace

#ifndef VODEVUV_WITHOUT_FIND
extern "C" __declspec(dllexport) int VodeVuvFindCategory(const char *program) {
    for (const Category &category : kCategories)
        if (program != nullptr && std::strcmp(program, category.program) == 0) return category.number;
    return kOtherPrograms;
}
#endif

#ifndef VODEVUV_WITHOUT_REPORT
// Appends "category <c> type <t> length <n>", a line end, the text and a line end.
extern "C" __declspec(dllexport) int VodeVuvReportEvent(int category, int type, const char *text) {
    const char *path = std::getenv("VODEVUV_CAPTURE");
    if (path == nullptr || text == nullptr) return 0;
    FILE *capture = std::fopen(path, "ab");
    if (capture == nullptr) return 0;
    std::fprintf(capture, "category %d type %d length %zu\n%s\n", category, type, std::strlen(text), text);
    std::fclose(capture);
    return 1;
}
#endif
