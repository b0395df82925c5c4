// The query structures of an in-process driver library's own query processor, in the
// library's native layout, with the codes of the classic processor (qp/qp_oper.h) plus the
// bridge's own below. Everything is taken with mem_alloc under the translating caller's id
// and released by the freeing functions here.
#pragma once

#include <cstdint>

#include "al_1/mal.h"
#include "qp/qp_oper.h"
#include "qp/qpc_tree.h"
#include "sql/RowSource/SQLRSDbsColumn.h"

struct QpHints;

// Codes the library's processor has beyond the classic table.
enum QPSCode : int {
    QPS_IS_NULL = 19,
    QPS_IS_NOT_NULL = 54,
    QPS_COLUMN = 60,
    QPS_AGGR_COLUMN = 62,
    QPS_SUBQUERY = 65,
    QPS_COMBINED = 70,
};

// Flags of a value operand made for a bind variable: the buffer it owns.
enum QPSOperandFlags : int32_t {
    QPSO_LONG = 0x4,
    QPSO_DOUBLE = 0x8,
    QPSO_BUFFER = 0x10,
};

struct _qp_operand {
    int32_t kind;
    union {
        void *ptr;
        int32_t lng;
        char *str;
    } value;
    int32_t flags;
};

// A real (the double in the last 8 bytes) and a condition-list node (flags QPN_AND, QPN_OR,
// QPN_LEAF; a leaf's child is a _qp_expr) are the classic processor's records.
using _qp_double_rec = QpDoubleRec;
static_assert(sizeof(_qp_double_rec) == 16);
using _qp_expr_node = QpExprNode;

struct _qp_expr {
    _qp_operand *first;
    _qp_operand *second;
    int32_t oper;
};

struct _qp_sub_expr {
    uint8_t oper;
    _qp_operand *first;
    _qp_operand *second;
    _qp_operand *second_index;
    _qp_operand *size;
};

enum QPSBindFlags : uint16_t {
    QPSB_VARIABLE = 0x8002,
    QPSB_CONSTANT = 0x9002,
    QPSB_DATE_LONG = 0x100,
    QPSB_CAST_DOUBLE = 0x200,
};

// DBS types of the library.
enum QPSDbsType : int16_t {
    DBS_INTEGER = 3,
    DBS_REAL = 5,
    DBS_SINGLE_BYTE_STRING = 6,
    DBS_DATE = 7,
    DBS_RAW = 8,
    DBS_STRING = 9,
    DBS_TIMESTAMP = 12,
    DBS_BLOB = 13,
};

struct _qps_bind {
    _qp_operand *value;
    void *reserved[2];
    int32_t param_id;  // -1: no statement parameter
    int16_t dbs_type;
    uint16_t length;
    void *library;
    uint16_t flags;
};

struct _qps_bind_set {
    int32_t count;
    _qps_bind **binds;
};

// A table of a query; the first word links the query's tables.
struct QPS_TABLE {
    QPS_TABLE *next;
    int32_t number;  // from Prepare
    char alias[3];   // from Prepare
    void *library;
};
using _qps_table = QPS_TABLE;

enum QPSColumnFlags : int32_t {
    QPSC_AGGREGATE = 0x2,
    QPSC_CONSTANT = 0x4,
    QPSC_ONE_LANGUAGE = 0x30,
    QPSC_AGGR_MASK = 0x1c0,
    QPSC_MIN = 0x40,
    QPSC_MAX = 0x80,
    QPSC_SUM = 0xC0,
    QPSC_AVG = 0x100,
    QPSC_COUNT = 0x140,
    QPSC_COUNT_ALL = 0x142,
};

struct _qps_column {
    _qps_table *table;
    _dbs_column *column;
    int32_t flags;
    int32_t extra;  // array element, language or constant value
    int16_t parts;  // output columns that make one column of the program (0 or 1: plain)
};

enum QPSQueryFlags : int32_t { QPSQ_ONE_COLUMN = 0x100000 };

struct _qps_query {
    _qps_column **columns;
    int16_t column_count;
    _qps_table *tables;
    _qp_expr_node *conditions;  // an AND list
    QpHints *hints;
    int32_t flags;
};

class SQLRSSCValueExpr;
class SQLRowSource;
class SQLColumnRef2QDBColumnIdMap;
class SQLRSFetchParameters;
template <class T>
class List;

extern "C" {
// The allocator the bridge takes its structures from (mem_alloc; tests put a refusing one in).
extern void *(*QPSMemAlloc)(long len, MalId id, int colour);
}

// A block of the caller's id, or null when it cannot be had.
void *QPSAlloc(long len, MalId id);
template <class T>
T *QPSNew(MalId id) {
    return static_cast<T *>(QPSAlloc(sizeof(T), id));
}
// Null when any part cannot be had.
_qp_operand *QPSNewOperand(int kind, MalId id);
_qp_expr_node *QPSNewNode(uint8_t flags, void *child, MalId id);
// A leaf {first, second, oper}; frees both operands and answers null when memory runs out.
_qp_expr_node *QPSNewLeaf(_qp_operand *first, _qp_operand *second, int oper, MalId id);
// A bind-variable operand around value (its parameter id left 0); on failure frees value.
_qp_operand *QPSNewBind(_qp_operand *value, int16_t dbs, unsigned length, uint16_t flags, MalId id);
// A sub-expression operand; on failure frees the operands given.
_qp_operand *QPSNewSubexpr(int oper, _qp_operand *first, _qp_operand *second, _qp_operand *size, MalId id);

// Puts the nodes in front of the query's conditions as members of its AND list (an OR list
// becomes one node); false, the nodes freed, when memory runs out.
bool QPSPrependConditions(_qps_query *query, _qp_expr_node *nodes, MalId id);
// Moves the right query's output columns, tables and conditions behind the left one's;
// false, nothing moved, when memory runs out.
bool QPSMergeQueries(_qps_query *left, _qps_query *right, MalId id);

_qp_operand *createQPcombined(List<SQLRSSCValueExpr *> *list, SQLColumnRef2QDBColumnIdMap *map,
                              SQLRSFetchParameters *params, MalId id);
// The sub-query as an operand (kind 65); the scope levels its translation pushed are popped
// whether it translates or not.
_qp_operand *QPSSubqueryOperand(SQLRowSource *subquery, SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                MalId id);
_qp_operand *createQPbindOperand(int sqlType, unsigned length, MalId id);
void negateExprnode(_qp_expr_node *nodes);
void negateExpr(_qp_expr *expr);

void freeQPsubquery(_qps_query *query);
void freeQPexprnode(_qp_expr_node *node);
void freeQPexpr(_qp_expr *expr);
void freeQPsubexpr(_qp_sub_expr *subexpr);
void freeQPoperand(_qp_operand *operand);
void freeQPcombined(_qp_operand **operands);
void freeQPfixset(_qps_bind_set *set);
