// The per-process store of views.
#include "view_store.h"

namespace msqlite {

// Takes ids from a counter and skips 0 and ids still in use, so a counter that wraps past
// 4294967295 never hands out a live view's id.
View &ViewStore::create(uint32_t session, uint32_t &id) {
    do {
        id = next_++;
    } while (id == 0 || views_.count(id));
    View &v = views_[id];
    v.session = session;
    return v;
}

View *ViewStore::find(uint32_t id) {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : &it->second;
}

void ViewStore::drop_session(uint32_t session) {
    std::erase_if(views_, [&](const auto &kv) { return kv.second.session == session; });
}

}  // namespace msqlite
