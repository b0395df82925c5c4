// The template language: parsing a template and applying its items to the settings.
#include <cstdio>
#include <cstring>
#include <string>

#include "vorp/vorp_process.h"
#include "vorp/vorp_template_lexer.h"

namespace {

// Turns template text into states and thresholds, and the settings back into a canonical text.
// Parser holds one word of lookahead from VorpLexer and applies each entry as soon as it is read.
// change_res_vorp drives the sequence: parse the stored template, switch on process records if
// needed, report a change, then store the canonical text. Thresholds are seconds in templates and
// in the built-in lists, but microseconds in the settings.
constexpr int kAllTypes = -5;
constexpr long kOff = -1;

// One built-in setting: type, state, threshold in seconds (negative: off).
struct Setting {
    int type;
    int state;
    double threshold;
};

constexpr Setting kTemplOff[] = {{0, 0, -1}, {1, 0, -1}, {2, 0, -1}, {3, 0, -1}, {4, 0, -1}};
// Types 0 and 2 are not listed, so with '=' they stay off. The octal 011 is 9, and the 1 beside it
// is a threshold of one second.
constexpr Setting kTemplDefaults[] = {{1, 1, -1}, {3, 0, -1}, {4, 011, 1}};

// The default threshold of a type: its entry in the defaults, else off.
double defaultThreshold(int type) {
    for (const Setting &s : kTemplDefaults)
        if (s.type == type) return s.threshold;
    return -1;
}

void modifyOne(int type, char oper, int mask) {
    int state = vorp_get_state(type);
    // From state 011, '+' with 2 gives 013 and '-' with 1 gives 010, while '=' replaces the whole
    // mask.
    vorp_set_state(type, oper == '+' ? state | mask : oper == '-' ? state & ~mask : mask);
}

void modifyOneThreshold(int type, char oper, long value) {
    long current = vorp_get_threshold(type);
    // A lower threshold lets more records through, so '+' accepts only a lower value, or a first
    // one when the threshold is off. At 1000000, '+' takes 500000 and ignores 2000000.
    bool take = oper == '=' || (oper == '+' && value != kOff && (current == kOff || value < current)) ||
                (oper == '-' && (value == kOff || value > current));
    if (take) vorp_set_threshold(type, value);
}

// A number outside the range is skipped silently: "type 9 3" parses without error and changes
// nothing.
template <typename F>
void forTypes(int type, F apply) {
    if (type == kAllTypes) {
        for (int t = 0; t < VORP_TYPES; ++t) apply(t);
    } else if (type >= 0 && type < VORP_TYPES) {
        apply(type);
    }
}

void modify_state(int type, char oper, int mask) {
    forTypes(type, [&](int t) { modifyOne(t, oper, mask); });
}

void modify_threshold(int type, char oper, double seconds) {
    // Off is settled before the conversion; 1.5 seconds becomes 1500000.
    long value = seconds < 0 ? kOff : vorp_secs_to_time(seconds);
    forTypes(type, [&](int t) { modifyOneThreshold(t, oper, value); });
}

template <size_t N>
void applyList(const Setting (&list)[N], char oper) {
    // With '=' each type is first switched off, so types missing from the list do not keep old
    // values. With '+' or '-' the list only modifies what is there.
    if (oper == '=')
        for (const Setting &s : kTemplOff) {
            modify_state(s.type, '=', s.state);
            modify_threshold(s.type, '=', s.threshold);
        }
    for (const Setting &s : list) {
        modify_state(s.type, oper, s.state);
        modify_threshold(s.type, oper, s.threshold);
    }
}

class Parser {
public:
    // Loading the first word here lets the other methods assume that word_ holds the next unread
    // word.
    explicit Parser(const char *text) : lexer_(text, vorp_separator()) { advance(); }

    // 0, or 1 at a syntax error (what came before stays applied).
    int run() {
        while (word_.token != VorpToken::End)
            if (!item()) return 1;
        return 0;
    }

private:
    void advance() { word_ = lexer_.next(); }
    bool is(VorpToken t) const { return word_.token == t; }

    bool item() {
        if (is(VorpToken::Log)) {
            advance();
            // The path is accepted only directly after the log word, and the file name takes
            // effect at once, even if a later word is a syntax error.
            if (!is(VorpToken::Path) && !is(VorpToken::Quoted)) return false;
            vorp_file_name(word_.text.c_str());
            advance();
            return true;
        }
        if (is(VorpToken::Quoted)) {
            vorp_proc_text(word_.text.c_str());
            advance();
            return true;
        }
        // An item without an operator replaces the setting.
        char oper = '=';
        if (is(VorpToken::Char) && std::strchr("+-=", word_.character) != nullptr) {
            oper = word_.character;
            advance();
        }
        return setting(oper);
    }

    bool setting(char oper) {
        switch (word_.token) {
            case VorpToken::Off:
                applyList(kTemplOff, oper);
                advance();
                return true;
            case VorpToken::Default:
                applyList(kTemplDefaults, oper);
                advance();
                return true;
            // An unknown name is skipped without error, but a number after it begins a new item
            // and is a syntax error, as in "foo 3".
            case VorpToken::Identifier:
                advance();
                return true;
            case VorpToken::Type:
                advance();
                // The numeric form needs its number: "t 4 2" does the same as "sql 2".
                if (!is(VorpToken::Integer)) return false;
                type_ = static_cast<int>(word_.integer);
                break;
            case VorpToken::All:
                type_ = kAllTypes;
                break;
            case VorpToken::TypeName:
                type_ = static_cast<int>(word_.integer);
                break;
            default:
                return false;
        }
        advance();
        // At least one entry must follow the type, and further ones share its type and operator.
        // "sql 011 th 0.5" sets state 9 and then the threshold 500000.
        if (!entry(oper)) return false;
        while (is(VorpToken::State) || is(VorpToken::Integer) || is(VorpToken::Threshold))
            if (!entry(oper)) return false;
        return true;
    }

    bool entry(char oper) {
        // The state word is optional: "sql s 1" and "sql 1" mean the same.
        if (is(VorpToken::State)) advance();
        if (is(VorpToken::Integer)) {
            modify_state(type_, oper, static_cast<int>(word_.integer));
            advance();
            return true;
        }
        if (!is(VorpToken::Threshold)) return false;
        advance();
        switch (word_.token) {
            case VorpToken::Off:
                modify_threshold(type_, oper, -1);
                break;
            case VorpToken::Default:
                // Resolved per type because the defaults differ: "all th default" gives type 4 one
                // second and turns the others off.
                forTypes(type_, [&](int t) { modify_threshold(t, oper, defaultThreshold(t)); });
                break;
            case VorpToken::Real:
                modify_threshold(type_, oper, word_.real);
                break;
            case VorpToken::Integer:
                modify_threshold(type_, oper, static_cast<double>(word_.integer));
                break;
            default:
                return false;
        }
        advance();
        return true;
    }

    VorpLexer lexer_;
    VorpWord word_;
    int type_ = 0;
};

// Indexed by type number, so the order must agree with the TypeName values in the lexer's keyword
// table.
constexpr const char *kTypeNames[] = {"proc", "sess", "retry", "trans", "sql"};

// "all 0", then each named type 1-4 that is on with its state in octal and threshold.
std::string canonicalText() {
    // With the built-in defaults in force the result is "all 0 sess 01 th off sql 011 th 1".
    std::string text = "all 0";
    for (int type = 1; type < VORP_TYPES; ++type) {
        int state = vorp_get_state(type);
        if (state == 0) continue;
        char part[64];
        std::snprintf(part, sizeof part, " %s %#o th ", kTypeNames[type], static_cast<unsigned>(state));
        text += part;
        long threshold = vorp_get_threshold(type);
        if (threshold < 0) {
            text += "off";
            continue;
        }
        char seconds[64];
        // Six decimals hold whole microseconds. Trailing zeros are then cut, and the point stops
        // the loop: 500000 becomes "0.5", and 1000000 becomes "1." and then "1".
        std::snprintf(seconds, sizeof seconds, "%f", vorp_time_to_secs(threshold));
        std::string value = seconds;
        while (value.back() == '0') value.pop_back();
        if (value.back() == '.') value.pop_back();
        text += value;
    }
    return text;
}

bool anyStateOn() {
    for (int type = 0; type < VORP_TYPES; ++type)
        if (vorp_get_state(type) != 0) return true;
    return false;
}

// Compares with the values noted by the last change_res_vorp that found a difference, so repeating
// the same template reports nothing.
bool settingsChanged() {
    VorpProcess &p = vorp_process();
    for (int type = 0; type < VORP_TYPES; ++type)
        if (p.state[type] != p.previous_state[type] || p.threshold[type] != p.previous_threshold[type]) return true;
    return false;
}

}  // namespace

extern "C" int vorp_handle_template(const char *text) { return Parser(text).run(); }

extern "C" const char *vorp_get_template(void) {
    const char *text = vorp_process().vorp;
    return text != nullptr ? text : "";
}

extern "C" int change_res_vorp(void) {
    VorpProcess &p = vorp_process();
    std::string given = vorp_get_template();
    int result = vorp_handle_template(given.c_str());
    std::string canonical = canonicalText();
    // While no exit writer is registered, having some type on also turns process records on. This
    // comes before the comparison below, so the forced state counts as a change.
    if (!p.exit_writer && anyStateOn()) {
        vorp_set_state(VORP_PROC, 1);
        vorp_register_exit_writer();
    }
    if (settingsChanged()) {
        for (int type = 0; type < VORP_TYPES; ++type) {
            p.previous_state[type] = p.state[type];
            p.previous_threshold[type] = p.threshold[type];
        }
        // Until a type has been on, nothing reaches the file.
        if (p.exit_writer) {
            vorp_proc_state();
            if (p.state_changed != nullptr) p.state_changed(given.c_str());
        }
    }
    // Stored last, because vorp_proc_state above records the template as it was given. After a
    // syntax error the text describes the settings that did get applied.
    vorp_store_template(canonical.c_str());
    return result;
}
