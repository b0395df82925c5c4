// Reading and applying the event filter configuration. Its values come from an installation
// file: portable, so the Linux build fuzzes the parsing.
#include "al_1/al_evconf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "al_1/al_event.h"
#include "al_1/process_identity.h"
#include "al_1/user_info.h"

namespace {

// Turns the text of the filter settings into EvCnfFilter objects and decides which of them an
// event goes to. ev_cnf_read walks the keys filter01 to filter99 of [OUTPUT], drops sections whose
// program or user list does not match, and lets the read functions fill one filter per remaining
// section. ev_cnf_select then tests an event's level and id against that result through
// takesEvent. Words that cannot be parsed are reported with printf and skipped, so a bad entry
// does not stop the reading.
constexpr int kSettingSize = 4096;
// Must stay the last index of kLevelNames, because clamped levels index that array directly.
constexpr int kMaxLevel = 4;
constexpr int kDefaultLevel = 2;
constexpr int kMaxFilters = 99;
constexpr int kMaxRecords = 9;
constexpr const char *kLevelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};

struct DestName {
    const char *word;
    int dest;
};
constexpr DestName kDestinations[] = {{"default", EV_DEST_DEFAULT}, {"defscreen", EV_DEST_DEFSCREEN},
                                      {"deflog", EV_DEST_DEFLOG},   {"log", EV_DEST_LOG},
                                      {"screen", EV_DEST_SCREEN},   {"file", EV_DEST_FILE},
                                      {"command", EV_DEST_COMMAND}, {"null", EV_DEST_NULL}};

std::string setting(const char *key, const char *section) {
    // Starts empty so that a missing setting and an untouched buffer both come back as "".
    char buffer[kSettingSize] = "";
    ev_read_setting(key, section, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// A list's words; a leading "!" negates the list.
std::vector<std::string> words(const std::string &list, bool *negated = nullptr) {
    size_t start = 0;
    if (negated != nullptr) {
        *negated = !list.empty() && list[0] == '!';
        start = *negated ? 1 : 0;
    }
    std::vector<std::string> out;
    std::string word;
    // Runs one step past the end, where c becomes a space, so the last word is pushed without
    // extra code after the loop.
    for (size_t i = start; i <= list.size(); ++i) {
        char c = i < list.size() ? list[i] : ' ';
        if (std::strchr("\t ,;.", c) != nullptr) {
            // Adjacent separators leave word empty, so "a, b" gives two words and not three.
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool sameWord(const std::string &a, const char *b) { return upper(a) == upper(b); }

// Accepts a number or a level name and returns a value from 0 to 4, which callers may use as an
// index. Empty or unknown text gives 2.
int parseLevel(const std::string &text) {
    if (text.empty()) return kDefaultLevel;
    char *end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    // Only text that is a number to its end counts here: "7" becomes 4 and "-3" becomes 0, while
    // "2x" goes on to the name comparison.
    if (end != text.c_str() && *end == '\0') return number < 0 ? 0 : number > kMaxLevel ? kMaxLevel : int(number);
    std::string name = upper(text);
    for (int level = 0; level <= kMaxLevel; ++level) {
        // Compares over the shorter of the two lengths, so "w" and "warn" both give 2, and
        // "errors" still gives 3.
        size_t n = std::min(name.size(), std::strlen(kLevelNames[level]));
        if (name.compare(0, n, kLevelNames[level], n) == 0) return level;
    }
    return kDefaultLevel;
}

int readLevel(const char *section) {
    std::string text = setting("level", section);
    std::printf("Found level %s:\n", text.c_str());
    int level = parseLevel(text);
    std::printf("level %s translated to %s\n", text.c_str(), kLevelNames[level]);
    return level;
}

bool isCategory(const std::string &text) {
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '@' && c <= 'Z'; });
}

// An event id of the form ABC0012.
bool parseId(const std::string &text, unsigned long &id, int &number) {
    // The length test comes first, so the three-character prefix and the iterator offset below are
    // within the text.
    if (text.size() != 7 || !isCategory(text.substr(0, 3))) return false;
    // Four plain digits keep std::stoi from throwing and the number between 0 and 9999.
    if (!std::all_of(text.begin() + 3, text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    number = std::stoi(text.substr(3));
    id = ev_make_id(text.c_str(), number);
    return true;
}

// Fills the id ranges from the "event" list, whose words are a category (ABC), one id (ABC0012) or
// a span (ABC0012-ABC0020). If no word is valid, events stays empty, which takesEvent treats as no
// restriction.
void readEvents(EvCnfFilter &filter, const char *section) {
    for (const std::string &word : words(setting("event", section), &filter.negated)) {
        const char *sign = filter.negated ? "ex" : "in";
        // Short words can only be categories, so "AB" is reported as an invalid category and not
        // as an invalid id.
        if (word.size() <= 3) {
            if (!isCategory(word)) {
                std::printf("[%s]: Invalid category '%s' skipped.\n", section, word.c_str());
                continue;
            }
            std::printf("%sclude category '%s'\n", sign, word.c_str());
            unsigned long first = ev_make_id(word.c_str(), 0);
            filter.events.push_back({first, first + 9999});
            continue;
        }
        size_t dash = word.find('-');
        // Without a dash both ends are the same text, so a single id becomes a range of one.
        std::string from = word.substr(0, dash), to = dash == std::string::npos ? from : word.substr(dash + 1);
        unsigned long first = 0, last = 0;
        int firstNumber = 0, lastNumber = 0;
        if (!parseId(from, first, firstNumber)) {
            std::printf("[%s]: Invalid event id '%s' skipped.\n", section, from.c_str());
            continue;
        }
        if (!parseId(to, last, lastNumber)) {
            std::printf("Invalid (to-)event id '%s' skipped.\n", to.c_str());
            continue;
        }
        // A range is compared as plain numbers later, so both ends must lie in one category.
        if (from.compare(0, 3, to, 0, 3) != 0) {
            std::printf("[%s]: 2nd category is %-3.3s, must also be %-3.3s\n", section, to.c_str(), from.c_str());
            continue;
        }
        // Equal numbers pass and give a range of one id.
        if (lastNumber < firstNumber) {
            std::printf("[%s]: 2nd number (%d) must be higher than 1th (%d)\n", section, lastNumber, firstNumber);
            continue;
        }
        std::printf("%sclude event(s) '%s'\n", sign, word.c_str());
        filter.events.push_back({first, last});
    }
}

void readDestinations(EvCnfFilter &filter, const char *section) {
    // "null" is only remembered during the loop, because whether it counts depends on the other
    // words: "null,log" keeps just the log, "null" alone is stored.
    bool sawNull = false;
    for (const std::string &word : words(setting("dest", section))) {
        const DestName *found = nullptr;
        for (const DestName &name : kDestinations)
            if (sameWord(word, name.word)) found = &name;
        if (found == nullptr) {
            std::printf("[%s]: Invalid destination '%s' (skipped)\n", section, word.c_str());
        } else if (found->dest == EV_DEST_NULL) {
            sawNull = true;
        } else if (std::find(filter.destinations.begin(), filter.destinations.end(), found->dest) !=
                   filter.destinations.end()) {
            std::printf("[%s]: Duplicate destination '%s' (skipped)\n", section, word.c_str());
        } else {
            filter.destinations.push_back(found->dest);
        }
    }
    if (sawNull && !filter.destinations.empty()) {
        std::printf("[%s]: Destination 'null' ignored\n", section);
    } else if (sawNull) {
        filter.destinations.push_back(EV_DEST_NULL);
    }
    // Guarantees at least one destination, so an empty or wholly invalid list sends to the default
    // one.
    if (filter.destinations.empty()) filter.destinations.push_back(EV_DEST_DEFAULT);
}

void readRecords(EvCnfFilter &filter, const char *section) {
    for (int i = 1; i <= kMaxRecords; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "record%d", i);
        // Missing records are stored as empty strings, so record1 is at index 0 and record9 at
        // index 8 whatever is set.
        filter.records.push_back(setting(key, section));
    }
}

// The program name without its trailing digits and dots.
std::string programStem(const char *program) {
    std::string stem = program != nullptr ? program : "";
    // Strips from the end only: "tool3.12" becomes "tool", while digits inside the name stay.
    while (!stem.empty() && (std::isdigit(static_cast<unsigned char>(stem.back())) || stem.back() == '.'))
        stem.pop_back();
    return stem;
}

// An empty list matches every name. Case is ignored, and a leading "!" has no special meaning
// here, since words is called without its second argument.
bool listNames(const std::string &list, const std::string &name) {
    std::vector<std::string> names = words(list);
    return names.empty() ||
           std::any_of(names.begin(), names.end(), [&](const std::string &n) { return sameWord(n, name.c_str()); });
}

bool takesEvent(const EvCnfFilter &filter, int level, unsigned long id) {
    if (level < filter.level) return false;
    if (filter.events.empty()) return true;
    bool listed = std::any_of(filter.events.begin(), filter.events.end(),
                              [&](const EvCnfRange &range) { return id >= range.first && id <= range.last; });
    // With a plain list a listed id is taken; with a negated one an unlisted id is taken.
    return listed != filter.negated;
}

const char *destWord(int dest) {
    for (const DestName &name : kDestinations)
        if (name.dest == dest) return name.word;
    return "";
}

}  // namespace

EvCnf ev_cnf_read(const char *program, const char *user) {
    EvCnf configuration;
    configuration.defaults.name = "DEFAULT";
    // The file can lower this level but not raise it above 2: "ERROR" gives min(3, 2) = 2, "INFO"
    // gives 1.
    configuration.defaults.level = std::min(parseLevel(setting("level", "defaults")), kDefaultLevel);
    configuration.defaults.destinations.push_back(EV_DEST_DEFAULT);
    readRecords(configuration.defaults, "defaults");
    std::vector<std::string> seen;
    std::string stem = programStem(program);
    for (int i = 1; i <= kMaxFilters; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "filter%02d", i);
        std::string name = setting(key, "OUTPUT");
        // A gap in the numbering does not end the scan, so filter05 is found even without
        // filter04.
        if (name.empty()) continue;
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            std::printf("[OUTPUT]-section contains duplicate filter '%s'\n", name.c_str());
            continue;
        }
        // Recorded before the program and user checks, so a repeated name is reported even if its
        // section does not apply. The comparison is case-sensitive.
        seen.push_back(name);
        const char *section = name.c_str();
        std::printf("%s: Now scanning filter [%s]:\n", stem.c_str(), section);
        if (!listNames(setting("prog", section), stem)) {
            std::printf("[%s] is not applicable for '%s'\n", section, stem.c_str());
            continue;
        }
        // Without a user name only filters with an empty user list apply, since no word equals "".
        std::string userName = user != nullptr ? user : "";
        if (!listNames(setting("user", section), userName)) {
            std::printf("[%s] is not applicable for '%s'\n", section, userName.c_str());
            continue;
        }
        EvCnfFilter filter;
        filter.name = name;
        filter.level = readLevel(section);
        readEvents(filter, section);
        readDestinations(filter, section);
        readRecords(filter, section);
        configuration.filters.push_back(std::move(filter));
    }
    return configuration;
}

// The returned pointers refer into configuration, which must outlive them and keep its filters
// vector unchanged.
std::vector<const EvCnfFilter *> ev_cnf_select(const EvCnf &configuration, int level, unsigned long id) {
    char idText[16];
    std::printf("Current event %s, level %s:\n", ev_id_text(id, idText),
                kLevelNames[level < 0           ? 0
                            : level > kMaxLevel ? kMaxLevel
                                                : level]);
    std::vector<const EvCnfFilter *> selected;
    for (const EvCnfFilter &filter : configuration.filters) {
        if (!takesEvent(filter, level, id)) continue;
        // One matching null filter silences the event: it discards the filters already selected
        // and returns before DEFAULT can be added. Its position among the filters therefore does
        // not matter.
        if (filter.destinations.size() == 1 && filter.destinations[0] == EV_DEST_NULL) {
            std::printf("EvCnfCheck: [%s] to NULL!!!\n", filter.name.c_str());
            selected.clear();
            std::printf("EvCnfCheck: found %d filter(s)\n", 0);
            return selected;
        }
        std::printf("EvCnfCheck: [%s] included\n", filter.name.c_str());
        selected.push_back(&filter);
    }
    if (selected.empty() && level >= configuration.defaults.level) {
        std::printf("EvCnfCheck: [DEFAULT] included\n");
        selected.push_back(&configuration.defaults);
    }
    std::printf("EvCnfCheck: found %d filter(s)\n", static_cast<int>(selected.size()));
    for (const EvCnfFilter *filter : selected) {
        std::printf("EvCnfCheck: Send message to filter [%s]:\n", filter->name.c_str());
        for (int dest : filter->destinations) std::printf("destination <%s>:\n", destWord(dest));
    }
    return selected;
}

int EvCnfCheck(int level, unsigned long id) {
    // Initialised once, so later changes to the settings, program name or user have no effect on
    // this process.
    static EvCnf configuration = ev_cnf_read(log_get_progname(), user_info.user_name);
    return static_cast<int>(ev_cnf_select(configuration, level, id).size());
}
