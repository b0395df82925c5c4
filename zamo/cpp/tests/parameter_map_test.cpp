// Option strings into the map of registered keys.
#include "ParameterMap.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Returns only the keys that hold a value. A missing entry therefore means GetValue gave null, and
// an entry with empty text means that an empty value was stored.
std::map<std::string, std::string> parse(const std::string &text) {
    ParameterMap map(10);
    for (const char *key : {"QVE", "QVE_HOSTNAME", "QVE_OSPASSWORD", "OPT"}) map.Register(key);
    map.SetValuesFromOptionString(text);
    std::map<std::string, std::string> values;
    for (const char *key : {"QVE", "QVE_HOSTNAME", "QVE_OSPASSWORD", "OPT"})
        if (const std::string *value = map.GetValue(key)) values[key] = *value;
    return values;
}

using Values = std::map<std::string, std::string>;

}  // namespace

// A malformed entry is dropped up to its semicolon and parsing goes on behind it: QVE=a=b;OPT=2
// stores only OPT. The last entry of a key wins, and a bare QVE= removes an earlier value, whereas
// QVE='' stores an empty one.
TEST(ParameterMap, StoresWellFormedEntriesOfRegisteredKeys) {
    struct Case {
        const char *text;
        Values values;
    } cases[] = {
        {"QVE=/q", {{"QVE", "/q"}}},
        {"qve_hostname=h;Qve=/r", {{"QVE_HOSTNAME", "h"}, {"QVE", "/r"}}},
        {"QVE='a;b= c'", {{"QVE", "a;b= c"}}},
        {"QVE='it''s'", {{"QVE", "it's"}}},
        {"QVE=", {}},
        {"QVE=;OPT=1", {{"OPT", "1"}}},
        {"QVE=/a;QVE=/b", {{"QVE", "/b"}}},
        {"QVE=/a;QVE=", {}},
        {"OTHER=1;QVE=/q", {{"QVE", "/q"}}},
        {"QVE=a=b;OPT=2", {{"OPT", "2"}}},
        {"QVE;OPT=3", {{"OPT", "3"}}},
        {"=x;OPT=4", {{"OPT", "4"}}},
        {"QVE==;OPT=5", {{"OPT", "5"}}},
        {"QVE=a b ;OPT=6", {{"QVE", "a b"}, {"OPT", "6"}}},
        {"QVE='x' y;OPT=7", {{"OPT", "7"}}},
        {";;OPT=8;;", {{"OPT", "8"}}},
        {"QVE=''", {{"QVE", ""}}},
    };
    for (const Case &c : cases) EXPECT_EQ(parse(c.text), c.values) << c.text;
}

// The lookup in lower case first proves that a value was there, so the null afterwards comes from
// the second Register.
TEST(ParameterMap, RegisteringClearsAnEarlierValue) {
    ParameterMap map(10);
    map.Register("QVE");
    map.SetValuesFromOptionString("QVE=/q");
    ASSERT_NE(map.GetValue("qve"), nullptr);
    map.Register("QVE");
    EXPECT_EQ(map.GetValue("QVE"), nullptr);
}

TEST(ParameterMap, KeyHashIgnoresCase) {
    EXPECT_EQ(ParameterMap::keyHash("QVE_Port"), ParameterMap::keyHash("qve_port"));
    // The checksum over the lower-case letters, started at 0, fixes the direction of the case
    // folding.
    EXPECT_EQ(ParameterMap::keyHash("qve"), calc_crc(0, reinterpret_cast<const unsigned char *>("qve"), 3));
    EXPECT_NE(ParameterMap::keyHash("QVE"), ParameterMap::keyHash("QVE_CAS"));
}

// Null is kept for registered keys without a value; asking for an unknown key throws instead.
TEST(ParameterMap, UnregisteredKeyCannotBeAsked) {
    ParameterMap map(10);
    EXPECT_THROW(map.GetValue("QVE"), HashExNotExists);
}
