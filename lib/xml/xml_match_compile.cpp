// Compiling match expressions: element tests in angle brackets, searches and moves.
#include <cstring>

#include "xml/xml_match_expression.h"

namespace xmlmatch {
namespace {

// Limits shared by all tests of one expression. A text costs its length plus one, so the name item
// takes 5 bytes and an empty value still takes 1.
struct Budget {
    int tests = 0;
    std::size_t bytes = 0;
    // The total grows even when the text is refused; callers give up on false, so it is not used
    // again.
    bool take(const std::string &text) {
        bytes += text.size() + 1;
        return text.size() <= kMaxWord && bytes <= kMaxTextBytes;
    }
};

// The words of an element test (between "<" and ">") into step; false on a malformed test.
bool parseTest(const std::string &body, Step &step, Budget &budget) {
    std::size_t i = 0, n = body.size();
    bool first = true;
    while (i < n) {
        if (body[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < n && body[i] != ' ' && body[i] != '=') ++i;
        std::string word = body.substr(start, i - start);
        bool equals = i < n && body[i] == '=';
        // Only the first word can be the element name, and only without an equals sign: item
        // id="7" names the element, while id="7" alone leaves the name open.
        if (first && !equals) {
            step.hasName = !word.empty();
            step.name = word;
            if (!budget.take(word)) return false;
            first = false;
            continue;
        }
        first = false;
        AttributeTest test;
        test.hasName = !word.empty();
        test.name = word;
        // In item id="7" the word id ends at index 7, the equals sign. The search for the closing
        // quote starts at 9 and finds 10, so the value is the one character at 9 and reading
        // resumes at 11.
        if (equals && i + 1 < n && body[i + 1] == '"') {
            std::size_t close = body.find('"', i + 2);
            if (close == std::string::npos) return false;
            test.hasValue = true;
            test.value = body.substr(i + 2, close - i - 2);
            i = close + 1;
            // A closing quote must be followed by a space or the end of the test; a="1"b is
            // malformed.
            if (i < n && body[i] != ' ') return false;
        } else if (equals) {
            ++i;  // the name stays an existence test; the rest is read as further words
            if (word.empty()) continue;
        }
        if (!test.hasName && !test.hasValue) continue;
        // Name and value are both paid for, even when one of them is empty.
        if (++budget.tests > kMaxTests || !budget.take(test.name) || !budget.take(test.value)) return false;
        step.tests.push_back(std::move(test));
    }
    return true;
}

// Two neighbouring steps that carry a test get a first-child move between them, so <a><b> becomes
// three steps. The moves lack the kCarriesTest bit, so <a>.right.<b> gets none. The inserted step
// counts towards kMaxSteps.
bool addStep(std::vector<Step> &steps, Step step) {
    if (!steps.empty() && (steps.back().code & kCarriesTest) && (step.code & kCarriesTest))
        steps.push_back(Step{kFirstChild});
    steps.push_back(std::move(step));
    return steps.size() <= static_cast<std::size_t>(kMaxSteps);
}

// Keeps right from being recognised at the start of a longer word such as rightmost.
bool wordEnds(const char *p) { return *p == '\0' || *p == '.' || *p == '<'; }

}  // namespace

// Returns false for a null expression, a malformed test, an exceeded limit or an expression
// without steps. The vector is cleared first and may hold some steps after a failure, so it is
// usable only on true.
bool compile(const char *expression, std::vector<Step> &steps) {
    steps.clear();
    if (expression == nullptr) return false;
    static const struct {
        const char *word;
        int code;
    } moves[] = {
        {"right", kRight}, {"left", kLeft}, {"fChild", kFirstChild}, {"lChild", kLastChild}, {"parent", kParent}};
    Budget budget;
    const char *p = expression;
    while (*p != '\0') {
        if (*p == '<') {
            const char *q = p + 1;
            bool quoted = false;
            // A > inside quotes belongs to the value and does not end the test.
            while (*q != '\0' && (quoted || *q != '>')) {
                if (*q == '"') quoted = !quoted;
                ++q;
            }
            Step step{kTest};
            if (!parseTest(std::string(p + 1, q), step, budget)) return false;
            // Without a closing > the test runs to the end of the string, and p must then stay on
            // the terminator for the outer loop to end.
            p = *q == '>' ? q + 1 : q;
            // A test after a bare search fills in that search instead of becoming a step: ?<a> is
            // one step. Setting hasTest makes a second test a step of its own, so ?<a><b> looks
            // for b among the children of each a found.
            if (!steps.empty() && (steps.back().code & kIsSearch) && !steps.back().hasTest) {
                Step &search = steps.back();
                search.hasTest = true;
                search.hasName = step.hasName;
                search.name = std::move(step.name);
                search.tests = std::move(step.tests);
            } else if (!addStep(steps, std::move(step))) {
                return false;
            }
            continue;
        }
        int search = *p == '?' ? kDepthSearch : *p == '-' ? kLevelSearch : *p == '^' ? kAncestorSearch : 0;
        if (search != 0) {
            if (!addStep(steps, Step{search})) return false;
            ++p;
            continue;
        }
        bool moved = false;
        for (const auto &move : moves) {
            std::size_t length = std::strlen(move.word);
            if (std::strncmp(p, move.word, length) == 0 && wordEnds(p + length)) {
                if (!addStep(steps, Step{move.code})) return false;
                p += length;
                moved = true;
                break;
            }
        }
        // Characters that start nothing known are skipped one at a time, which is also how the
        // dots between words are passed over.
        if (!moved) ++p;
    }
    // An empty step list is refused; the matcher would otherwise report the start node as a match.
    return !steps.empty();
}

}  // namespace xmlmatch
