// The execution structures of a classic query: drivers, their attachments, the database
// views each driver runs and the evaluation view that holds what the client still does.
// The optimiser builds them, the view messages send and receive them and the view
// evaluation runs them; each takes them as they are here.
#pragma once
#include "qpc_tree.h"

#include <cstdint>

struct server_spec;
struct _kfx_session;
struct _kfx_server;
struct DriverAttachment;

// One driver of the table definitions; process-wide list, newest first, never freed.
struct DriverEntry {
    DriverEntry *next;
    DriverAttachment *attachments;  // newest first
    server_spec *definition;
};

// Driver-state flags of a QpcTable.
enum QpcTableDriverFlags : int32_t {
    QTBL_DRIVER_FIXED = 0x800,
    QTBL_DRIVERS_PER_COMPNR = 0x1000,
    QTBL_COMPNR_BY_EXPR = 0x2000,
    QTBL_DRIVER_ASKED = 0x4000,
};

constexpr int QPC_VIEW_QUEUE = 128;

// A driver session of one driver that ran views; freed when the session is detached.
struct DriverAttachment {
    DriverAttachment *next;
    DriverEntry *driver;
    _kfx_session *session;
    _kfx_server *server;
    int32_t close_queue[QPC_VIEW_QUEUE];
    int32_t break_queue[QPC_VIEW_QUEUE];
    int32_t nclose;
    int32_t nbreak;
};

// DB-view functions that travel with output columns.
enum DbvFunc : uint8_t {
    DBV_NONE = 0,
    DBV_MIN = 1,
    DBV_MAX = 2,
    DBV_SUM_L = 3,
    DBV_SUM_D = 4,
    DBV_AVG_L = 5,
    DBV_AVG_D = 6,
    DBV_COUNT = 7,
    DBV_ROWNR = 9,
    DBV_EXISTS = 10,
};

// Value states of an output column.
enum QpcValueState : uint8_t {
    QVS_VALUE = 1,
    QVS_NULL = 2,
    QVS_UNREF = 3,
    QVS_CLEAR = 4,
};

struct QpcOutCol {
    QpcCol *col;  // null for a row-number column
    uint8_t func;
    uint8_t type;   // result data set type
    uint8_t state;  // QpcValueState
    int16_t length;
    int16_t rds_index;
    char *value;        // into the row buffer
    QpcOutCol *source;  // an evaluation view's column: the database-view column it takes
};

struct QpcInputEntry {
    int16_t rds_index;
    int16_t running_index;  // over all input columns of the view
    QpcOutCol *supplier;    // the supplying view's output column
    QpcCol *col;
};

struct DbView;

// The values one earlier view supplies to this one.
struct QpcInputGroup {
    QpcInputGroup *next;
    DbView *supplier;
    int16_t rownr_index;   // its row-number column in the input set
    int16_t rownr_outcol;  // its RowNr column in this view's output columns
    int16_t count;
    QpcInputEntry *entries;
};

// DbView flags.
enum DbViewFlags : int32_t {
    DBV_SUPPLIES_INPUT = 0x01,
    DBV_GROUPED = 0x02,
    DBV_COMPNR_PENDING = 0x08,  // the company number is still to be sent
    DBV_SEND_ROWS = 0x10,
    DBV_LAST_OF_QUERY = 0x20,
    DBV_HAS_INPUT = 0x40,
    DBV_EXISTENCE = 0x80,
    DBV_ONLY_OF_SUBQUERY = 0x100,
    DBV_COMPNR_DRIVER = 0x200,
    DBV_SELECT = 0x400,
    DBV_DELETE = 0x800,
    DBV_UPDATE = 0x1000,
};

// Result and send states of a DbView.
enum DbViewResultState : int32_t {
    DBV_READY = 2,
    DBV_MORE = 3,
    DBV_SUCCESS = 4,
    DBV_LAST = 7,
    DBV_FAILED = 8,
};

enum DbViewSendState : int32_t {
    DBV_SENT_NOTHING = 1,
    DBV_SENT_QUERY = 2,
    DBV_SENT_PARAMETERS = 3,
    DBV_FETCHING = 4,
    DBV_BREAK_QUEUED = 5,
    DBV_CLOSE_QUEUED = 6,
};

// The piece of one query level that one driver runs.
struct DbView {
    DbView *next;             // next view of the same query
    DbView *next_in_handle;   // newest first
    QpcTable **tables;        // null-terminated, in collection order
    QpExprNode **conditions;  // null-terminated, or null
    QpcHostvar **hostvars;    // null-terminated, in first-use order
    QpcInputGroup *input_groups;
    EvalView **subquery_views;  // null-terminated
    QpcQuery *query;
    QpcSetSpec *update;  // SET list of an UPDATE view
    QpcOutCol *outcols;
    int16_t noutcols;
    RDS *input;
    RDS *result;
    int16_t compnr;
    DriverAttachment *attachment;
    QpcOrderBy **order_by;  // null-terminated, when the driver sorts
    QpcGroupBy **group_by;  // null-terminated, when the driver groups
    QpExprNode *having;
    char *row;
    int32_t result_state;
    int32_t send_state;
    int32_t flags;
    int32_t view_id;
    int32_t rows;
    QpcCol **compnr_cols;  // null-terminated: input columns holding company numbers
    int32_t rows_per_fetch;
};

// EvalView kinds (flags & 7) and flags.
enum EvalViewFlags : int32_t {
    EV_SUBQUERY = 0x01,
    EV_IN_SUBQUERY = 0x02,
    EV_TOP = 0x04,
    EV_STREAMED = 0x05,
    EV_KIND_MASK = 0x07,
    EV_CLIENT_SORTS = 0x40,
    EV_CLIENT_GROUPS = 0x80,
    EV_CLIENT_EVALUATES = 0x100,
    EV_ONCE = 0x200,
    EV_DONE = 0x400,
    EV_CORRELATED_SINGLE = 0x8000,
};

enum EvalViewState : int8_t {
    EV_NEW = 1,
    EV_READY = 2,
    EV_RUNNING = 3,
    EV_EXHAUSTED = 4,
};

// What the client evaluates of one query level.
struct EvalView {
    EvalView *next;
    QpExprNode *conditions;
    QpExprNode *having;
    RDS *result;  // null when no client work is needed
    int32_t row_limit;
    int32_t delivered;
    char *row;
    QpOperand *result_operand;  // subqueries: the operand carrying the value
    QpcOutCol *cols;
    QpExprNode **stack;
    QpExprNode **stack_top;
    int16_t stack_cap;
    int32_t flags;
    int16_t ncols;
    int8_t state;
};

// QueryViews flags.
enum QueryViewsFlags : int32_t {
    QV_ORDER_BY_VIEW = 1,
    QV_ORDER_BY_CLIENT = 2,
    QV_GROUP_BY_DECIDED = 4,
};

// The views of one query (QpcQuery::views), made on its first optimisation.
struct QueryViews {
    EvalView *eval;
    DbView *db_views;  // newest first
    int32_t flags;
};
