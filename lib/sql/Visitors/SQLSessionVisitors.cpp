// Attach, detach, time-out and buffer-size visits.
#include "sql/Visitors/SQLSessionVisitors.h"

#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/RowSource/SQLRSCloner.h"
#include "sql/RowSource/SQLRSFetch.h"

// The visits pass the visitor's stored value, if it has one, to the node they meet. Attaching puts
// row sources in state 3 and detaching puts them in state 2, while fetches, text contents and
// cloners get an attach or detach call of their own. The time-out visitor gives the same deadline
// to row sources and to the cursors of fetches, and the buffer-size visitor touches fetches alone.
void SQLAttachVisitor::VisitSQLRowSource(SQLRowSource *rowSource) { rowSource->SetState(3); }
void SQLAttachVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) { fetch->AttachToSession(session); }

void SQLDetachVisitor::VisitSQLRowSource(SQLRowSource *rowSource) { rowSource->SetState(2); }
void SQLDetachVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) { fetch->DetachFromSession(); }

void SQLAttachVisitor::VisitSQLRSSCTextContent(SQLRSSCTextContent *e) { e->AttachToSession(session); }

void SQLDetachVisitor::VisitSQLRSSCTextContent(SQLRSSCTextContent *e) { e->DetachFromSession(); }

void SQLSetTimeOutVisitor::VisitSQLRowSource(SQLRowSource *rowSource) { rowSource->StoreDeadline(deadline); }
void SQLSetTimeOutVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) { fetch->SetCursorTimeOut(deadline); }

void SQLRSSetBufferSizeVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) { fetch->SetBufferSize(rows); }

// The cloner gets the session through its own method; the visitor is not sent on to its child from
// here.
void SQLAttachVisitor::VisitSQLRSCloner(SQLRSCloner *cloner) { cloner->AttachToSession(session); }
void SQLDetachVisitor::VisitSQLRSCloner(SQLRSCloner *cloner) { cloner->DetachFromSession(); }
