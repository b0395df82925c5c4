// Feeds arbitrary bytes to msqlite's request decoders: dictionaries, update rows, SQL packets,
// pushed-down plans, company maps, server arguments and view messages. Each must refuse bad
// input with an exception, never crash.
#include "compnr_map.h"
#include "config.h"
#include "plan_change.h"
#include "plan_query.h"
#include "reduced_rows.h"
#include "sql_agent.h"
#include "table_def.h"
#include "update_image.h"
#include "view_message.h"
#include "wire.h"

#include <cstddef>
#include <cstdint>

namespace {

// The one dictionary plans may read: a key, a text, a multi-language text and an array.
const msqlite::TableDef &fuzz_table() {
    static const msqlite::TableDef def = [] {
        msqlite::TableDef t;
        t.name = "tsabc001";
        t.columns = {{"kkey", 4, 0, 3, 0, 1, 9, 0},
                     {"nm", 12, 4, 6, 0, 1, 12, 0},
                     {"ml", 22, 16, 6, 0x200, 2, 10, 0},
                     {"arr", 8, 38, 3, 0, 2, 9, 0}};
        t.indexes = {{1, 0, 1, {0}}};
        t.real_len = 46;
        return t;
    }();
    return def;
}

const msqlite::TableDef *fuzz_dictionary(const std::string &name, uint16_t) {
    return name == fuzz_table().name ? &fuzz_table() : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    try {
        switch (data[0] % 7) {
            case 0: {
                msqlite::WireIn in(bytes);
                msqlite::read_table_def(in);
                break;
            }
            case 1: {  // a dictionary, then update rows against it
                msqlite::WireIn in(bytes);
                msqlite::TableDef def = msqlite::read_table_def(in);
                std::vector<uint8_t> rest;
                try {
                    for (;;) rest.push_back(in.u8());
                } catch (const msqlite::ChannelEnd &) {
                }
                msqlite::decode_update_rows(def, rest, 1000);
                break;
            }
            case 2: {  // SQL packets against a driver holding one dictionary and no session
                msqlite::AgentHost host;
                host.dictionary = fuzz_dictionary;
                host.dictionary_physical = fuzz_dictionary;
                host.physical = [](const std::string &, uint16_t c) { return c; };
                host.session = [](uint32_t) -> msqlite::Session * { return nullptr; };
                msqlite::SqlAgent agent(host);
                agent.answer(bytes);
                break;
            }
            case 3: {
                msqlite::WireIn in(bytes);
                msqlite::CompnrMap map;
                map.read(in);
                map.physical("abcde001", 100);
                break;
            }
            case 4: {  // a view message, then its host variables' sets expanded
                msqlite::WireIn in(bytes);
                msqlite::ViewMessage m = msqlite::read_view_message(in);
                for (const auto &h : m.hostvars)
                    if (h.value.kind == msqlite::K_SET)
                        msqlite::decode_reduced_rows({{h.value.set_type, h.value.set_length, 1}}, h.value.set.space,
                                                     h.value.set.rows);
                break;
            }
            case 5: {  // a plan translated as a query and as a searched change
                msqlite::PlanSource source{fuzz_dictionary, [](const std::string &, uint16_t c) { return c; },
                                           [](const std::string &, uint16_t) { return false; }};
                try {
                    msqlite::translate_query(bytes.data(), bytes.size(), source);
                } catch (const msqlite::NotRunnable &) {
                } catch (const msqlite::BadRequest &) {
                }
                msqlite::translate_change(bytes.data(), bytes.size(), fuzz_table(), source);
                break;
            }
            default: {
                msqlite::Config c;
                std::string error;
                c.parse(std::string(bytes.begin(), bytes.end()), error);
            }
        }
    } catch (const msqlite::BadRequest &) {
    } catch (const msqlite::ChannelEnd &) {
    } catch (const msqlite::NotRunnable &) {
    }
    return 0;
}
