// Fixture of the text tests: the real converter library bound, a chosen character-set mode
// and locale rules for the test's duration, and UTF-T forms of Unicode characters.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mb/uxs.h"
#include "mb/uxs_convert_binding.h"
#include "mb/uxs_iso.h"
#include "mb/uxs_locale.h"

namespace uxs_test {

// The four-byte UTF-T form of a scalar value.
inline std::string utft(uint32_t v) {
    return std::string{static_cast<char>(0x9B), static_cast<char>(0xBC + (v >> 14)),
                       static_cast<char>(0x80 | ((v >> 7) & 0x7F)), static_cast<char>(0x80 | (v & 0x7F))};
}

inline const unsigned char *u(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.c_str()); }

class TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (UxsConvertGetStatus() != UXS_CONVERT_BOUND) {
            setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
            UxsConvertInitialize(1);
        }
        init_iso_defaults();
    }
    void SetUp() override {
        savedMode_ = UxsSetMode(UXS_MODE_CLASSIC);
        savedIso_ = is_iso88591;
        savedFlags_ = locale.flags;
        savedConverter_ = UxsGetCurrentConverterIndex();
        useIsoRules();
    }
    void TearDown() override {
        UxsSetMode(savedMode_);
        is_iso88591 = savedIso_;
        locale.flags = savedFlags_;
        UxsSetCurrentConverterIndex(savedConverter_);
    }
    void useIsoRules() {
        is_iso88591 = 1;
        locale.flags &= ~UXS_LOCALE_SINGLE_BYTE;
    }
    // A single-byte locale without ISO 8859-1 rules, on the Latin-1 converter.
    void useSingleByteRules() {
        is_iso88591 = 0;
        locale.flags |= UXS_LOCALE_SINGLE_BYTE;
        UxsSetCurrentConverterIndex(UxsFindConverter("ISO88591"));
    }
    void useUtft() { UxsSetMode(UXS_MODE_UTFT); }

private:
    int savedMode_ = 0;
    int savedIso_ = 0;
    uint32_t savedFlags_ = 0;
    UxsConverterIndex savedConverter_ = 0;
};

}  // namespace uxs_test
