// The views a driver process keeps: per view id its definition, the parameters of its
// execution and the rows of its current run.
#pragma once
#include "reduced_rows.h"
#include "view_message.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace msqlite {

struct ViewTranslation;

struct View {
    uint32_t session = 0;
    ViewDefinition def;
    uint16_t company = 0;  // the latest 207, else the company of 170
    std::map<uint8_t, Operand> hostvars;
    std::map<uint8_t, Operand> subq_results;
    std::optional<SetImage> inputs;
    std::optional<std::vector<uint16_t>> allowed;
    uint32_t nr_rows = 0;  // 0: no row count
    // The query's translation, kept for the next runs while the parameters stay (view_runner.h).
    std::shared_ptr<const ViewTranslation> translation;
    // The current run: every row it yields, flat (per row a state per result column and the
    // columns' bytes), and how many have gone out.
    bool running = false;
    std::vector<uint8_t> states, values;
    size_t rows = 0, sent = 0;

    void end_run() {
        running = false;
        states.clear();
        values.clear();
        rows = sent = 0;
    }
};

class ViewStore {
public:
    // A new view of a session; ids count from 1 and are never 0.
    View &create(uint32_t session, uint32_t &id);
    View *find(uint32_t id);
    void forget(uint32_t id) { views_.erase(id); }
    // A detached session's views go with it.
    void drop_session(uint32_t session);

private:
    std::map<uint32_t, View> views_;
    uint32_t next_ = 1;
};

}  // namespace msqlite
