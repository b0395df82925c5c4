// msqlib's fetch: statement packets to the driver's SQL agent, rows out of its answers.
#include "msqlib_fetch.h"

#include <cstring>

#include "driver.h"
#include "sql/Common/SQLMapCompnr.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLNWToken.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/SQLSessionIdMapper.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "plan_query.h"
#include "sql/RowSource/SQLRSColumnRefScope.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql_agent.h"

namespace msqlib {

namespace {

// Serves the rows of one table by building statement packets, passing them to the driver's
// sql_answer() and decoding the framed answers. AttachToSession() prepares the statement once and
// ties it to a mapped driver session, DoExec() runs it, and DoFetch() asks for batches until a row
// or the end comes. All packets go through exchange(), which hands row sets to the extractor made
// by DoPrepare(), so that call must come before any rows do. The methods that offer filters,
// groups or joins decline them and return this fetch, leaving that work to the caller.
constexpr int kMissingDictionary = 513;
// Raised when an answer does not decode, and also when a session is attached without a session id
// mapper.
constexpr int kDriverAnswerBroken = 215;
// Rows per agent fetch when no buffer size was hinted: no channel limits a direct read.
constexpr int kDefaultBatchRows = 256;

// Reads the items of one answer packet (type byte, big-endian value).
class Items {
public:
    // Keeps a pointer and no copy, so the answer bytes must outlive this reader.
    Items(const uint8_t *p, size_t n) : p_(p), n_(n) {}
    uint16_t token() { return uint16_t(value(msqlite::item::TOKEN, 2)); }
    int32_t bs4() { return int32_t(value(msqlite::item::BS4, 4)); }
    // The length item is followed directly by the text: a length of 3 takes 3 bytes for the item
    // and 3 for the text, moving at_ by 6. As at_ never passes n_, the subtraction in the check
    // cannot wrap.
    std::string memory() {
        size_t length = size_t(value(msqlite::item::MEMORY, 2));
        if (length > n_ - at_) throw SQLExKFXError(kDriverAnswerBroken);
        std::string s(reinterpret_cast<const char *>(p_ + at_), length);
        at_ += length;
        return s;
    }

private:
    // Needs the type byte and width more bytes, and throws on too few or on another type. Value
    // bytes 01 02 with width 2 give 1 * 256 + 2 = 258, and at_ moves by 3.
    uint32_t value(uint8_t type, size_t width) {
        if (n_ - at_ < width + 1 || p_[at_] != type) throw SQLExKFXError(kDriverAnswerBroken);
        uint32_t v = 0;
        for (size_t i = 1; i <= width; ++i) v = (v << 8) | p_[at_ + i];
        at_ += width + 1;
        return v;
    }
    const uint8_t *p_;
    size_t n_;
    size_t at_ = 0;
};

}  // namespace

// Returns null with *error set when the driver lacks the table for this company; otherwise *error
// is 0 and the caller owns the new fetch.
MsqlibFetch *MsqlibFetch::Create(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints,
                                 int *error) {
    *error = 0;
    if (driver.lacks_table(table, static_cast<uint16_t>(company))) {
        *error = kMissingDictionary;
        return nullptr;
    }
    return new MsqlibFetch(driver, table, company, hints);
}

MsqlibFetch::MsqlibFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *given)
    : driver(driver),
      table(table),
      company(company),
      schema(SQLSchemaMgr::GetSchema(table)),
      instance(std::make_unique<SQLDatabaseInstance>(table, MapCompnr(table, company))),
      statementId(SQLNetAgentClient::Instance()->GetNextSQLId()) {
    if (given) hints = *given;
    numCols = schema->GetNumCols();
    // The fetch keeps descriptors of its own, since DoPrepare() and PushProject() give out
    // pointers to them.
    for (int i = 0; i < numCols; ++i) descriptors.Insert(*schema->GetColumnDescriptor(i));
}

// The copy gets its own statement id, because the driver tells statements apart by it and both
// fetches may be in use. Extractor, value stores and driver session are not taken over: a clone
// has to be prepared and attached itself.
MsqlibFetch::MsqlibFetch(const MsqlibFetch &source)
    : SQLRSFetch(),
      driver(source.driver),
      table(source.table),
      company(source.company),
      hints(source.hints),
      schema(source.schema),
      numCols(source.numCols),
      instance(source.instance->Copy()),
      statementId(SQLNetAgentClient::Instance()->GetNextSQLId()),
      bufferRows(source.bufferRows) {
    for (int i = 0; i < source.descriptors.NrElements(); ++i) descriptors.Insert(source.descriptors[i]);
    if (source.GetSessionIdMapper()) SetSessionIdMapper(new SQLSessionIdMapper(instance->Copy()));
}

// The driver's statement goes first, then the value stores, which this object owns.
MsqlibFetch::~MsqlibFetch() {
    release();
    for (SQLValueStore *s : stores) delete s;
}

void MsqlibFetch::release() {
    if (!prepared) return;
    // Cleared before the exchange so that the destroy packet is sent once, even if the exchange
    // throws.
    prepared = false;
    try {
        exchange({packet(SQLNWTPacketDestroy)});
    } catch (const SQLException &) {
        // The driver forgets the statement either way.
    }
}

// The table leaf in token form: name, company and a marker for no index hints. Both
// PrepareInAgent() and createTokenString() take it from here, so the two describe the same read.
std::vector<uint8_t> MsqlibFetch::Plan() const {
    std::vector<uint8_t> plan;
    msqlite::item::token(plan, SQLNWTRSTable);
    msqlite::item::memory(plan, table.data(), static_cast<uint16_t>(table.size()));
    msqlite::item::bs2(plan, static_cast<int16_t>(company));
    msqlite::item::token(plan, SQLNWTNoIndexHints);
    return plan;
}

// Puts the statement id and the packet kind in front of the body, which is how the driver knows
// the statement a packet is meant for.
std::vector<uint8_t> MsqlibFetch::packet(uint16_t kind, const std::vector<uint8_t> &body) const {
    std::vector<uint8_t> p;
    msqlite::item::token(p, SQLNWTPacketForStmt);
    msqlite::item::bs4(p, static_cast<int32_t>(statementId));
    msqlite::item::token(p, kind);
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// Sends several packets in one call, each behind its length, and walks the answers in the same
// framing: a 12-byte answer packet takes 5 + 12 = 17 bytes. An error answer throws at once, and
// the answers after it are not looked at.
void MsqlibFetch::exchange(const std::vector<std::vector<uint8_t>> &packets) {
    std::vector<uint8_t> framed;
    for (const auto &p : packets) {
        msqlite::item::bs4(framed, static_cast<int32_t>(p.size()));
        framed.insert(framed.end(), p.begin(), p.end());
    }
    std::vector<uint8_t> answers = driver.sql_answer(framed);
    for (size_t at = 0; at < answers.size();) {
        Items frame(answers.data() + at, answers.size() - at);
        const int32_t length = frame.bs4();
        // The length item just read: one type byte and four value bytes. As bs4() has checked that
        // they are there, the subtraction below cannot wrap.
        at += 5;
        if (length < 0 || size_t(length) > answers.size() - at) throw SQLExKFXError(kDriverAnswerBroken);
        const uint8_t *p = answers.data() + at;
        at += size_t(length);
        Items items(p, size_t(length));
        switch (items.token()) {
            case SQLNWTResultSet:
                // Passes the packet from its first byte, token included, not from where items has
                // got to.
                extractor->DefineRowSet(SQLTokenString(reinterpret_cast<const char *>(p), length));
                break;
            case SQLNWTEndOfSet:
                ended = true;
                break;
            case SQLNWTMissingDDs:
                throw SQLExKFXError(kMissingDictionary);
            case SQLNWTDiagRec: {
                // This item and the next are read only to step over them to the SQL state.
                items.bs4();
                items.token();
                std::string state = items.memory();
                int32_t native = items.bs4();
                std::string text = items.memory();
                throw SQLException(state.c_str(), native, SQLString(text.c_str()));
            }
            default:
                break;  // rows processed and the like: nothing for a read
        }
    }
}

void MsqlibFetch::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    std::vector<uint8_t> plan = Plan();
    SQLTokenString own(reinterpret_cast<const char *>(plan.data()), static_cast<int>(plan.size()));
    target->AppendTokenString(own);
}

void MsqlibFetch::PushHints(SQLHints *) {}

// Hands the whole condition back as the rest: no row is filtered here, so the caller has to apply
// it.
SQLRowSource *MsqlibFetch::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) {
    *rest = condition;
    return this;
}

SQLRowSource *MsqlibFetch::PullFilter(SQLRSSCSearchCond **condition) {
    *condition = nullptr;
    return this;
}

SQLRowSource *MsqlibFetch::PullNullify(intList **columns, SQLRSSCSearchCond **condition) {
    *columns = nullptr;
    *condition = nullptr;
    return this;
}

SQLRowSource *MsqlibFetch::PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) {
    *pushed = false;
    return this;
}

// Whatever columns were asked for, the list is refilled with one reference per table column in
// table order, matching the rows this fetch delivers. The false in *distinct says that duplicates
// are not removed.
SQLRowSource *MsqlibFetch::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    *distinct = false;
    list->Empty();
    for (int i = 0; i < numCols; ++i)
        list->Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCColumnRef(0, i, &descriptors[i])));
    return this;
}

SQLRowSource *MsqlibFetch::CombineJoin(SQLDatabaseInstance **out, int *tables, List<const SQLRSSCSearchCond *> *,
                                       Bool *combinable) {
    *tables = 1;
    *combinable = false;
    *out = instance->Copy();
    return this;
}

SQLRowSource *MsqlibFetch::CreateJoin(SQLJoinType, SQLRSFetch **, SQLRSSCSearchCond *, Bool *created) {
    *created = false;
    return this;
}

// Zero stands for no hint, and DoFetch() then uses kDefaultBatchRows; negative sizes are treated
// the same way.
void MsqlibFetch::SetBufferSize(int rows) { bufferRows = rows > 0 ? rows : 0; }

SQLRowSource *MsqlibFetch::DoClone(const List<SQLParameter *> *) const { return new MsqlibFetch(*this); }

void MsqlibFetch::DoPrepare(SQLRSPrepareContext *) {
    // The stores are made once and kept when the fetch is prepared again, while the extractor is
    // built anew on them each time.
    if (stores.empty())
        for (int i = 0; i < numCols; ++i) stores.push_back(new SQLValueStore);
    DynamicArray<SQLColumnDescriptor *> columns(10);
    for (int i = 0; i < numCols; ++i) columns.Insert(&descriptors[i]);
    extractor = std::make_unique<SQLNetWorkRowSetRowExtractor>(numCols, stores.data(), columns);
}

// Describes the result of the given SQL by this fetch's descriptors, so the statement must deliver
// its columns in that order and number. The column, language and indicator lists grow together and
// share one index.
msqlite::Relation MsqlibFetch::NativeRelation(std::string sql) const {
    msqlite::Relation relation;
    relation.sql = std::move(sql);
    for (int i = 0; i < numCols; ++i) {
        const SQLColumnDescriptor &d = descriptors[i];
        msqlite::OutType t;
        t.type = d.type;
        t.length = d.length;
        t.depth = d.depth;
        t.multibyte = d.mb;
        t.variance = d.variance;
        t.nullable = d.nullable;
        relation.columns.push_back(t);
        relation.languages.push_back(false);
        relation.indicators.push_back(d.type == JSQL_ML_STRING);
    }
    return relation;
}

std::vector<const SQLValueStore *> MsqlibFetch::OuterStores(SQLRSPrepareContext *context,
                                                            const std::vector<std::pair<int, int>> &columns) {
    // Relative levels count from the fetch: a level of its own below the enclosing ones.
    SQLRSColumnRefScope *scope = context->Scope();
    scope->PushMap(0, new const SQLValueStore *[1]);
    scope->PushRowSource(this);
    std::vector<const SQLValueStore *> stores;
    try {
        // The results keep the order of the requested pairs. A lookup may throw, and the scope
        // must be left as it was found, hence the same two pops on both ways out.
        for (const auto &[level, column] : columns) stores.push_back(scope->GetValueStoreAddr(level, column));
    } catch (...) {
        scope->PopRowSource();
        scope->PopMap();
        throw;
    }
    scope->PopRowSource();
    scope->PopMap();
    return stores;
}

// The first call sends prepare and attach in one exchange, in that order; later calls send the
// attach alone. prepared is set before the exchange, so release() still sends a destroy if the
// answer is an error.
void MsqlibFetch::AttachToSession(unsigned session) {
    if (!GetSessionIdMapper()) throw SQLExKFXError(kDriverAnswerBroken);
    driverSession = GetSessionIdMapper()->MapSessionId(session);
    std::vector<std::vector<uint8_t>> packets;
    if (!prepared) {
        PrepareInAgent(packets);
        prepared = true;
    }
    std::vector<uint8_t> attach;
    msqlite::item::bs4(attach, static_cast<int32_t>(driverSession));
    packets.push_back(packet(SQLNWTPacketAttach, attach));
    exchange(packets);
}

// Only adds the packet to the list; AttachToSession() sends it.
void MsqlibFetch::PrepareInAgent(std::vector<std::vector<uint8_t>> &packets) {
    std::vector<uint8_t> body;
    msqlite::item::bs4(body, 0);
    std::vector<uint8_t> plan = Plan();
    body.insert(body.end(), plan.begin(), plan.end());
    packets.push_back(packet(SQLNWTPacketPrepare, body));
}

// Closes the statement but leaves prepared set, so the next attach need not send the plan again.
void MsqlibFetch::DetachFromSession() {
    if (prepared) exchange({packet(SQLNWTPacketClose)});
    driverSession = 0;
}

void MsqlibFetch::DoExec() {
    // The end mark and the rows of an earlier run are cleared before the exchange, since its
    // answers may already bring new ones.
    ended = false;
    if (extractor) extractor->EmptyRowSet();
    BeforeExec();
    std::vector<uint8_t> rows;
    msqlite::item::bs4(rows, maxRows > 0 ? maxRows : 0);
    // The row limit goes ahead of the exec in the same exchange so that it applies to this run.
    exchange({packet(SQLNWTPacketSetMaxRows, rows), packet(SQLNWTPacketExec)});
}

// Rows already held are used up before the driver is asked or the end is believed. Without a hint,
// 300 rows may come as 256 and then 44 with the end mark; ended is looked at only when the
// extractor has nothing left, so those 44 are still delivered.
int MsqlibFetch::DoFetch() {
    while (!extractor->Fetch()) {
        if (ended) return 0;
        std::vector<uint8_t> rows;
        msqlite::item::bs4(rows, bufferRows > 0 ? bufferRows : kDefaultBatchRows);
        exchange({packet(SQLNWTPacketFetch, rows)});
        // An answer with neither rows nor the end mark leads to another request.
        if (extractor->RowsLeft() == 0 && ended) return 0;
    }
    return 1;
}

// Skipped rows are fetched like others; the result is below count when the rows run out first.
int MsqlibFetch::DoSkipRows(int count) {
    int skipped = 0;
    while (skipped < count && DoFetch()) ++skipped;
    return skipped;
}

void MsqlibFetch::DoBreak() {
    if (extractor) extractor->EmptyRowSet();
    // Makes further DoFetch() calls return 0 without asking the driver, until DoExec() clears it.
    ended = true;
    if (prepared) exchange({packet(SQLNWTPacketBreak)});
}

void MsqlibFetch::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "MsqlibFetch(" << table.c_str() << ", " << company << ", driver session " << static_cast<int>(driverSession)
        << ")" << endl;
}

}  // namespace msqlib
