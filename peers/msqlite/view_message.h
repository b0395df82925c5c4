// A database-view message (the body of TOLVANI_SQL) decoded section by section: the view's
// statement and query definition, its execution parameters and what the client asks for.
#pragma once
#include "wire.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace msqlite {

// Section, operator and operand codes of the view message.
enum ViewCode : uint8_t {
    OP_EQ = 1,
    OP_NE = 2,
    OP_GT = 3,
    OP_GE = 4,
    OP_LT = 5,
    OP_LE = 6,
    OP_ALL_GT = 7,
    OP_ALL_GE = 8,
    OP_ALL_LT = 9,
    OP_ALL_LE = 10,
    OP_LIKE = 11,
    OP_NOT_LIKE = 12,
    OP_IN = 13,
    OP_NOT_IN = 14,
    OP_EXISTS = 15,
    OP_NOT_EXISTS = 16,
    OP_BETWEEN = 17,
    OP_FILLED = 18,
    OP_NOT_BETWEEN = 20,
    OP_INRANGE = 21,
    OP_NOT_INRANGE = 22,
    OP_REF_SKIP = 23,
    OP_REF_CLEAR = 24,
    OP_REF_UNREF = 25,
    OP_REF_CLRUNREF = 26,
    OP_COMPNR = 28,
    OP_SUBQUERY_EXPR = 29,
    OP_COMPNR_CHK = 30,
    OP_ALIKE = 111,
    OP_NOT_ALIKE = 112,
    K_STRING = 33,
    K_LONG = 34,
    K_DOUBLE = 35,
    K_SET = 36,
    K_COLUMN = 40,
    K_AGGREGATE = 42,
    K_HOSTVAR = 43,
    K_COMPNR_TABLE = 46,
    K_COMPNR_OPER = 47,
    K_SUBQUERY = 48,
    K_COMBINED = 50,
    K_SUBQUERY_VIEW = 52,
    X_ADD = 150,
    X_SUB = 151,
    X_MUL = 152,
    X_DIV = 153,
    X_MOD = 154,
    X_CONCAT = 155,
    X_RANGE = 156,
    X_PAREN = 157,
    X_INDEX = 158,
    C_OR = 160,
    C_AND = 161,
    K_NOP = 163,
    END_EXPR = 164,
    K_INCOL = 165,
    END_LIST = 166,
    S_TABLES = 170,
    S_OUTCOLS = 171,
    S_INCOLS = 172,
    S_WHERE = 173,
    S_HAVING = 174,
    S_HOSTVAR = 175,
    S_ORDERBY = 176,
    S_GROUPBY = 177,
    S_END_QUERY = 178,
    S_QUERY_TBL = 179,
    S_MAP_IN_OUT = 181,
    S_SUBQ_VAR = 182,
    S_QID = 183,
    S_UPDATE_SPEC = 184,
    S_RDS_FULL = 185,
    S_HINTS = 186,
    M_SELECT = 200,
    M_HVARS = 201,
    M_INCOLS = 202,
    M_FETCH = 203,
    M_BREAK = 204,
    M_CLOSE = 205,
    M_END = 206,
    M_COMPNR = 207,
    M_NR_ROWS = 208,
    M_PREPARED = 209,
    M_SUBQ_RESULT = 210,
    M_ALLOWED_COMPNRS = 211,
    M_DELETE = 212,
    M_UPDATE = 213,
    M_EXEC = 214,
    M_TIMEOUT = 215,
    A_DD_MISSING = 220,
    A_FETCH_CONT = 221,
    A_FETCH_END = 222,
    A_SUCCESS = 223,
    A_ERROR = 229,
};

// A set image as it travels: byte space of reduced rows and their count.
struct SetImage {
    uint32_t rows = 0;
    std::vector<uint8_t> space;
};

struct QueryDef;

struct Operand {
    uint8_t kind = K_NOP;  // an operand kind; a sub-expression: its operator (150-158, 111/112 with escape)
    std::string text;      // string; column name
    int32_t number = 0;    // long
    double real = 0;       // double
    uint8_t diga = 6, rnd = 0;
    uint8_t table = 0;      // column, aggregate, company table: position in the view's tables
    uint8_t aggregate = 0;  // aggregate kind of a HAVING column; function of an inline subquery
    uint16_t index = 0;     // input column, host variable or subquery-view position
    uint8_t set_type = 0;   // set: its column's type and row length
    uint16_t set_length = 0;
    SetImage set;
    std::vector<Operand> children;    // combined elements, sub-expression operands, company operand
    std::shared_ptr<QueryDef> query;  // inline subquery
};

// An element of a condition list: a condition (operator and two operands) or a nested list.
struct Condition {
    uint8_t op = 0;  // 0 for a nested list
    Operand left, right;
    uint8_t connector = C_AND;  // how this element joins the next
    std::vector<Condition> list;
};

struct OrderItem {
    uint16_t column;  // index among the output columns
    bool descending;
};

struct IndexHint {
    uint8_t table, direction;  // table: position + 1
    std::vector<uint8_t> indexes;
};

struct Hints {
    uint8_t kinds = 0;  // bit k: kind k given
    std::vector<IndexHint> index;
    uint32_t rows_to_buffer = 0, array_size = 0;
    uint8_t array_fetch = 0, row_mode = 0;
    std::string text;
    std::vector<uint8_t> ordered;
};

struct QueryDef {
    std::vector<uint8_t> tables;   // positions (a subquery's own tables); empty: the view's
    std::vector<Condition> where;  // AND-ed
    std::vector<uint16_t> group_by;
    std::vector<Condition> having;  // AND-ed
    std::vector<OrderItem> order_by;
    std::optional<Hints> hints;
};

struct ViewTable {
    std::string name;  // as sent, 8 bytes
    uint8_t order = 0;
};

struct ValueColumn {  // a column of a result or input set
    uint8_t type = 0;
    uint16_t length = 0, count = 1;
};

struct OutColumn {
    uint8_t function = 0;
    uint8_t table = 0;
    std::string name;
    uint16_t result_index = 0;
    ValueColumn value;
};

struct InColumn {
    uint16_t index = 0;
    ValueColumn value;
};

struct InputGroup {
    uint16_t rownr_in = 0, rownr_out = 0;
};

struct UpdateItem {
    std::string column;
    Operand value;
};

struct HostValue {
    uint8_t position;
    Operand value;
};

// Everything a view message may define; a later message carries only what changed.
struct ViewDefinition {
    uint8_t statement = 0;  // 200, 212 or 213
    uint16_t company = 0;
    std::vector<ViewTable> tables;
    std::vector<OutColumn> outcols;
    std::vector<InColumn> incols;
    std::vector<InputGroup> groups;
    uint8_t hostvars = 0, subq_vars = 0;
    std::vector<UpdateItem> update;
    uint32_t rows_per_fetch = 0;
    uint32_t qid = 0;
    QueryDef query;
    bool prepared = false;
};

struct ViewMessage {
    std::vector<uint32_t> breaks, closes;
    std::optional<ViewDefinition> definition;
    std::optional<uint32_t> nr_rows;
    std::optional<uint16_t> compnr;
    std::vector<HostValue> hostvars;
    std::optional<int32_t> timeout;
    std::vector<HostValue> subq_results;
    std::optional<SetImage> inputs;
    std::optional<std::vector<uint16_t>> allowed;
    uint8_t action = 0;  // 203, 214 or 0 (queued ids alone)
};

// Reads one message up to and including its 206. Throws ChannelEnd on a cut channel and
// BadRequest when the body breaks its layout.
ViewMessage read_view_message(WireIn &in);

}  // namespace msqlite
