// The interface through which the statement layer drives one execution tree: the row
// sources of a query or a driver-executed UPDATE or DELETE.
#pragma once

class SQLVisitor;
class SQLRSPrepareContext;
class SQLColumnDescriptor;
class SQLValueStore;

class SQLExecTree {
public:
    virtual ~SQLExecTree() = default;

    // Runs a visitor over every node of the tree.
    virtual void AcceptVisit(SQLVisitor &visitor) = 0;
    // Optimises the tree; the caller stores the returned root in place of this one.
    virtual SQLExecTree *Optimize() = 0;
    // Binds every expression to the value stores it reads.
    virtual void Prepare(SQLRSPrepareContext *context) = 0;
    virtual void Attach(unsigned session) = 0;
    virtual int GetNumCols() = 0;
    // Column numbers start at 0; the descriptor stays the tree's.
    virtual const SQLColumnDescriptor *GetColumnDescriptor(int column) = 0;
    // Store of the column in the current row; the address is stable from Prepare on.
    virtual const SQLValueStore *GetValueStoreAddr(int column) = 0;
    // -1: no maximum.
    virtual void SetMaxRows(int rows) = 0;
    // Seconds of the runtime clock; 0: no deadline.
    virtual void SetTimeOut(long deadline) = 0;
    virtual void SetBufferSize(int rows) = 0;
    // Starts an execution; answers 0.
    virtual int Exec() = 0;
    // 1 when a next row is current, 0 at the end; a passed deadline raises error 313.
    virtual int Fetch() = 0;
    // Skips up to count rows and answers how many were skipped.
    virtual int SkipRows(int count) = 0;
    virtual void Break() = 0;
    virtual void Close() = 0;
    virtual void Log() = 0;
};
