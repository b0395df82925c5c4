// What the operators over one child share: the owned child, its columns passed through, and
// the hand-over of the child when the operator dissolves during optimisation.
#pragma once

#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SQLRowSource.h"

class SQLRSOneChild : public SQLRowSource {
public:
    ~SQLRSOneChild() override { delete child; }
    SQLRowSource *Child() const { return child; }
    // Puts the row source that wrap makes of the child in the child's place.
    template <class Wrap>
    void WrapChild(Wrap wrap) {
        child = wrap(child);
    }

protected:
    explicit SQLRSOneChild(SQLRowSource *child) : child(child) {}

    int DoGetNumCols() override { return child->GetNumCols(); }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override { return child->GetColumnDescriptor(column); }
    const SQLValueStore *DoGetValueStoreAddr(int column) override { return child->GetValueStoreAddr(column); }
    // Clears the child field, deletes this operator and returns the child.
    SQLRowSource *dissolve() {
        SQLRowSource *kept = child;
        child = nullptr;
        delete this;
        return kept;
    }
    // The child accepts the visitor, then the operator's own members (f), then the
    // operator's visit (g); the operator then stands on the scope in its child's place.
    template <class Members, class Visit>
    void acceptVisit(SQLVisitor &visitor, Members members, Visit visit) {
        child->AcceptVisit(visitor);
        members();
        visit();
        ReplaceChildInScope(visitor);
    }
    // "Name(" ... "Child: " child ")" under the Always flag.
    template <class Details>
    void logBlock(const char *name, Details details) {
        SQLLogger &log = *SQLLogger::Instance();
        if (!log.LogFlagIsSet(SQLLogger::Always)) return;
        log << name << endl << incind;
        details(log);
        log << "Child: ";
        child->Log();
        log << decind << ")" << endl;
    }

    SQLRowSource *child;
};
