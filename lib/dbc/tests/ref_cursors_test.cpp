// The shared parent cursors of references at the close of the cursor that used them, over a
// state built here: a parent cursor open on its driver session's table entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

std::vector<std::string> g_logged;

template <typename T>
T *zeroed() {
    return static_cast<T *>(mal_allocater(sizeof(T), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
}

// One driver session with the parent table open on it through a shared link of one user.
struct ParentOnSession {
    _kfx_session session{};
    kfx_table_entry entry{};
    kfx_ref_link *link = zeroed<kfx_ref_link>();
    dd_ref_node node{};
    kfx_ref_parent foreign[2] = {};
    kfx_cursor_share owner{};

    ParentOnSession() {
        entry.session = &session;
        auto *parent = zeroed<kfx_internal_cursor>();
        parent->entry = &entry;
        parent->share = zeroed<kfx_cursor_share>();
        parent->marker = KFX_CURSOR_VALID;
        entry.open = parent;
        link->cursor = parent;
        link->row = static_cast<unsigned char *>(mal_allocater(16, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
        link->use_count = 1;
        foreign[0] = {link, &node, 0, 0};
        owner.foreign = foreign;
    }
};

class RefCursorRelease : public testing::Test {
protected:
    void SetUp() override {
        g_logged.clear();
        saved_dest_ = log_set_dest(LOG_DEST_STDERR);
        log_set_log_hook([](const char *text) { g_logged.push_back(text); });
        kfx_info.logged_on = 1;
    }
    void TearDown() override {
        kfx_info.logged_on = 0;
        log_set_log_hook(nullptr);
        log_set_dest(saved_dest_);
    }
    int saved_dest_ = 0;
};

TEST_F(RefCursorRelease, TheLastUserClosesTheParentAndTakesItOffItsSession) {
    ParentOnSession state;
    state.session.ref_cursors = state.link;
    kfx_errno = 0;
    kfx_release_ref_cursors(&state.owner);
    EXPECT_EQ(state.session.ref_cursors, nullptr);
    EXPECT_EQ(state.entry.open, nullptr);  // closed
    EXPECT_EQ(state.foreign[0].link, nullptr);
    EXPECT_EQ(kfx_errno, 0);
    EXPECT_TRUE(g_logged.empty());
}

TEST_F(RefCursorRelease, ALinkItsSessionDoesNotListIsReportedAndStillClosed) {
    ParentOnSession state;
    kfx_ref_link other{};  // the session lists another link only
    state.session.ref_cursors = &other;
    char expected[64];
    std::snprintf(expected, sizeof expected, "ref_cursor %p not found", static_cast<void *>(state.link));
    kfx_errno = 0;
    kfx_release_ref_cursors(&state.owner);
    EXPECT_EQ(kfx_errno, 215);
    EXPECT_EQ(g_logged, std::vector<std::string>{expected});
    EXPECT_EQ(state.session.ref_cursors, &other);
    EXPECT_EQ(state.entry.open, nullptr);  // closed all the same
    EXPECT_EQ(state.foreign[0].link, nullptr);
}

}  // namespace
