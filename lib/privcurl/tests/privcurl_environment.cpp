// Binds the transfer library's memory to a "curl" allocation id once for the test program.
#include <gtest/gtest.h>

#include "privcurl/privcurl.h"

namespace {

class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        sCurlMalid = mal_reserve_id(0, 5120, privcurl_mal_color_strings_callback, "curl");
        ASSERT_EQ(privcurl_global_init_mem(CURL_GLOBAL_ALL, sCurlMalid), CURLE_OK);
    }
    void TearDown() override {
        curl_global_cleanup();
        mal_free_id(sCurlMalid);
        sCurlMalid = 0;
    }
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

}  // namespace
