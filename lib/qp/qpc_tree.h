// The classic query tree: the handle of a parsed statement and the records hanging from it,
// all allocated zero-filled under the handle's allocation id and freed with it as a whole.
#pragma once

#include <cstdint>

#include "al_1/mal.h"

struct _dd_table;
struct _dd_column;
struct dd_domain;
struct RDS;
struct QpcQuery;
struct QpcTable;
struct QpcCol;
struct QpcHaving;
struct QpcHostvar;
struct QpcSubexprRec;
struct QpOperandList;
struct QpcCombColRec;
struct QpDoubleRec;
struct QpEnumRec;
struct QpcCompnrSet;
struct QpcCompnrEntry;
struct TableMatrix;
struct PendingDependency;
struct DriverEntry;
struct DbView;
struct EvalView;
struct QueryViews;
struct QpcOutCol;

// An operand: a kind code of the operator table and one word of value, either a pointer
// or a 32-bit integer (QpLong, dates as day numbers, company numbers).
struct QpOperand {
    int16_t kind;
    union {
        void *ptr;
        int32_t lng;
        char *str;
        QpDoubleRec *dbl;
        RDS *set;
        QpcSubexprRec *subexpr;
        QpcCol *col;
        QpcHaving *having;
        QpcHostvar *hostvar;
        QpEnumRec *enm;
        QpcTable *table;
        QpcQuery *query;
        QpcCombColRec *comb_col;
        QpOperandList *list;
        QpcCompnrEntry *compnr;
    } val;
};

struct QpDoubleRec {
    uint8_t diga;  // digits after the point, 255 when not given
    uint8_t rnd;   // rounding, 255 when not given
    double value;
};

struct QpEnumRec {
    dd_domain *domain;
    int32_t value;
};

// A chain of operands: the value of QpcCombined, the children of QpcCombCol.
struct QpOperandList {
    QpOperandList *next;
    QpOperand *operand;
};

struct QpcCombColRec {
    QpOperand *column;  // the combined column, or the index a braced list matches
    QpOperandList *children;
};

// qp types of operands; the fine types fold to 2 and 3 before use.
enum QpType : int {
    QPT_ERROR = 1,
    QPT_STRING = 2,
    QPT_NUMBER = 3,
    QPT_UNKNOWN = 4,
    QPT_COMBINED = 5,
    QPT_INTEGER = 6,
    QPT_DOUBLE = 7,
    QPT_STRING_CONST = 8,
    QPT_STRING_COL = 9,
};

struct QpcSubexprRec {
    int16_t oper;  // 150-158, or 111/112 for LIKE with ESCAPE
    QpOperand *first;
    QpOperand *second;  // indexing: the first index
    QpOperand *second_index;
    QpOperand *size;
    int16_t type;         // qp type of the result, 1 after a type error
    QpOperand *computed;  // the value of a constant sub-expression once computed
};

// Element flags of condition lists.
enum QpNodeFlags : uint8_t {
    QPN_AND = 0x01,
    QPN_OR = 0x02,
    QPN_LEAF = 0x08,
    QPN_IN_VIEW = 0x10,
    QPN_HINTED = 0x20,
};

struct QpExpr {
    QpOperand *first;
    QpOperand *second;
    int16_t oper;
};

struct QpExprNode {
    QpExprNode *next;
    QpExprNode *next_eval;  // the optimiser's evaluation order
    int16_t number;
    uint8_t cost;
    uint8_t flags;
    void *child;  // a QpExpr for a leaf, else the first element of a nested list
};

// Select-item flags.
enum QpcSelFlags : int32_t {
    QSEL_AGGR_MASK = 0x07,
    QSEL_COUNT = 2,
    QSEL_MIN = 3,
    QSEL_MAX = 4,
    QSEL_AVG = 5,
    QSEL_SUM = 6,
    QSEL_EXISTS_ITEM = 7,
    QSEL_KIND_MASK = 0x38,
    QSEL_COLUMN = 0x08,
    QSEL_TABLE_ALL = 0x10,
    QSEL_ALL = 0x18,
    QSEL_WRITTEN = 0x40,
    QSEL_RESOLVED = 0x100,
    QSEL_GROUP_BY = 0x200,
    QSEL_FOR_UPDATE = 0x400,
    QSEL_DLOCK = 0x1000,
    QSEL_COMPNR = 0x2000,
};

struct QpcSelPart {
    QpcSelPart *next;
    char *name;
    int32_t flags;
    void *column;  // QpcCol, QpcHaving or QpcTable by the kind
    int32_t out_col;
    int16_t type;
    int16_t size;
    void *ext_var;
    char *into;  // host variable without the colon, or null
    void *cursor;
    QpcOutCol *bound;  // the column its value arrives in (out_col: its position there, from 1)
};

struct QpcCol {
    QpcCol *next;
    QpcTable *table;
    _dd_column *column;  // null stands for the table itself
    int16_t index_nr;
    uint8_t access_mode;
    uint8_t eq_parts;
};

struct QpcHaving {
    QpcHaving *next;
    QpcCol *col;   // null for COUNT(*)
    int16_t func;  // 0 group value, 2 COUNT, 3 MIN, 4 MAX, 5 AVG, 6 SUM
};

// Host-variable bind flags.
enum QpcBindFlags : uint8_t {
    QHV_CHANGED = 1,
    QHV_OWNS_STRING = 2,
    QHV_BOUND = 4,
};

struct QpcHostvar {
    QpcHostvar *next;
    char *name;  // without the colon; empty for CURRENT_DATE and CURRENT_TIMESTAMP
    void *ext_var;
    QpOperand value;  // kind 0 until bound
    uint8_t type;     // 4 unknown, 3 NUMBER, 2 STRING
    uint8_t bind_flags;
};

// Table flags set by the parser.
enum QpcTableFlags : int32_t {
    QTBL_SELECTED = 0x01,
    QTBL_COMPNR_SELECTED = 0x02,
    QTBL_EXPANDED = 0x08,
    QTBL_COMPNR_ADDED = 0x10,
    QTBL_COMPNR_BY_COND = 0x40,
    QTBL_IN_REF = 0x80,
    QTBL_FOR_UPDATE = 0x100,
};

struct QpcTable {
    QpcTable *next;
    QpcQuery *query;
    QpcCol *cols;
    QpcHaving *aggrs;
    _dd_table *dd;
    char *name;
    int16_t cost;
    int16_t order;
    int32_t flags;
    DbView *view;  // the optimiser's fields
    DriverEntry *driver;
    int16_t compnr;
    void *row;
    void *cursor;
    _dd_column *ref_column;
    QpcCompnrSet *compnr_set;
    int16_t number;
};

// One company-number condition of a table: the operand giving the numbers.
struct QpcCompnrEntry {
    QpcCompnrEntry *next;
    QpOperand *operand;
    int16_t kind;  // 2 given by a condition
    QpExprNode *condition;
    RDS *set;  // the numbers a company list gives, stepped through by the Compnr condition
};

// The company numbers of a table: its conditions and what the optimiser derives from them.
struct QpcCompnrSet {
    int8_t state;  // 2 not evaluated for this execution, 3 evaluated
    int16_t count;
    int16_t *numbers;  // the numbers the current driver serves
    QpcCompnrEntry *entries;
    RDS *pending;  // numbers still to serve
};

struct QpcOrderBy {
    QpcOrderBy *next;
    QpcSelPart *item;
    int16_t desc;
};

struct QpcGroupBy {
    QpcGroupBy *next;
    QpcSelPart *item;
};

struct QpcSetSpec {
    QpcSetSpec *next;
    QpcCol *col;
    QpOperand *value;
};

// A saved value of a retry point: the ORDER BY item and the value operand it fills.
struct QpcRetryValue {
    QpcRetryValue *next;
    QpcSelPart *item;
    QpOperand *value;
};

struct QpcRetry {
    QpExprNode *conds;
    QpcRetryValue *saved;  // in ORDER BY order
};

constexpr int QPC_MAX_PATH = 10;

// The reference predicate being read.
struct RefInfo {
    int16_t path_count;
    int16_t unref_mode;  // 0 or operators 23-26
    int16_t kind;        // 300 REFERRED BY, 301 REFERS TO
    QpOperand *referrer;
    char *table;
    char *from;  // null when absent
    char *path[QPC_MAX_PATH];
};

// Query flags.
enum QpcQueryFlags : int32_t {
    QQ_FOR_UPDATE = 0x04,
    QQ_GROUPED = 0x08,
    QQ_ORDERED = 0x10,
    QQ_PREPARED_SET = 0x20,
    QQ_NEGATED = 0x40,
    QQ_OWN_COLUMN = 0x80,
    QQ_CORRELATED = 0x100,
    QQ_WITH_RETRY = 0x200,
    QQ_REPEAT_LAST_ROW = 0x400,
    QQ_OPTIMISED = 0x800,
    QQ_SELECT = 0x1000,
    QQ_DELETE = 0x2000,
    QQ_UPDATE = 0x4000,
};

struct QpcQuery {
    QpcQuery *parent;
    QpcQuery *next;
    QpcSelPart *sel;
    QpcTable *tables;
    int16_t table_count;
    QpcSetSpec *set;
    QpExprNode *where;
    QpExprNode *having;
    QpcGroupBy *group_by;
    QpcOrderBy *order_by;
    QpOperand *rows;  // AS SET WITH n ROWS
    QueryViews *views;
    QpcRetry retry;
    void *hints;
    int32_t flags;
};

// Handle states and flags.
enum SqlIdState : int8_t {
    SQLID_PARSED = 2,
    SQLID_EXECUTED = 3,
    SQLID_EVALUATING = 4,
    SQLID_BROKEN = 7,
};

enum SqlIdFlags : int32_t {
    SQLID_QUIET = 0x01,
    SQLID_NO_PUT = 0x02,
    SQLID_FROM_RETRY = 0x04,
    SQLID_RETRY_SAVED = 0x08,
    SQLID_SAME_COMPNR = 0x10,
    SQLID_FETCHED = 0x20,  // the execution gave a row
};

constexpr int8_t SQLID_VALID = static_cast<int8_t>(0xA6);

struct SqlIdTiming {
    int32_t rows;
    int32_t first_row;
    int32_t max_time;
    int32_t total_time;
};

struct SqlId {
    SqlId *next;
    RDS *rds_list;
    EvalView *eval_views;
    DbView *db_views;
    QpcQuery *top;
    MalId mal_id;
    MalId eval_mal_id;
    int32_t qid;
    int8_t state;
    uint8_t trans_id;
    int8_t clause;  // 1 WHERE and outside HAVING, 2 HAVING
    QpcHostvar *hostvars;
    TableMatrix *matrix;  // null for a single table
    // Dependencies recorded before the matrix exists.
    PendingDependency *pending;
    int16_t npending;
    int16_t pending_cap;
    int16_t compnr;
    int32_t error;
    int32_t errmsg_cap;
    char *errmsg;
    char *text;
    int32_t flags;
    int8_t valid;
    SqlIdTiming *timing;
    int32_t rds_full;
    int32_t timeout;
    int64_t deadline;
    QpcHostvar *current_date;
    QpcHostvar *current_timestamp;
    int32_t prof_qid;  // 0 until set
};

// The handle being parsed or operated on; builders allocate under its id.
extern SqlId *Qpc_top;

// The query whose clauses are being read, and the negation flag (1 inside an odd number of NOT).
extern QpcQuery *cur_query;
extern int ignore_oper;

// A zero-filled record of the tree under Qpc_top's allocation id.
void *qpc_alloc(long size);
template <typename T>
T *qpc_new() {
    return static_cast<T *>(qpc_alloc(sizeof(T)));
}
