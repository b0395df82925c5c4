// The install converter: the converter of the locale the installation was set up with,
// looked up in the locale table once and forgotten when the install locale changes.
// Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "al_1/process_identity.h"
#include "al_1/tests/config_fixture.h"
#include "mb/uxs.h"
#include "mb/uxs_convert_binding.h"
#include "mb/uxs_locale.h"

namespace {

constexpr const char *kLocaleFile =
    "ISO-8859-1: ISO88591, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 0, 1, 1\n"
    "CENTRAL: ISO88592, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 0, 1, 1\n"
    "WESTERN: CP1252, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 0, 1, 1\n";

class InstallConverter : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
        use_installation();
        BaseInit("/opt/bin/zamo");
        dir_.write("inst/lib/uxs_locale6.2", kLocaleFile);
        UxsConvertInitialize(1);
    }
    void modeFile(const std::string &line) { dir_.write("inst/lib/uxs_mbstore6.2", line + "\n"); }
};

TEST_F(InstallConverter, ConverterOfTheInstallLocaleFromTheModeFile) {
    modeFile("UTF-T:0:CENTRAL");
    ASSERT_EQ(UXSread_locales(0, 0), 0);
    EXPECT_EQ(UxsGetInstallConverter(), UxsFindConverter("ISO88592"));
}

TEST_F(InstallConverter, LocaleNotInTheTableGivesTheFirstConverter) {
    modeFile("UTF-T:0:NOWHERE");
    ASSERT_EQ(UXSread_locales(0, 0), 0);
    EXPECT_EQ(UxsGetInstallConverter(), 0);
}

TEST_F(InstallConverter, ForgottenWhenTheInstallLocaleChanges) {
    modeFile("UTF-T:0:CENTRAL");
    ASSERT_EQ(UXSread_locales(0, 0), 0);
    ASSERT_EQ(UxsGetInstallConverter(), UxsFindConverter("ISO88592"));
    UxsSetInstallLocale("WESTERN");
    EXPECT_EQ(UxsGetInstallConverter(), UxsFindConverter("CP1252"));
    UxsGetQveMode();  // the mode file's locale again
    EXPECT_EQ(UxsGetInstallConverter(), UxsFindConverter("ISO88592"));
}

}  // namespace
