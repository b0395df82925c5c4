// Answers to the SQL agent packets that need no plan.
#include "sql_agent.h"

#include "protocol.h"
#include "wire.h"

#include <cstring>
#include <string>

namespace msqlite {

namespace {

enum Token : uint16_t {
    PACKET_FOR_STMT = 1,
    PACKET_FOR_DRIVER = 3,
    LANGUAGE_LEVEL = 7,
    HANDLE_PENDING = 28,
    DIAG_REC = 29,
    STMT_NOT_CREATED = 30,
    PREPARE = 11,
    ATTACH = 12,
    BIND = 13,
    TIME_OUT = 14,
    MAX_ROWS = 15,
    EXEC = 16,
    FETCH = 17,
    BREAK = 18,
    CLOSE = 19,
    DESTROY = 20,
    SKIP_ROWS = 21,
};

struct Items {
    const uint8_t *p, *end;
    const uint8_t *take(size_t n) {
        if (size_t(end - p) < n) throw BadRequest("SQL packet item cut off");
        const uint8_t *r = p;
        p += n;
        return r;
    }
    void expect(uint8_t type) {
        if (*take(1) != type) throw BadRequest("SQL packet item of an unexpected type");
    }
    uint16_t token() {
        expect(item::TOKEN);
        return be16(take(2));
    }
    int32_t bs4() {
        expect(item::BS4);
        return int32_t(be32(take(4)));
    }
};

void frame(std::vector<uint8_t> &out, const std::vector<uint8_t> &packet) {
    item::bs4(out, int32_t(packet.size()));
    out.insert(out.end(), packet.begin(), packet.end());
}

}  // namespace

void item::token(std::vector<uint8_t> &out, uint16_t code) {
    out.insert(out.end(), {TOKEN, uint8_t(code >> 8), uint8_t(code)});
}

void item::bs4(std::vector<uint8_t> &out, int32_t value) {
    uint8_t b[4];
    put_be32(b, uint32_t(value));
    out.push_back(BS4);
    out.insert(out.end(), b, b + 4);
}

void item::memory(std::vector<uint8_t> &out, const void *bytes, uint16_t length) {
    out.insert(out.end(), {MEMORY, uint8_t(length >> 8), uint8_t(length)});
    auto *b = static_cast<const uint8_t *>(bytes);
    out.insert(out.end(), b, b + length);
}

std::vector<uint8_t> answer_sql_packets(const std::vector<uint8_t> &packets) {
    std::vector<uint8_t> answers;
    Items frames{packets.data(), packets.data() + packets.size()};
    while (frames.p < frames.end) {
        int32_t length = frames.bs4();
        if (length < 0) throw BadRequest("negative SQL packet length");
        Items in{frames.take(size_t(length)), frames.p};
        uint16_t head = in.token();
        if (head == PACKET_FOR_DRIVER) {
            uint16_t kind = in.token();
            if (kind == LANGUAGE_LEVEL) {
                int32_t level = in.bs4();
                std::vector<uint8_t> a;
                item::token(a, LANGUAGE_LEVEL);
                item::bs4(a, level);
                item::bs4(a, 1);
                frame(answers, a);
            } else if (kind != HANDLE_PENDING) {
                throw BadRequest("unknown driver packet " + std::to_string(kind));
            }
        } else if (head == PACKET_FOR_STMT) {
            int32_t id = in.bs4();
            uint16_t kind = in.token();
            switch (kind) {
                case EXEC:
                case FETCH:
                case SKIP_ROWS: {  // the statement was never prepared here
                    std::vector<uint8_t> a;
                    static const char text[] = "msqlite runs no pushed-down plans";
                    item::token(a, DIAG_REC);
                    item::bs4(a, id);
                    item::token(a, STMT_NOT_CREATED);
                    item::memory(a, "HY000", 5);
                    item::bs4(a, int32_t(E_QUERY));
                    item::memory(a, text, uint16_t(std::strlen(text)));
                    frame(answers, a);
                    break;
                }
                case PREPARE:
                case ATTACH:
                case BIND:
                case TIME_OUT:
                case MAX_ROWS:
                case BREAK:
                case CLOSE:
                case DESTROY:
                    break;
                default:
                    throw BadRequest("unknown statement packet " + std::to_string(kind));
            }
        } else {
            throw BadRequest("unknown SQL packet head " + std::to_string(head));
        }
    }
    return answers;
}

}  // namespace msqlite
