// Decoding of database-view messages: the layout says where each section and the body end.
#include "view_message.h"

#include <cstring>
#include <iterator>

namespace msqlite {

namespace {

constexpr size_t MAX_SET = 64u << 20;  // largest set image accepted
constexpr int MAX_DEPTH = 64;          // nesting of lists, sub-expressions and subqueries
constexpr size_t MAX_NAME = 256;

// Tells a condition's operator byte from other codes. 19 has no operator and is cut out of the
// first range; 0 is refused as well, which leaves it free to mark a nested list in Condition::op.
bool is_condition_operator(uint8_t c) {
    return (c >= OP_EQ && c <= OP_NOT_INRANGE && c != 19) || (c >= OP_REF_SKIP && c <= OP_REF_CLRUNREF) ||
           c == OP_COMPNR || c == OP_COMPNR_CHK || c == OP_ALIKE || c == OP_NOT_ALIKE || c == OP_SUBQUERY_EXPR;
}

class Reader {
public:
    explicit Reader(WireIn &in) : in_(in) {}

    ViewMessage message();

private:
    uint8_t u8() { return in_.u8(); }
    uint16_t u16() { return in_.u16(); }
    uint32_t u32() { return in_.u32(); }
    std::string name() { return in_.str(MAX_NAME); }
    // Counts one more level and throws at the 65th. Lists and operands share the counter, so mixed
    // nesting is bounded too, and with it the recursion on the stack. Callers lower it by hand on
    // return; after a throw it stays raised, which ends the use of this Reader.
    void nest() {
        if (++depth_ > MAX_DEPTH) throw BadRequest("view message nested too deeply");
    }
    SetImage set_image();
    ValueColumn value_column();
    Operand operand(uint8_t kind);
    Operand operand() { return operand(u8()); }
    // What follows an element: the next byte, after the EndLists that close lists there.
    struct Tail {
        // Already taken from the channel: whoever receives the tail must act on this byte, since
        // it cannot be read again.
        uint8_t next = 0;
        int ends = 0;
    };
    Condition element(uint8_t first, Tail &tail);
    std::vector<Condition> list_from(uint8_t connector, Tail &tail);
    std::vector<Condition> condition_array();
    Hints hints();
    // From after 179 (with_tables) or from the section `first` (the view's own query).
    QueryDef query_definition(bool with_tables, int first = -1);
    ViewDefinition definition(uint8_t first);
    HostValue value();
    std::vector<uint32_t> ids();

    WireIn &in_;
    int depth_ = 0;
    // Number of tables of the view, set by definition() before any query section is read; hints()
    // needs it to know how many bytes an ordered hint has.
    size_t view_tables_ = 0;
};

std::vector<uint32_t> Reader::ids() {
    uint32_t n = u32();
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) {
        out.push_back(u32());
        // Checked while reading, not by reserving n up front, so a huge count costs no more memory
        // than the ids that really arrive. The limit is 1048576 ids.
        if (out.size() > 1u << 20) throw BadRequest("too many view ids");
    }
    return out;
}

SetImage Reader::set_image() {
    SetImage s;
    uint32_t size = u32();
    // An empty image is its size alone: no row count follows, and rows stays 0.
    if (size == 0) return s;
    if (size > MAX_SET) throw BadRequest("set image too large");
    s.rows = u32();
    s.space = in_.block(size);
    return s;
}

ValueColumn Reader::value_column() {
    ValueColumn v;
    v.type = u8();
    v.length = u16();
    v.count = u16();
    // The product is taken in size_t, as two 16-bit values multiplied as int could overflow. A
    // length of 1000 passes with a count of 30 (30000) and fails with 31 (31000).
    if (v.type < 1 || v.type > 9 || v.count == 0 || size_t(v.length) * v.count > 30960)
        throw BadRequest("bad set column");
    return v;
}

// Reads what follows a kind byte the caller has already taken, which lets value() restrict the
// kind first. Children are read by recursion in the order they are sent, so a parent's own fields
// must be read before or after them exactly as here.
Operand Reader::operand(uint8_t kind) {
    nest();
    Operand o;
    o.kind = kind;
    switch (kind) {
        case K_NOP:
            break;
        case K_STRING:
            o.text = in_.str(30960);
            break;
        case K_LONG:
            // The 32 bits are taken as signed: 0xFFFFFFFF becomes -1.
            o.number = int32_t(u32());
            break;
        case K_DOUBLE: {
            uint8_t b[8];
            in_.bytes(b, 8);
            uint64_t bits = 0;
            // The first byte is the most significant. Building the bit pattern by shifts and
            // copying it into the double gives the same value whatever the host's byte order.
            for (uint8_t x : b) bits = (bits << 8) | x;
            std::memcpy(&o.real, &bits, 8);
            o.diga = u8();
            o.rnd = u8();
            break;
        }
        case K_SET: {
            o.set_type = u8();
            o.set_length = u16();
            uint32_t rows = u32();
            o.set = set_image();
            // The row count is sent twice, before the image and inside it, and the two must agree.
            // An empty image has no count of its own, so it is exempt.
            if (o.set.rows != rows && !o.set.space.empty()) throw BadRequest("set rows disagree with their count");
            break;
        }
        case K_COLUMN:
        case K_AGGREGATE:
            o.table = u8();
            o.text = name();
            if (kind == K_AGGREGATE) o.aggregate = u8();
            break;
        case K_HOSTVAR:
        case K_SUBQUERY_VIEW:
            o.index = u8();
            break;
        case K_COMPNR_TABLE:
            o.table = u8();
            break;
        case K_INCOL:
            o.index = u16();
            break;
        case K_COMPNR_OPER:
            o.children.push_back(operand());
            break;
        case K_COMBINED: {
            uint8_t n = u8();
            for (uint8_t i = 0; i < n; ++i) o.children.push_back(operand());
            break;
        }
        case K_SUBQUERY:
            o.aggregate = u8();
            // Functions 7 and 10 count rows and read no column, so no table and name are sent for
            // them; for the others, 0 (a plain column) included, both follow.
            if (o.aggregate != 7 && o.aggregate != 10) {
                o.table = u8();
                o.text = name();
            }
            // The 179 is consumed here, which is why query_definition is told to start with the
            // table list.
            if (u8() != S_QUERY_TBL) throw BadRequest("inline subquery without its tables");
            o.query = std::make_shared<QueryDef>(query_definition(true));
            break;
        case X_ADD:
        case X_SUB:
        case X_MUL:
        case X_DIV:
        case X_MOD:
        case X_CONCAT:
        case X_RANGE:
        case OP_ALIKE:  // an ANSI pattern and its escape
        case OP_NOT_ALIKE:
            o.children.push_back(operand());
            o.children.push_back(operand());
            break;
        case X_PAREN:
            o.children.push_back(operand());
            break;
        case X_INDEX:
            // Four operands are read even when fewer are meant: base, first index, second index
            // and size. The translator takes a K_NOP in one of the last three places as not given.
            for (int i = 0; i < 4; ++i) o.children.push_back(operand());
            break;
        default:
            throw BadRequest("unknown operand kind " + std::to_string(kind));
    }
    --depth_;
    return o;
}

// An element starting with `first`: a condition, or a nested list when `first` is a connector.
// A list of one element has no connector: its condition is followed by the list's EndList,
// counted in the tail with the EndLists of the lists that end there too.
Condition Reader::element(uint8_t first, Tail &tail) {
    // With op left at 0 the result is a nested list; otherwise it is a condition and list stays
    // empty. Either way the tail describes what comes after the whole element.
    Condition c;
    if (first == C_AND || first == C_OR) {
        nest();
        c.list = list_from(first, tail);
        --depth_;
        return c;
    }
    if (!is_condition_operator(first)) throw BadRequest("unknown condition operator " + std::to_string(first));
    c.op = first;
    c.left = operand();
    c.right = operand();
    // The caller reuses one tail for successive elements, so the count starts afresh at each
    // condition. The EndList of a one-element list that is not the last element is thereby dropped
    // and does not close the outer list.
    tail.ends = 0;
    for (tail.next = u8(); tail.next == END_LIST; tail.next = u8()) ++tail.ends;
    return c;
}

// A list after the connector of its first element: each element but the last preceded by its
// connector, then EndList. The lists are of one kind, so a connector of the other kind after
// an element starts the last element, a nested list; one of the same kind goes on with this
// list (a nested list of the same kind means the same).
std::vector<Condition> Reader::list_from(uint8_t connector, Tail &tail) {
    // Traced for AND a OR b c END END: a is read and the tail holds OR, which differs from AND, so
    // the last element is a nested OR list. Reading c counts two ends; the inner list takes one
    // and this list the other, giving a AND (b OR c).
    std::vector<Condition> out;
    for (uint8_t b = u8();; b = u8()) {
        out.push_back(element(b, tail));
        // Set for the elements before the last; the last keeps the default C_AND, as it joins
        // nothing after it.
        out.back().connector = connector;
        if (tail.next != connector) break;
    }
    // The tail's byte is already the first of the last element, so it is passed on instead of
    // reading another. A list therefore has at least two elements, which condition_array relies on
    // when it calls front().
    out.push_back(element(tail.next, tail));
    if (tail.ends == 0) throw BadRequest("condition list without its end");
    --tail.ends;
    return out;
}

// A view's condition array: AND-ed conditions, EndList after more than one, then EndExpr.
// Written like an AND list, it is read as one; its elements are the AND list's.
std::vector<Condition> Reader::condition_array() {
    Tail tail;
    Condition first = element(u8(), tail);
    std::vector<Condition> out;
    // AND a b END gives the two elements a and b, while OR a b END stays whole as a single nested
    // element, since the array itself means AND.
    if (first.op == 0 && first.list.front().connector == C_AND)
        out = std::move(first.list);
    else
        out.push_back(std::move(first));
    // The byte was read ahead by the last condition, so it is tested here and not fetched.
    if (tail.next != END_EXPR) throw BadRequest("condition array without EndExpr");
    return out;
}

Hints Reader::hints() {
    Hints h;
    uint8_t n = u8();
    int last = -1;
    for (uint8_t k = 0; k < n; ++k) {
        uint8_t kind = u8();
        // Kinds must rise strictly, so none comes twice. Kinds 1 and 4, for example, leave bits 1
        // and 4 set, making kinds 18. Kind 7 sets its bit and carries no data.
        if (kind > 7 || int(kind) <= last) throw BadRequest("bad hint kind");
        last = kind;
        h.kinds |= uint8_t(1u << kind);
        switch (kind) {
            case 0:
                // Entries run until a table byte of 0, which is free to end them because tables
                // are numbered from 1 here.
                for (uint8_t t; (t = u8()) != 0;) {
                    IndexHint e{t, u8(), {}};
                    uint8_t count = u8();
                    for (uint8_t i = 0; i < count; ++i) e.indexes.push_back(u8());
                    h.index.push_back(std::move(e));
                }
                break;
            case 1:
                h.rows_to_buffer = u32();
                break;
            case 2:
                h.array_fetch = u8();
                break;
            case 3:
                h.array_size = u32();
                break;
            case 4:
                h.row_mode = u8();
                break;
            case 5:
                h.text = in_.str(4096);
                break;
            case 6:
                // No count is sent: there is one byte for each of the view's tables, even when the
                // hint belongs to an inline subquery.
                for (size_t i = 0; i < view_tables_; ++i) h.ordered.push_back(u8());
                break;
            default:
                break;
        }
    }
    return h;
}

// A query definition after its optional 179 (already read when `with_tables`), up to 178.
QueryDef Reader::query_definition(bool with_tables, int first) {
    QueryDef q;
    if (with_tables) {
        uint8_t n = u8();
        for (uint8_t i = 0; i < n; ++i) q.tables.push_back(u8());
    }
    int rank = 0;
    for (;;) {
        // A section code the caller has read ahead is used once; -1 then makes later rounds read
        // from the channel.
        uint8_t code = first >= 0 ? uint8_t(first) : u8();
        first = -1;
        int r = code == S_WHERE       ? 1
                : code == S_GROUPBY   ? 2
                : code == S_HAVING    ? 3
                : code == S_ORDERBY   ? 4
                : code == S_HINTS     ? 5
                : code == S_END_QUERY ? 6
                                      : 0;
        // Ranks must rise, so a section may be left out but not repeated or moved: WHERE (1) after
        // ORDER BY (4) is refused. Unknown codes have rank 0 and fail here too.
        if (r == 0 || r <= rank) throw BadRequest("query definition section " + std::to_string(code) + " out of place");
        if (r == 3 && rank != 2) throw BadRequest("HAVING without GROUP BY");
        rank = r;
        switch (code) {
            case S_WHERE:
                q.where = condition_array();
                break;
            case S_GROUPBY: {
                uint8_t n = u8();
                for (uint8_t i = 0; i < n; ++i) q.group_by.push_back(u16());
                break;
            }
            case S_HAVING:
                q.having = condition_array();
                break;
            case S_ORDERBY: {
                uint8_t n = u8();
                for (uint8_t i = 0; i < n; ++i) {
                    uint16_t col = u16();
                    uint8_t dir = u8();
                    if (dir > 1) throw BadRequest("bad ORDER BY direction");
                    q.order_by.push_back({col, dir == 1});
                }
                break;
            }
            case S_HINTS:
                q.hints = hints();
                break;
            // The rank test let through the section codes alone, so this can be only 178, the end
            // of the query.
            default:
                return q;
        }
    }
}

ViewDefinition Reader::definition(uint8_t first) {
    ViewDefinition v;
    uint8_t code = first;
    // The statement byte is optional; when the definition starts straight with its tables,
    // statement stays 0.
    if (code == M_SELECT || code == M_DELETE || code == M_UPDATE) {
        v.statement = code;
        code = u8();
    }
    if (code != S_TABLES) throw BadRequest("view definition without its tables");
    v.company = u16();
    uint8_t n = u8();
    for (uint8_t i = 0; i < n; ++i) {
        uint8_t name[8];
        in_.bytes(name, 8);
        v.tables.push_back({std::string(reinterpret_cast<char *>(name), 8), u8()});
    }
    // Must be set before the sections below, since an update value may hold an inline subquery
    // with hints.
    view_tables_ = v.tables.size();
    int rank = 0;
    for (;;) {
        code = u8();
        int r = code == S_OUTCOLS       ? 1
                : code == S_INCOLS      ? 2
                : code == S_HOSTVAR     ? 3
                : code == S_SUBQ_VAR    ? 4
                : code == S_UPDATE_SPEC ? 5
                : code == S_RDS_FULL    ? 6
                : code == S_QID         ? 7
                                        : 0;
        // An unknown, repeated or misplaced code ends the loop unconsumed by any section. After
        // the query id (7) nothing ranks higher, so the next byte always lands here and becomes
        // the query's first section code.
        if (r == 0 || r <= rank) break;
        rank = r;
        switch (code) {
            case S_OUTCOLS: {
                uint16_t count = u16();
                for (uint16_t i = 0; i < count; ++i) {
                    OutColumn c;
                    c.function = u8();
                    c.table = u8();
                    c.name = name();
                    c.result_index = u16();
                    c.value = value_column();
                    v.outcols.push_back(std::move(c));
                }
                break;
            }
            case S_INCOLS: {
                uint16_t count = u16();
                for (uint16_t i = 0; i < count; ++i) {
                    InColumn c;
                    c.index = u16();
                    c.value = value_column();
                    v.incols.push_back(c);
                }
                // The group section must follow the input columns even when it has no groups.
                if (u8() != S_MAP_IN_OUT) throw BadRequest("input columns without their groups");
                uint16_t groups = u16();
                for (uint16_t i = 0; i < groups; ++i) {
                    uint16_t in = u16();
                    v.groups.push_back({in, u16()});
                }
                break;
            }
            case S_HOSTVAR:
                v.hostvars = u8();
                break;
            case S_SUBQ_VAR:
                v.subq_vars = u8();
                break;
            case S_UPDATE_SPEC: {
                uint16_t count = u16();
                for (uint16_t i = 0; i < count; ++i) {
                    // The name is read into a local first, because it comes before the operand on
                    // the wire.
                    std::string col = name();
                    v.update.push_back({col, operand()});
                }
                break;
            }
            case S_RDS_FULL:
                v.rows_per_fetch = u32();
                break;
            default:
                v.qid = u32();
                break;
        }
    }
    // The other sections may be missing, but the id may not; as it has the highest rank, rank 7
    // proves it was read.
    if (rank < 7) throw BadRequest("view definition without its query id");
    v.query = query_definition(false, code);  // the view's own tables: no 179
    return v;
}

HostValue Reader::value() {
    HostValue h;
    h.position = u8();
    uint8_t kind = u8();
    // Plain values only. A host variable thus cannot stand for another one, so looking up its
    // value ends after one step.
    if (kind != K_STRING && kind != K_LONG && kind != K_DOUBLE && kind != K_SET)
        throw BadRequest("bad value kind " + std::to_string(kind));
    h.value = operand(kind);
    return h;
}

// Throughout, code holds the next section's code, already read but not yet handled; a section that
// is taken must read the one after it.
ViewMessage Reader::message() {
    ViewMessage m;
    uint8_t code = u8();
    if (code == M_BREAK) {
        m.breaks = ids();
        code = u8();
    }
    if (code == M_CLOSE) {
        m.closes = ids();
        code = u8();
    }
    if (code == M_SELECT || code == M_DELETE || code == M_UPDATE || code == S_TABLES) {
        m.definition = definition(code);
        code = u8();
        if (code == M_PREPARED) {
            m.definition->prepared = true;
            code = u8();
        }
    }
    static const uint8_t order[] = {M_NR_ROWS,     M_COMPNR, M_HVARS,          M_TIMEOUT,
                                    M_SUBQ_RESULT, M_INCOLS, M_ALLOWED_COMPNRS};
    size_t next = 0;
    for (;; code = u8()) {
        // The search starts behind the last section taken, so omitted ones are skipped and none
        // can come twice. After M_TIMEOUT (index 3) it starts at 4, M_COMPNR is no longer found,
        // and the test for M_END below refuses the message.
        size_t at = next;
        while (at < std::size(order) && order[at] != code) ++at;
        if (at == std::size(order)) break;
        next = at + 1;
        switch (code) {
            case M_NR_ROWS:
                m.nr_rows = u32();
                break;
            case M_COMPNR:
                m.compnr = u16();
                break;
            case M_HVARS: {
                uint8_t n = u8();
                for (uint8_t i = 0; i < n; ++i) m.hostvars.push_back(value());
                break;
            }
            case M_TIMEOUT:
                m.timeout = int32_t(u32());
                break;
            case M_SUBQ_RESULT: {
                uint8_t n = u8();
                for (uint8_t i = 0; i < n; ++i) m.subq_results.push_back(value());
                break;
            }
            case M_INCOLS:
                m.inputs = set_image();
                break;
            default: {
                uint16_t n = u16();
                std::vector<uint16_t> list;
                for (uint16_t i = 0; i < n; ++i) list.push_back(u16());
                // Assigned even when n is 0: an empty list sent is not the same as no list.
                m.allowed = std::move(list);
            }
        }
    }
    if (code == M_FETCH || code == M_EXEC) {
        m.action = code;
        code = u8();
    }
    if (code != M_END) throw BadRequest("view message section " + std::to_string(code) + " out of place");
    return m;
}

}  // namespace

// A new Reader per message starts the depth and table count at 0.
ViewMessage read_view_message(WireIn &in) { return Reader(in).message(); }

}  // namespace msqlite
