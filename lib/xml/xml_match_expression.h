// Compiled match expressions: steps with element tests, held in the caller's storage.
#pragma once

#include <string>
#include <vector>

namespace xmlmatch {

enum StepCode : int {
    kRight = 2,
    kLeft = 3,
    kFirstChild = 4,
    kLastChild = 5,
    kParent = 6,
    kTest = 0x41,
    kDepthSearch = 0xC7,
    kLevelSearch = 0xC8,
    kAncestorSearch = 0xC9,
};
constexpr int kCarriesTest = 0x40;
constexpr int kIsSearch = 0x80;
constexpr int kMaxSteps = 64;
constexpr int kMaxTests = 64;
constexpr std::size_t kMaxTextBytes = 2048;
constexpr std::size_t kMaxWord = 1023;

struct AttributeTest {
    bool hasName = false, hasValue = false;
    std::string name, value;
};

struct Step {
    Step() = default;
    explicit Step(int c) : code(c) {}
    int code = 0;
    bool hasTest = false;  // a search whose test has been given
    bool hasName = false;
    std::string name;
    std::vector<AttributeTest> tests;
};

// The steps of expression, or false when it does not compile.
bool compile(const char *expression, std::vector<Step> &steps);

}  // namespace xmlmatch
