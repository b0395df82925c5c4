// Arbitrary bytes in names, command strings, resource files and definitions files: the
// configuration layer answers with its errors and never crashes (run under the sanitizers).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "al_1/file_definitions.h"
#include "al_1/file_names.h"
#include "al_1/process_identity.h"
#include "al_1/resources.h"
#include "al_1/user_info.h"
#include "config_fixture.h"

namespace {

// Texts made mostly of the characters the parsers give meaning to.
std::string random_text(std::mt19937 &random, size_t longest) {
    // The alphabet holds no null byte, so c_str() later passes on each text in full. The bytes
    // 0x9b and 0xff are negative where char is signed, which reaches code that indexes or compares
    // plain chars.
    static const std::string alphabet = "${}!:;|*.#/ _=+-'\"\\^@oOrRbF_OBJF_AUDF_TABL0123456789\x9b\xff\t\n";
    // Both bounds of this distribution are inclusive, hence the size minus one; a length of 0
    // gives an empty text.
    std::uniform_int_distribution<size_t> length(0, longest), pick(0, alphabet.size() - 1);
    std::string text(length(random), ' ');
    for (char &c : text) c = alphabet[pick(random)];
    return text;
}

}  // namespace

using ConfigRobustness = ConfigFixture;

TEST_F(ConfigRobustness, ArbitraryInputNeverCrashes) {
    use_installation();
    BaseInit("robust");
    strcpy(user_info.pacc, "pk");
    // A fixed seed repeats the same inputs on each run, so that a failure can be reproduced.
    std::mt19937 random(20261221);
    std::string definitions;
    for (int i = 0; i < 200; ++i) definitions += random_text(random, 60) + "\n";
    // The one well-formed line comes last and starts on a line of its own. The final lookup of
    // okqiex1 needs its okq prefix, and so shows that the noise before it did not stop the
    // reading.
    dir_.write("inst/lib/fd6.2.pk", definitions + "okq:/d\n");
    dir_.write("inst/lib/auditdef6.2", definitions);
    al_add_resources(al_resources);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2000; ++i) {
        std::string text = random_text(random, 80);
        FnameExplodeContext context{};
        char out[FNAME_MAX];
        // The context starts zeroed for each text and is handed to each call again; the limit of
        // eight ends the loop even if the call keeps returning nonzero.
        for (int n = 0; n < 8 && _explode_fname("robust", text.c_str(), out, 0, &context); ++n) {
        }
        al_updreses_by_comstring(text.c_str(), nullptr);
        FnameDefinitions parsed;
        parse_definition_line(parsed, text, FNAME_DEFS_COMPANY_FIELD | FNAME_DEFS_UNKNOWN_EMPTY);
    }
    std::string lines;
    for (int i = 0; i < 500; ++i) lines += random_text(random, 120) + "\n";
    dir_.write("random_res", lines);
    al_loadres(("@" + dir_.file("random_res")).c_str());
    testing::internal::GetCapturedStderr();
    char out[FNAME_MAX];
    EXPECT_EQ(explode_name(package_definitions("pk"), "okqiex1", out, FNAME_OBJ, 1, 0, nullptr), 1);
}
