// Feeds arbitrary bytes to msqlite's request decoders: dictionaries, update rows, SQL packets,
// company maps and server arguments. Each must refuse bad input with an exception, never crash.
#include "compnr_map.h"
#include "config.h"
#include "sql_agent.h"
#include "table_def.h"
#include "update_image.h"
#include "wire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    try {
        switch (data[0] % 5) {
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
            case 2:
                msqlite::answer_sql_packets(bytes);
                break;
            case 3: {
                msqlite::WireIn in(bytes);
                msqlite::CompnrMap map;
                map.read(in);
                map.physical("abcde001", 100);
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
