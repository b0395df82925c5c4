// The query-processor fetch: its table's query, the pushes through the bridge and each
// execution's SELECT.
#include "qp_fetch.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "msqlib_fetch.h"
#include "plan_query.h"
#include "qp_render.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/RSQDBFetch/SQLColumnRef2QDBColumnIdMap.h"
#include "sql/RowSource/RSQDBFetch/SQLRSFetchParameters.h"
#include "qp/qp_hints.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SQLRSColumnRefScope.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"
#include "sql_agent.h"
#include "sql_layout.h"

namespace msqlib {

namespace {

// Maps the engine's column type to the record type of the layout. Several engine types share one
// record type: both interval types become DBS_INTEGER, and whatever is not listed becomes
// DBS_BLOB. The mapping cannot be reversed, which is why a ColumnRecord keeps the engine type in
// sqlType as well.
int16_t dbsType(int sqlType) {
    switch (sqlType) {
        case JSQL_INTEGER:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
            return DBS_INTEGER;
        case JSQL_REAL:
            return DBS_REAL;
        case JSQL_STRING:
            return DBS_STRING;
        case JSQL_DATE:
            return DBS_DATE;
        case JSQL_TIMESTAMP:
            return DBS_TIMESTAMP;
        case JSQL_RAW:
            return DBS_RAW;
        default:
            return DBS_BLOB;
    }
}

// A table's layout: its records (an array's elements consecutive, the first carrying the
// array size) and per program column its first record. Structures of one fetch reach into
// the statements of others (sub-queries), so layouts live as long as the library.
struct Layout {
    // Each query made from this layout points straight at source and at the entries of records, so
    // neither may change once the layout is in the map.
    qp::TableSource source;
    std::deque<qp::ColumnRecord> records;
    // Indexed by program column, with values that index records. For columns of depth 1, 3 and 1
    // it holds 0, 1 and 4, and records has five entries.
    std::vector<size_t> firsts;
};

// Allocated once and never deleted, so no destructor at process exit can pull the records from
// under a query that still exists. Entries of a std::map keep their address when others are added,
// which lets fetches hold plain pointers to them.
std::map<std::string, Layout> &layouts() {
    static auto *all = new std::map<std::string, Layout>;
    return *all;
}

// The layout of table in company; null when a column has no rendering (multi-language).
const Layout *layoutOf(msqlite::Driver &driver, const std::string &table, int company,
                       const DynamicArray<SQLColumnDescriptor> &descriptors, int numCols) {
    const msqlite::TableDef *def = driver.table_dictionary(table, static_cast<uint16_t>(company));
    if (!def || msqlite::data_languages(*def) > 1) return nullptr;
    const std::vector<msqlite::SchemaColumn> columns = msqlite::schema_columns(*def);
    if (static_cast<int>(columns.size()) != numCols) return nullptr;
    const uint16_t physical = driver.physical_company(table, static_cast<uint16_t>(company));
    // The key holds the program's table and company beside the physical table name. Two companies
    // that share one physical table get separate layouts, because source carries the company that
    // BeforeExec uses to look up the dictionary.
    const std::string key = msqlite::data_table(def->name, physical) + "/" + table + "/" + std::to_string(company);
    if (auto found = layouts().find(key); found != layouts().end()) return &found->second;
    Layout layout{{table, company, physical}, {}, {}};
    const std::vector<msqlite::SqlColumn> stored = msqlite::sql_columns(*def);
    for (int i = 0; i < numCols; ++i) {
        const msqlite::SchemaColumn &c = columns[size_t(i)];
        const SQLColumnDescriptor &d = descriptors[i];
        if (d.type == JSQL_ML_STRING) return nullptr;
        // Taken before this column's records are appended, so it is the index of the first of
        // them.
        layout.firsts.push_back(layout.records.size());
        qp::ColumnRecord record{};
        record.dbs = _dbs_column{.dbs_type = dbsType(d.type), .length = static_cast<int32_t>(d.length)};
        record.sqlType = d.type;
        if (c.position < 0) {  // the row time stamp: the constant 0
            layout.records.push_back(record);
            continue;
        }
        const size_t first = layout.records.size();
        for (const msqlite::SqlColumn &s : stored) {
            // Only language 0 counts here. The matches are appended in the order sql_columns gives
            // them, and that order becomes the element order of an array.
            if (s.column != c.position || s.language != 0) continue;
            // A name as long as the buffer is refused too, since one zero byte must remain to end
            // it.
            if (s.name.size() >= sizeof record.dbs.name) return nullptr;
            // The same record serves all elements of an array. Without clearing, a name shorter
            // than the one before it would keep the tail of the longer one.
            std::memset(record.dbs.name, 0, sizeof record.dbs.name);
            s.name.copy(record.dbs.name, s.name.size());
            layout.records.push_back(record);
        }
        const size_t count = layout.records.size() - first;
        // Each element needs its own stored column. A depth of 3 with two stored columns gives no
        // layout, and so no fetch of this kind for the table.
        if (count != static_cast<size_t>(d.depth) || count == 0) return nullptr;
        layout.records[first].dbs.array_size = static_cast<int32_t>(count);
    }
    // The layout is entered only when complete, so a refusal above leaves no partial entry for a
    // later lookup to find.
    return &layouts().emplace(key, std::move(layout)).first->second;
}

// Turns a rendered bind into the value handed to the driver. Integers lie in the operand itself,
// while a double is reached through a pointer to its record. An operand of another kind leaves b
// as constructed, which stands for NULL.
msqlite::BoundValue boundOf(const _qps_bind *bind) {
    msqlite::BoundValue b;
    const _qp_operand *v = bind->value;
    switch (v->kind) {
        case QP_LONG:
            b.kind = msqlite::BoundValue::INTEGER;
            b.integer = v->value.lng;
            break;
        case QP_DOUBLE:
            b.kind = msqlite::BoundValue::REAL;
            b.real = static_cast<const _qp_double_rec *>(v->value.ptr)->value;
            break;
        case QP_STRING:
            b.kind = msqlite::BoundValue::TEXT;
            b.bytes = v->value.str;
            break;
        default:
            break;  // NULL
    }
    return b;
}

// A fetch whose work is a query-processor query over one table, or over several after joins. Three
// things must stay in step through every push: the query's output columns, ids, and the inherited
// descriptors with numCols. Conditions and projections name columns by their position in these.
class QPFetch : public MsqlibFetch {
public:
    // Leaves the fetch without a query. Start must succeed before other methods are used, since
    // several of them read work without a check.
    QPFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints)
        : MsqlibFetch(driver, table, company, hints) {}
    // The copy shares the query of its source through work, so neither takes pushes while both
    // hold it. DoClone replaces the shared query when the source is untouched.
    QPFetch(const QPFetch &source) = default;

    // The query of the table; false when it cannot be made.
    bool Start() {
        layout = layoutOf(driver, table, company, descriptors, numCols);
        if (!layout) return false;
        auto made = std::make_shared<Work>();
        made->id = mem_alloc_id("msqlib query", 4096);
        if (!made->id) return false;
        made->query = TableQuery(made->id);
        if (!made->query) return false;
        // Set only after everything has been made. On an earlier return work stays null, and the
        // destructor of made gives back the allocation id.
        work = made;
        // Appends to ids, so a fetch copied from another has to clear them before calling Start.
        for (int i = 0; i < numCols; ++i) ids.push_back(IdOf(work->query->tables, i));
        return true;
    }

    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override {
        if (!Pushing()) return MsqlibFetch::PushFilter(condition, rest);
        // The parts of an AND can be tested independently, so each is pushed or kept by itself. Of
        // three parts whose second has no translation, the first and third enter the query and the
        // second returns through rest.
        pSQLRSSCSearchCondList conjuncts;
        condition->CollapseAnd(&conjuncts);
        auto *remaining = new pSQLRSSCSearchCondList;
        for (Bool more = conjuncts.First(); more; more = conjuncts.Next()) {
            SQLRSSCSearchCond *conjunct = conjuncts.GetCurrent();
            _qp_expr_node *nodes = OwnCondition(conjunct) ? Translate(conjunct, ids) : nullptr;
            if (nodes && QPSPrependConditions(work->query, nodes, work->id)) {
                pristine = false;
                // A part the query has taken is deleted here; one that was refused passes on to
                // the caller inside rest.
                delete conjunct;
            } else {
                remaining->Append(conjunct);
            }
        }
        *rest = SQLRSSCAnd::Of(remaining);
        return this;
    }

    // A projection on columns of the fetch: the query outputs just those; anything else (and
    // DISTINCT) stays above.
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override {
        // One entry that is not a column of this fetch empties the whole list, because the query
        // outputs either the full projection or none of it. Columns may repeat and change order: a
        // list of columns 2, 0, 2 is picked as it stands.
        std::vector<int> picked;
        for (Bool more = list->First(); more; more = list->Next()) {
            const SQLRSSCValueExpr *e = list->GetCurrent().Get();
            const auto *ref = e->IsColumnRef() ? static_cast<const SQLRSSCColumnRef *>(e) : nullptr;
            if (!ref || ref->GetLevel() != 0 || ref->GetColumnId() < 0 || ref->GetColumnId() >= numCols) {
                picked.clear();
                break;
            }
            picked.push_back(ref->GetColumnId());
        }
        // Pushing is tested first, so that Project never rewrites a query another fetch also
        // holds. An empty list takes the base class's way as well.
        if (!Pushing() || picked.empty() || !Project(picked)) return MsqlibFetch::PushProject(list, distinct);
        *distinct = false;
        return this;
    }

    // The answer is given without looking at the join conditions, which are ignored. A join
    // offered here can therefore still be refused by CreateJoin once its condition is known.
    SQLRowSource *CombineJoin(SQLDatabaseInstance **out, int *tables, List<const SQLRSSCSearchCond *> *,
                              Bool *combinable) override {
        *tables = 1;
        *combinable = Pushing();
        *out = GetDBInstance()->Copy();
        return this;
    }

    using MsqlibFetch::CreateJoin;
    // An inner join becomes one query, its condition (in either operand order) among the
    // query's conditions; an outer join or a condition without a rendering is refused
    // before either side changes.
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **other, SQLRSSCSearchCond *condition,
                             Bool *created) override {
        *created = false;
        auto *right = dynamic_cast<QPFetch *>(*other);
        // The right side must be able to take pushes too: its query is emptied into this one,
        // which would ruin a clone sharing it.
        if (type != SQL_INNER_JOIN || !Pushing() || !right || !right->Pushing() || &right->driver != &driver)
            return this;
        if (condition && !OwnCondition(condition)) return this;
        // The condition numbers its columns over both sides, left first. With three columns on the
        // left and two on the right, column 4 is the right side's second.
        std::vector<SQLQDBColumnId> both = ids;
        both.insert(both.end(), right->ids.begin(), right->ids.end());
        SQLRSFetchParameters &params = work->params;
        // The right side's records are this query's from now on; a refusal hands them back.
        const SQLRSFetchParameters::Mark mark = params.Save();
        _qp_expr_node *nodes = condition ? Translate(condition, both) : nullptr;
        // Translate has already undone its own records when it returns null, so nothing has to be
        // restored here.
        if (condition && !nodes) return this;
        if (!QPSMergeQueries(work->query, right->work->query, work->id)) {
            freeQPexprnode(nodes);
            params.Restore(mark);
            return this;
        }
        // After the merge there is no way back to two separate queries, and going on would drop
        // the condition and give too many rows. Hence an exception and not a refusal.
        if (nodes && !QPSPrependConditions(work->query, nodes, work->id))
            throw SQLExUnsupported("join condition lost after its query merged");
        // The right query's records are this query's now, and so is its allocation id.
        freeQPsubquery(right->work->query);
        // Nulled because deleting right destroys its Work, which would otherwise free the query a
        // second time.
        right->work->query = nullptr;
        work->joined.push_back(right->work->id);
        // Zero makes the right side's destructor pass over this id. The memory under it now
        // belongs to the merged query and is released through joined.
        right->work->id = 0;
        SQLRSFetchParameters &moved = right->work->params;
        // Filters pushed into the right side earlier have their own value records. They must join
        // this list before right is deleted, or Bind would no longer fill those binds at each
        // execution.
        params.params.Splice(moved.params);
        params.outers.Splice(moved.outers);
        params.substrs.Splice(moved.substrs);
        params.tables.Splice(moved.tables);
        ids = std::move(both);
        // Appended in the order used for both, so a column number means the same in ids and
        // descriptors.
        for (int i = 0; i < right->numCols; ++i) descriptors.Insert(right->descriptors[i]);
        numCols += right->numCols;
        pristine = false;
        delete right;
        *other = nullptr;
        // The condition and the right fetch are consumed only on success; after each refusal above
        // the caller still owns them.
        delete condition;
        *created = true;
        return this;
    }

    SQLRSFetch *CreateConstLeftOuterJoin(SQLRSSCSearchCond *) override {
        // CombineJoin offered the join, which cannot be taken back: the statement fails
        // rather than give other rows.
        throw SQLExUnsupported("constant left outer join not run by msqlib");
    }

    // A sub-query over this fetch starts from the untouched table: its query and its scope level.
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *, MalId id) override {
        // The sub-query is built from the layout alone, so filters, projections or joins already
        // pushed into this fetch would be missing from it.
        if (!pristine || !work) return nullptr;
        // Allocated under the caller's id, so its memory belongs to the enclosing statement and
        // not to this fetch's Work.
        _qps_query *query = TableQuery(id);
        if (!query) return nullptr;
        auto *level = new SQLQDBColumnId[size_t(numCols)];
        // The ids are made anew because those of this fetch point at the table entry of its own
        // query, not at the one just built.
        for (int i = 0; i < numCols; ++i) level[i] = IdOf(query->tables, i);
        // The map keeps the array when it accepts the level; it is deleted here only on refusal.
        // After success the level stays on the map for the caller's further translation.
        if (!map->PushMap(numCols, level)) {
            delete[] level;
            freeQPsubquery(query);
            return nullptr;
        }
        return query;
    }

    Bool IsVariable(int level) override { return work->params.IsVariable(level); }
    Bool IsConstant(int level) override {
        SQLRSFetchParameters &params = work->params;
        if (params.params.NrElements() > 0) return false;
        // An outer column counts only if its level plus the one asked for is zero or less. A
        // record of level -1 makes the fetch non-constant at level 1 (sum 0) but not at level 2
        // (sum 1).
        for (Bool more = params.outers.First(); more; more = params.outers.Next())
            if (level + params.outers.GetCurrent()->level <= 0) return false;
        return true;
    }
    void GetParameters(pconstSQLParameterList *list) override {
        SQLRSFetchParameters &params = work->params;
        for (Bool more = params.params.First(); more; more = params.params.Next()) {
            const SQLParameter *p = params.params.GetCurrent()->parameter;
            // A parameter used twice has two records but is listed once, compared by its id. The
            // list may already hold entries from elsewhere, so the search covers all of it.
            bool listed = false;
            for (Bool seen = list->First(); seen && !listed; seen = list->Next())
                listed = list->GetCurrent()->GetId() == p->GetId();
            if (!listed) list->Append(p);
        }
    }

protected:
    void PrepareInAgent(std::vector<std::vector<uint8_t>> &) override {
        // Only the statement id is announced. The SELECT and its values follow in BeforeExec, as
        // both can differ from one execution to the next.
        driver.sql_agent().prepare_native(static_cast<int32_t>(StatementId()));
    }

    void DoPrepare(SQLRSPrepareContext *context) override {
        MsqlibFetch::DoPrepare(context);
        // Outer columns read the enclosing rows.
        std::vector<std::pair<int, int>> columns;
        SQLRSFetchParameters &params = work->params;
        // The columns are gathered in the order of params.outers, and BeforeExec matches the
        // stores to the records by that same position.
        for (Bool more = params.outers.First(); more; more = params.outers.Next())
            columns.emplace_back(params.outers.GetCurrent()->level, params.outers.GetCurrent()->column);
        outerStores = OuterStores(context, columns);
    }

    // The recorded binds take this execution's values, then the query is rendered with them.
    void BeforeExec() override {
        SQLRSFetchParameters &params = work->params;
        size_t i = 0;
        // Done at every execution, even though the stores were found in DoPrepare: clones of
        // pushed work share these records, and another clone may have set its own stores in them
        // since.
        for (Bool more = params.outers.First(); more; more = params.outers.Next(), ++i)
            params.outers.GetCurrent()->store = i < outerStores.size() ? outerStores[i] : nullptr;
        // Has to follow the loop above, so that the outer columns' binds are filled from this
        // fetch's stores.
        params.Bind();
        const qp::Statement statement = qp::Render(work->query, [this](const qp::TableSource &s) {
            const msqlite::TableDef *def = driver.table_dictionary(s.table, static_cast<uint16_t>(s.company));
            if (!def) throw SQLExUnsupported("table dictionary gone");
            // Asked anew for each execution, since the rows a table name stands for depend on the
            // session's state at that time.
            return driver.sql_agent().table_source(DriverSession(), *def, s.physical);
        });
        std::vector<msqlite::BoundValue> values;
        // The text and the list of binds come from the same rendering, and the values keep the
        // order of that list.
        for (const _qps_bind *bind : statement.binds) values.push_back(boundOf(bind));
        driver.sql_agent().set_native(static_cast<int32_t>(StatementId()), NativeRelation(statement.sql),
                                      std::move(values));
    }

    SQLRowSource *DoClone(const List<SQLParameter *> *) const override {
        // An untouched clone gets its own query; a clone of pushed work shares it and takes
        // no further pushes.
        auto *clone = new QPFetch(*this);
        if (pristine) {
            // The copy still shares the original's query here. It is let go, and the ids pointing
            // into it are cleared, before Start builds and appends new ones.
            clone->work.reset();
            clone->ids.clear();
            if (!clone->Start()) {
                delete clone;
                throw SQLExUnsupported("msqlib query not made for a copy");
            }
        }
        return clone;
    }

private:
    // The query structures of one statement, under their own allocation id and those of the
    // fetches joined into it.
    struct Work {
        // Zero means there is nothing to free: either none was obtained, or CreateJoin has passed
        // it to another Work.
        MalId id = 0;
        std::vector<MalId> joined;
        _qps_query *query = nullptr;
        SQLRSFetchParameters params;
        // The hints hang from the query and must go before it, and the query before the ids its
        // memory was taken under. The tests also cover a Work whose Start failed and one emptied
        // by a join.
        ~Work() {
            if (query) {
                if (query->hints) hints_destroy(query->hints);
                freeQPsubquery(query);
            }
            if (id) mem_free_id(id);
            for (MalId other : joined) mem_free_id(other);
        }
    };

    // With a second owner, a push would change the statement under a fetch whose ids, descriptors
    // and numCols are its own copies and would no longer fit. The count bars the original as well
    // as the clone.
    bool Pushing() const { return work && !driver.settings().push_none && work.use_count() == 1; }

    // The whole condition reads only tables of this driver (no fetch of another), and its
    // sub-queries hold no row source whose translation stops the process.
    bool OwnCondition(SQLRSSCSearchCond *condition) {
        // Both visits must come before Translate, which can turn an exception into a refusal but
        // cannot recover from a stopped process.
        SQLOperatesOnThisDBInstanceVisitor visitor(const_cast<SQLDatabaseInstance *>(GetDBInstance()));
        condition->AcceptVisit(visitor);
        if (!visitor.GetResult()) return false;
        struct Untranslatable : SQLVisitor {
            void VisitSQLRSSort(SQLRSSort *) override { found = true; }
            void VisitSQLRSPrepare(SQLRSPrepare *) override { found = true; }
            void VisitSQLRSClearUnref(SQLRSClearUnref *) override { found = true; }
            bool found = false;
        } untranslatable;
        condition->AcceptVisit(untranslatable);
        return !untranslatable.found;
    }

    // The condition over the columns of level as rendered nodes, or null (refused) with every
    // record it made undone: a refusal half-way frees binds that records already point at.
    _qp_expr_node *Translate(const SQLRSSCSearchCond *condition, const std::vector<SQLQDBColumnId> &level) {
        SQLRSFetchParameters &params = work->params;
        // Marks the value records as they are now, so that a refusal drops just those added by
        // this condition.
        const SQLRSFetchParameters::Mark mark = params.Save();
        SQLColumnRef2QDBColumnIdMap map;
        auto *copy = new SQLQDBColumnId[level.size() ? level.size() : 1];
        std::copy(level.begin(), level.end(), copy);
        if (!map.PushMap(static_cast<int>(level.size()), copy)) delete[] copy;
        _qp_expr_node *nodes = nullptr;
        try {
            nodes = condition->createQPexprnode(&map, &params, work->id);
            // Rendering at this point makes a condition without an SQL form fail while the query
            // is still unchanged. Otherwise the failure would come only in BeforeExec, too late
            // for the engine to evaluate the condition itself.
            if (nodes) qp::RenderConditions(nodes);
        } catch (const SQLExUnsupported &) {
            freeQPexprnode(nodes);
            nodes = nullptr;
        } catch (...) {
            freeQPexprnode(nodes);
            // Other exceptions are no refusal and go on to the caller, but with the same cleanup,
            // so no record is left naming a bind of the freed nodes.
            params.Restore(mark);
            throw;
        }
        if (!nodes) params.Restore(mark);
        return nodes;
    }

    // The query's output becomes the columns picked, in order; false (nothing changed) when
    // memory runs out.
    bool Project(const std::vector<int> &picked) {
        _qps_query *query = work->query;
        // Output records and columns are counted differently because an array has one record per
        // element. For a plain column, an array of 3 and a plain column, firsts is 0, 1, 4;
        // picking columns 2 and 1 then copies records 4, 1, 2, 3.
        std::vector<int> firsts;  // per column: its first output record
        for (int c = 0, at = 0; c < numCols; ++c) {
            firsts.push_back(at);
            at += query->columns[at]->parts > 1 ? query->columns[at]->parts : 1;
        }
        std::vector<_qps_column *> made;
        for (int c : picked) {
            const _qps_column *first = query->columns[firsts[size_t(c)]];
            for (int e = 0; e < (first->parts > 1 ? first->parts : 1); ++e) {
                // Copies are made instead of moving the old records, so a column picked twice gets
                // two records that can be freed separately. A failed allocation is noted as null
                // and dealt with after the loop.
                auto *copy = QPSNew<_qps_column>(work->id);
                if (copy) *copy = *query->columns[firsts[size_t(c)] + e];
                made.push_back(copy);
            }
        }
        auto **columns = static_cast<_qps_column **>(QPSAlloc(long(sizeof(void *) * made.size()), work->id));
        bool complete = columns != nullptr;
        for (_qps_column *c : made) complete = complete && c;
        if (!complete) {
            for (_qps_column *c : made) mem_free(c);
            mem_free(columns);
            return false;
        }
        // The query is changed only from here on, after all its new memory has been obtained, so a
        // false return leaves it as it was.
        for (int i = 0; i < query->column_count; ++i) mem_free(query->columns[i]);
        mem_free(query->columns);
        std::copy(made.begin(), made.end(), columns);
        query->columns = columns;
        query->column_count = static_cast<int16_t>(made.size());
        std::vector<SQLQDBColumnId> kept;
        // The descriptors are gathered aside first, since shrinking the list in place would lose
        // those still to be copied.
        DynamicArray<SQLColumnDescriptor> described(10);
        for (int c : picked) {
            // The kept ids still name the same table columns under new positions, so a filter
            // pushed later translates correctly against the narrowed output.
            kept.push_back(ids[size_t(c)]);
            described.Insert(descriptors[c]);
        }
        ids = std::move(kept);
        descriptors.Shrink(0);
        for (int i = 0; i < described.NrElements(); ++i) descriptors.Insert(described[i]);
        numCols = static_cast<int>(picked.size());
        pristine = false;
        return true;
    }

    SQLQDBColumnId IdOf(_qps_table *t, int column) const {
        SQLQDBColumnId id;
        // An array is identified by its first record, which carries the element count.
        const qp::ColumnRecord &first = layout->records[layout->firsts[size_t(column)]];
        id.SetSQLQDBId(t, const_cast<_dbs_column *>(&first.dbs), 0, 0);
        return id;
    }

    // A new query of the table: one output column per record; null when memory runs out.
    _qps_query *TableQuery(MalId id) const {
        auto *query = QPSNew<_qps_query>(id);
        if (!query) return nullptr;
        // Zeroed before anything else is allocated, so that the failure paths hand freeQPsubquery
        // null pointers and a zero count for whatever was not made.
        std::memset(query, 0, sizeof *query);
        const auto count = static_cast<long>(layout->records.size());
        query->tables = QPSNew<_qps_table>(id);
        if (query->tables) {
            std::memset(query->tables, 0, sizeof *query->tables);
            // Ties the table entry to the layout's source, which outlives the query.
            query->tables->library = const_cast<qp::TableSource *>(&layout->source);
        }
        query->columns = static_cast<_qps_column **>(QPSAlloc(static_cast<long>(sizeof(void *)) * count, id));
        if (!query->tables || !query->columns) {
            freeQPsubquery(query);
            return nullptr;
        }
        for (int c = 0; c < numCols; ++c) {
            const size_t first = layout->firsts[size_t(c)];
            const int32_t parts = layout->records[first].dbs.array_size;
            for (int32_t e = 0; e < parts; ++e) {
                auto *column = QPSNew<_qps_column>(id);
                if (!column) {
                    freeQPsubquery(query);
                    return nullptr;
                }
                std::memset(column, 0, sizeof *column);
                column->table = query->tables;
                column->column = const_cast<_dbs_column *>(&layout->records[first + size_t(e)].dbs);
                // Only the first element states the size: an array of 3 gives 3, 0, 0, and a plain
                // column gives 0. Project relies on this to step from one column to the next.
                column->parts = static_cast<int16_t>(e == 0 && parts > 1 ? parts : 0);
                // The count grows with each stored column, so when a later allocation fails it
                // covers just the slots that were filled.
                query->columns[query->column_count++] = column;
            }
        }
        return query;
    }

    // Owned by the map of layouts and shared by the fetches of the same table and company.
    const Layout *layout = nullptr;
    std::shared_ptr<Work> work;
    std::vector<SQLQDBColumnId> ids;  // per column of the fetch
    // True until a filter, projection or join enters the query. While it holds, the query can be
    // rebuilt from the layout, which DoClone and createQPsubquery depend on.
    bool pristine = true;
    std::vector<const SQLValueStore *> outerStores;  // per outer column record: the enclosing row's value
};

}  // namespace

// Returns null when the table has no layout or its query cannot be allocated; otherwise the caller
// owns a fetch that is ready for pushes.
SQLRSFetch *CreateQPFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints) {
    auto *fetch = new QPFetch(driver, table, company, hints);
    if (fetch->Start()) return fetch;
    delete fetch;
    return nullptr;
}

int QPSupportsOperator(int op, _qp_operand *left, _qp_operand *right) { return qp::Supported(op, left, right); }

}  // namespace msqlib
