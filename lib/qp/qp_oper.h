// The classic processor's one code space: condition operators, operand and node kinds,
// arithmetic operators, connectors, database-view sections and view-message codes, with
// each code's printable name and clause flags.
#pragma once

#include <cstdint>

enum QpOperCode : int16_t {
    // Condition operators.
    OP_EQ = 1,
    OP_NE = 2,
    OP_GT = 3,
    OP_GE = 4,
    OP_LT = 5,
    OP_LE = 6,
    OP_REF_GT = 7,
    OP_REF_GE = 8,
    OP_REF_LT = 9,
    OP_REF_LE = 10,
    OP_LIKE = 11,
    OP_NOT_LIKE = 12,
    OP_IN = 13,
    OP_NOT_IN = 14,
    OP_EXISTS = 15,
    OP_NOT_EXISTS = 16,
    OP_BETWEEN = 17,
    OP_CHK_FILLED = 18,
    OP_NOT_BETWEEN = 20,
    OP_INRANGE = 21,
    OP_NOT_INRANGE = 22,
    OP_REF_SKIP = 23,
    OP_REF_CLEAR = 24,
    OP_REF_SETUNREF = 25,
    OP_REF_CLRUNREF = 26,
    OP_DBVIEW = 27,
    OP_COMPNR = 28,
    OP_SUBQUERY_EXPR = 29,
    OP_COMPNR_CHK = 30,
    OP_SEARCH = 31,
    // Operand and node kinds.
    QP_END_Q = 32,
    QP_STRING = 33,
    QP_LONG = 34,
    QP_DOUBLE = 35,
    QP_SET = 36,
    QP_SUBEXPR = 37,
    QP_NULL_VALUE = 38,
    OP_QPS_SUBQUERY_EXPR = 39,
    QPC_COL = 40,
    QPC_SEL_PART = 41,
    QPC_HAVING = 42,
    QPC_HOSTVAR = 43,
    QP_ENUM = 44,
    QPC_REF_TABLE = 45,
    QPC_COMPNR_TBL = 46,
    QP_COMPNR_OPER = 47,
    QPC_SUBQUERY = 48,
    QPC_COMB_COL = 49,
    QPC_COMBINED = 50,
    QPC_DB_VIEW = 51,
    QPC_SUBQ_VIEW = 52,
    QP_TBL_VIEW = 71,
    QP_DB_SRCH = 73,
    QP_BIND_VAR = 74,
    QPS_COMPNR_TBL = 75,
    QPS_SUBQ_VIEW = 76,
    QPS_FILL_CHK = 77,
    QPS_FIX_SET = 78,
    OP_QPS_PERM_CHECK = 79,
    QPS_PERM_OPER = 80,
    OP_ALIKE = 111,
    OP_NOT_ALIKE = 112,
    // Arithmetic operators, function call and indexing.
    OP_ADD = 150,
    OP_SUB = 151,
    OP_MUL = 152,
    OP_DIV = 153,
    OP_REM = 154,
    OP_CONCAT = 155,
    OP_RANGE = 156,
    OP_CALL = 157,
    OP_INDEX = 158,
    // Connectors and list marks.
    OP_OR = 160,
    OP_AND = 161,
    OP_UNION = 162,
    OP_NOP = 163,
    OP_END_EXPR = 164,
    OP_INCOL = 165,
    OP_END_LIST = 166,
    // Database-view sections.
    DBV_TABLES = 170,
    DBV_OUTCOLS = 171,
    DBV_INCOLS = 172,
    DBV_WHERE = 173,
    DBV_HAVING = 174,
    DBV_HOSTVAR = 175,
    DBV_ORDERBY = 176,
    DBV_GROUPBY = 177,
    DBV_END_QUERY = 178,
    DBV_QUERY_TBL = 179,
    DBV_MAP_IN_OUT = 181,
    DBV_SUBQ_VAR = 182,
    DBV_QID = 183,
    DBV_UPDATE_SPEC = 184,
    DBV_RDS_FULL = 185,
    DBV_HINTS = 186,
    // Database-view message requests and answers.
    DBV_SEND_SEL_STATEMENT = 200,
    DBV_SEND_HVARS = 201,
    DBV_SEND_INCOLS = 202,
    DBV_SEND_FETCH = 203,
    DBV_SEND_BREAK = 204,
    DBV_SEND_CLOSE = 205,
    DBV_SEND_END_MSG = 206,
    DBV_SEND_COMPNR = 207,
    DBV_SEND_NR_ROWS = 208,
    DBV_SEND_PREPARED = 209,
    DBV_SEND_SUBQ_RESULT = 210,
    QP_ALLOWED_COMPNRS = 211,
    DBV_SEND_DEL_STATEMENT = 212,
    DBV_SEND_UPD_STATEMENT = 213,
    DBV_SEND_EXEC = 214,
    DBV_SEND_TIMEOUT = 215,
    DBV_RCV_DD_MISSING = 220,
    DBV_RCV_FETCH_CONT = 221,
    DBV_RCV_FETCH_END = 222,
    DBV_RCV_SUCCESS = 223,
    DBV_RCV_ERROR = 229,
};

// Flags of a code's entry.
enum QpOperFlags : uint16_t {
    QPF_CONDITION = 1,
    QPF_OPERAND = 2,
    QPF_WHERE = 8,
    QPF_HAVING = 16,
};

constexpr int QP_OPER_CODES = 255;

struct QpOperEntry {
    uint16_t code;  // 0: never defined
    uint16_t flags;
    const char *name;
};

extern "C" {

extern QpOperEntry qp_oper[QP_OPER_CODES];

// Fills qp_oper; a code defined twice is traced ("Duplicate entry") and overwritten.
void qp_define_oper(void);
// The entry's name (null for a code without one) and flags; a code whose entry does not
// carry it is traced as an illegal condition and the entry's field is still returned.
const char *oper_name(int code);
int oper_flags(int code);
// The name a stream trace shows for a code read or written: empty for a code outside the
// table or without a name (the byte may come from a driver).
const char *qp_oper_trace_name(int code);
// 1 when the code is allowed in WHERE (flag 8), respectively HAVING (flag 16), else 0.
int qp_where_oper(int code);
int qp_having_oper(int code);

}  // extern "C"
