// Feeds arbitrary bytes to msqlite's request decoders: dictionaries, update rows, SQL packets,
// company maps, server arguments and view messages. Each must refuse bad input with an exception, never crash.
#include "compnr_map.h"
#include "config.h"
#include "reduced_rows.h"
#include "sql_agent.h"
#include "table_def.h"
#include "update_image.h"
#include "view_message.h"
#include "wire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    try {
        switch (data[0] % 6) {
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
                msqlite::AgentHost host;
                host.dictionary = [](const std::string &n, uint16_t) { return n == def.name ? &def : nullptr; };
                host.dictionary_physical = host.dictionary;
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
            default: {
                msqlite::Config c;
                std::string error;
                c.parse(std::string(bytes.begin(), bytes.end()), error);
            }
        }
    } catch (const msqlite::BadRequest &) {
    } catch (const msqlite::ChannelEnd &) {
    }
    return 0;
}
