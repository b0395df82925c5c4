// The native fetch: its table form, the pushes through the builder and each execution's text.
#include "native_fetch.h"

#include "driver.h"

#include <map>
#include <optional>
#include "native_factory.h"
#include "native_printer.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/SQLSessionIdMapper.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatTable.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSColumnRefScope.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/Schema/SQLSchema.h"
#include "sql_layout.h"
#include "plan_query.h"

namespace msqlib {

namespace {

msqlite::OutType outType(const SQLColumnDescriptor &d) {
    msqlite::OutType t;
    t.type = d.type;
    t.length = d.length;
    t.depth = d.depth;
    t.multibyte = d.mb;
    t.variance = d.variance;
    t.nullable = d.nullable;
    return t;
}

msqlite::BoundValue bound(const SQLValueStore *v) {
    msqlite::BoundValue b;
    if (!v || v->IsNull()) return b;
    switch (v->type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            b.kind = msqlite::BoundValue::INTEGER;
            b.integer = v->value.i;
            break;
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            b.kind = msqlite::BoundValue::INTEGER;
            b.integer = v->value.l;
            break;
        case JSQL_REAL:
            b.kind = msqlite::BoundValue::REAL;
            b.real = v->value.r;
            break;
        case JSQL_STRING:
            b.kind = msqlite::BoundValue::TEXT;
            b.bytes.assign(reinterpret_cast<const char *>(v->Bytes()), v->Length());
            break;
        default:
            b.kind = msqlite::BoundValue::BLOB;
            b.bytes.assign(reinterpret_cast<const char *>(v->Bytes()), v->Length());
    }
    return b;
}

// What every FROM name of a native fetch stands for: a subquery's fetch prints its table
// inside the statement of another.
std::map<std::string, SQLRSNatFetch::Source> &sourceNames() {
    static auto *names = new std::map<std::string, SQLRSNatFetch::Source>;
    return *names;
}

std::map<std::string, std::shared_ptr<std::vector<_dbs_column>>> &layoutRecords() {
    static auto *records = new std::map<std::string, std::shared_ptr<std::vector<_dbs_column>>>;
    return *records;
}

}  // namespace

SQLRSNatFetch *SQLRSNatFetch::Create(msqlite::Driver &driver, const char *table, int company,
                                     const SQLIndexHints *hints) {
    auto *fetch = new SQLRSNatFetch(driver, table, company, hints);
    if (fetch->spec) return fetch;
    delete fetch;
    return nullptr;
}

SQLRSNatFetch::SQLRSNatFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints)
    : MsqlibFetch(driver, table, company, hints) {
    const msqlite::TableDef *def = driver.table_dictionary(table, static_cast<uint16_t>(company));
    if (!def) return;
    const std::vector<msqlite::SchemaColumn> schemaColumns = msqlite::schema_columns(*def);
    if (static_cast<int>(schemaColumns.size()) != numCols) return;
    const std::vector<msqlite::SqlColumn> stored = msqlite::sql_columns(*def);
    // One record per SQLite column; an array's elements lie consecutively, chained.
    auto own = std::make_shared<std::vector<_dbs_column>>();
    std::vector<std::pair<size_t, size_t>> chains;  // per column: first record and count
    for (const msqlite::SchemaColumn &c : schemaColumns) {
        if (c.type.type == JSQL_ML_STRING) return;  // no indicator columns to give: engine side
        const size_t first = own->size();
        if (c.position >= 0)
            for (const msqlite::SqlColumn &s : stored) {
                if (s.column != c.position || s.language != 0) continue;
                _dbs_column record{};
                if (s.name.size() >= sizeof record.name) return;
                s.name.copy(record.name, s.name.size());
                own->push_back(record);
            }
        const size_t count = own->size() - first;
        if (c.position >= 0 && count != static_cast<size_t>(c.type.depth)) return;
        for (size_t i = first; i + 1 < own->size(); ++i) (*own)[i].flags |= kDbsColumnContinues;
        chains.emplace_back(first, count);
    }
    const uint16_t physical = driver.physical_company(table, static_cast<uint16_t>(company));
    Source source{msqlite::data_table(def->name, physical), this->table, company, physical};
    sourceNames()[source.name] = source;
    // Column references of this table travel into other fetches' statements (a subquery's
    // table form): its records stay as long as the library, one set per layout.
    std::string layout = source.name;
    for (const _dbs_column &r : *own) layout += std::string(",") + r.name + (r.flags ? "+" : "");
    own = layoutRecords().emplace(layout, own).first->second;
    auto made = std::make_shared<SQLRSNatCursorSpec>();
    auto *name = new SQLRSNatTableName(source.name.c_str(), schema, nullptr);
    made->tables->Append(RefPtr<SQLRSNatTable>(name));
    for (int i = 0; i < numCols; ++i) {
        const SQLColumnDescriptor &d = descriptors[i];
        const auto [first, count] = chains[size_t(i)];
        RefPtr<SQLRSNatValueExpr> e;
        if (count == 0)  // the row time stamp msqlite stores none of
            e = RefPtr<SQLRSNatValueExpr>(new SQLRSNatIntConst(0));
        else if (d.depth > 1)
            e = RefPtr<SQLRSNatValueExpr>(new SQLRSNatArrayColRef(
                &name->alias, &(*own)[first],
                SQLRSNatText(("c" + std::to_string(schemaColumns[size_t(i)].position)).c_str()), d));
        else
            e = RefPtr<SQLRSNatValueExpr>(new SQLRSNatColRef(&name->alias, SQLRSNatText((*own)[first].name), d));
        made->columns.Insert(d);
        made->select.Append(RefPtr<SQLRSNatValueExprAlias>(new SQLRSNatValueExprAlias(RefPtr<char>(), e)));
    }
    spec = made;
}

SQLRSNatFetch::~SQLRSNatFetch() = default;

bool SQLRSNatFetch::Pushing() const { return !driver.settings().push_none && spec.use_count() == 1; }

void SQLRSNatFetch::TakeColumns() {
    pristine = false;
    descriptors.Shrink(0);
    for (int i = 0; i < spec->columns.NrElements(); ++i) descriptors.Insert(spec->columns[i]);
    numCols = spec->columns.NrElements();
}

SQLRowSource *SQLRSNatFetch::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) {
    if (!Pushing()) return MsqlibFetch::PushFilter(condition, rest);
    SQLRSSCSearchCond *pushed = nullptr, *remaining = nullptr;
    SQLDatabaseInstance *instance = const_cast<SQLDatabaseInstance *>(GetDBInstance());
    spec->PushFilter(condition, &pushed, &remaining, nullptr, instance);
    if (pushed) pristine = false;
    delete pushed;
    *rest = remaining;
    return this;
}

Bool SQLRSNatFetch::PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) {
    if (!Pushing()) return false;
    // SQLite's ORDER BY is the engine's only for keys that are never NULL and compare as
    // numbers or dates (no blank padding, no UXS order).
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const SQLSortSpec &key = specs->GetCurrent();
        const int column = key.GetColumn();
        if (column < 0 || column >= numCols || key.GetLanguage() >= 0) return false;
        const SQLColumnDescriptor &d = descriptors[column];
        if (d.nullable != TV_FALSE || d.depth != 1) return false;
        if (d.type != JSQL_INTEGER && d.type != JSQL_REAL && d.type != JSQL_DATE && d.type != JSQL_TIMESTAMP)
            return false;
    }
    if (!spec->PushSort(specs, nullptr)) return false;
    pristine = false;
    delete specs;
    *nullsAfterData = TV_UNKNOWN;
    return true;
}

SQLRowSource *SQLRSNatFetch::PushGroup(List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, Bool *pushed) {
    *pushed = false;
    if (!Pushing() || !spec->PushGroup(columns, specs, nullptr)) return this;
    TakeColumns();
    delete columns;
    delete specs;
    *pushed = true;
    return this;
}

SQLRowSource *SQLRSNatFetch::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    if (!Pushing()) return MsqlibFetch::PushProject(list, distinct);
    SQLDatabaseInstance *instance = const_cast<SQLDatabaseInstance *>(GetDBInstance());
    if (spec->PushProject(list, distinct, nullptr, instance)) {
        TakeColumns();
        return this;
    }
    return MsqlibFetch::PushProject(list, distinct);
}

SQLRowSource *SQLRSNatFetch::CombineJoin(SQLDatabaseInstance **out, int *tables, List<const SQLRSSCSearchCond *> *,
                                         Bool *combinable) {
    *tables = 1;
    *combinable = Pushing();
    *out = GetDBInstance()->Copy();
    return this;
}

bool SQLRSNatFetch::Translates(const SQLRSSCSearchCond *condition, SQLRSNatSelectList &select) {
    if (!condition) return true;
    try {
        SQLRSNatMapLevel level(nullptr, select);
        condition->createNatSearchCond(level.Map(), nullptr);
        return true;
    } catch (const SQLExUnsupported &) {
        return false;
    }
}

SQLRowSource *SQLRSNatFetch::CreateJoin(SQLJoinType type, SQLRSFetch **other, SQLRSSCSearchCond *condition,
                                        Bool *created) {
    *created = false;
    auto *right = dynamic_cast<SQLRSNatFetch *>(*other);
    if (!Pushing() || !right || !right->Pushing() || &right->driver != &driver) return this;
    SQLRSNatSelectList both;
    for (Bool more = spec->select.First(); more; more = spec->select.Next()) both.Append(spec->select.GetCurrent());
    for (Bool more = right->spec->select.First(); more; more = right->spec->select.Next())
        both.Append(right->spec->select.GetCurrent());
    if (!Translates(condition, both)) return this;
    // A full outer join the database lacks is refused before anything changes.
    if (type == SQL_FULL_OUTER_JOIN && !SQLDatabase::Instance().SupportsFullOuterJoin()) return this;
    const int leftCount = spec->select.NrElements();
    if (!spec->CreateJoin(type, right->spec.get(), condition, nullptr)) {
        // Refused before anything changed (too many columns to name): the join stays above.
        if (spec->select.NrElements() == leftCount) return this;
        throw SQLExUnsupported("join not formed after its condition translated");
    }
    TakeColumns();
    delete right;
    *other = nullptr;
    delete condition;
    *created = true;
    return this;
}

SQLRSFetch *SQLRSNatFetch::CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition) {
    // CombineJoin offered the join, so it is taken whole; a condition without a native
    // form leaves the statement with an error instead of other rows.
    if (!Translates(condition, spec->select)) throw SQLExUnsupported("outer join condition not run by msqlib");
    spec->CreateConstLeftOuterJoin(condition, nullptr);
    delete condition;
    TakeColumns();
    return this;
}

SQLRowSource *SQLRSNatFetch::CreateUnion(SQLRowSource *other, Bool all) {
    auto *left = dynamic_cast<SQLRSFetch *>(other);
    return left ? left->CreateUnion(static_cast<SQLRSFetch *>(this), all) : nullptr;
}

SQLRowSource *SQLRSNatFetch::CreateUnion(SQLRSFetch *other, Bool all) {
    auto *right = dynamic_cast<SQLRSNatFetch *>(other);
    if (!Pushing() || !right || !right->Pushing() || &right->driver != &driver) return nullptr;
    if (!spec->CreateUnion(all, right->spec.get())) return nullptr;
    TakeColumns();
    delete right;
    return this;
}

SQLRSNatCursorSpec *SQLRSNatFetch::createNatSubquery(SQLColumnRef2NatValueExprMap *) {
    // Only the untouched table form is this fetch's whole work as a copy.
    if (driver.settings().push_none || !pristine || !spec) return nullptr;
    return new SQLRSNatCursorSpec(*spec);
}

std::vector<SQLRSNatParameterRef *> SQLRSNatFetch::Markers() {
    NativePrinter printer;
    SQLRSNatPrintCtxt ctxt;
    spec->print(printer, ctxt);
    std::vector<SQLRSNatParameterRef *> markers;
    for (int i = 0; i < ctxt.parameterRefs.NrElements(); ++i) markers.push_back(ctxt.parameterRefs[i]);
    return markers;
}

Bool SQLRSNatFetch::IsVariable(int level) {
    const std::vector<SQLRSNatParameterRef *> markers = Markers();
    for (size_t i = 0; i < markers.size(); ++i)
        if (auto *outer = dynamic_cast<NativeOuterColumn *>(markers[i]); outer && level + outer->scopeLevel < 1)
            return true;
    return false;
}

Bool SQLRSNatFetch::IsConstant(int level) {
    const std::vector<SQLRSNatParameterRef *> markers = Markers();
    for (size_t i = 0; i < markers.size(); ++i) {
        if (markers[i]->parameter) return false;
        if (auto *outer = dynamic_cast<NativeOuterColumn *>(markers[i]); outer && level + outer->scopeLevel <= 0)
            return false;
    }
    return true;
}

void SQLRSNatFetch::GetParameters(pconstSQLParameterList *list) {
    const std::vector<SQLRSNatParameterRef *> markers = Markers();
    for (size_t i = 0; i < markers.size(); ++i) {
        const SQLParameter *p = markers[i]->parameter;
        if (!p) continue;
        bool listed = false;
        for (Bool more = list->First(); more && !listed; more = list->Next())
            listed = list->GetCurrent()->GetId() == p->GetId();
        if (!listed) list->Append(p);
    }
}

void SQLRSNatFetch::DoPrepare(SQLRSPrepareContext *context) {
    MsqlibFetch::DoPrepare(context);
    // Outer columns read the enclosing rows; relative levels count from the fetch.
    outerStores.clear();
    const std::vector<SQLRSNatParameterRef *> markers = Markers();
    SQLRSColumnRefScope *scope = context->Scope();
    scope->PushMap(0, new const SQLValueStore *[1]);
    scope->PushRowSource(this);
    try {
        for (size_t i = 0; i < markers.size(); ++i) {
            auto *outer = dynamic_cast<NativeOuterColumn *>(markers[i]);
            outerStores.push_back(outer ? scope->GetValueStoreAddr(outer->scopeLevel, outer->column) : nullptr);
        }
    } catch (...) {
        scope->PopRowSource();
        scope->PopMap();
        throw;
    }
    scope->PopRowSource();
    scope->PopMap();
}

void SQLRSNatFetch::PrepareInAgent(std::vector<std::vector<uint8_t>> &) {
    driver.sql_agent().prepare_native(static_cast<int32_t>(StatementId()));
}

std::string SQLRSNatFetch::Text(SQLRSNatPrintCtxt &ctxt) {
    NativePrinter printer([this](const std::string &piece) -> std::optional<std::string> {
        auto it = sourceNames().find(piece);
        if (it == sourceNames().end()) return std::nullopt;
        const Source &s = it->second;
        const msqlite::TableDef *def = driver.table_dictionary(s.table, static_cast<uint16_t>(s.company));
        if (!def) return std::nullopt;
        return driver.sql_agent().table_source(DriverSession(), *def, s.physical);
    });
    spec->print(printer, ctxt);
    return printer.text;
}

void SQLRSNatFetch::BeforeExec() {
    SQLRSNatPrintCtxt ctxt;
    std::string text = Text(ctxt);
    std::vector<msqlite::BoundValue> values;
    for (int i = 0; i < ctxt.parameterRefs.NrElements(); ++i) {
        SQLRSNatParameterRef *marker = ctxt.parameterRefs[i];
        const SQLValueStore *value = &marker->value;
        if (marker->parameter)
            value = marker->parameter->HasValue() ? marker->parameter->GetValueStore() : nullptr;
        else if (size_t(i) < outerStores.size() && outerStores[size_t(i)])
            value = outerStores[size_t(i)];
        values.push_back(bound(value));
    }
    msqlite::Relation relation;
    relation.sql = std::move(text);
    for (int i = 0; i < numCols; ++i) {
        relation.columns.push_back(outType(descriptors[i]));
        relation.languages.push_back(false);
    }
    driver.sql_agent().set_native(static_cast<int32_t>(StatementId()), std::move(relation), std::move(values));
}

SQLRowSource *SQLRSNatFetch::DoClone(const List<SQLParameter *> *) const {
    auto *clone = new SQLRSNatFetch(*this);
    // An untouched clone is optimised on its own (a cloner's copies): it gets its own table
    // form; a clone of pushed work shares the statement and takes no further pushes.
    if (pristine) clone->spec = std::make_shared<SQLRSNatCursorSpec>(*spec);
    return clone;
}

}  // namespace msqlib
