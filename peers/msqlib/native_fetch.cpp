// The native fetch: its table form, the pushes through the builder and each execution's text.
#include "native_fetch.h"

#include "driver.h"

#include <map>
#include <optional>
#include "native_factory.h"
#include "native_printer.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/SQLSessionIdMapper.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatTable.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"
#include "plan_query.h"
#include "sql_layout.h"
#include "store.h"

namespace msqlib {

namespace {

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

// The description of a language view: the rows of languages 1.. keyed by pk, each with
// the data language's code beside its index.
struct LanguageTable {
    explicit LanguageTable(std::string name) : name(std::move(name)) {
        table = {this->name.c_str(), "pk", kLanguageCode};
    }
    LanguageTable(const LanguageTable &) = delete;
    static constexpr const char *kLanguageCode = "lcode";
    std::string name;
    _dbs_table table;
};

std::map<std::string, LanguageTable> &languageTables() {
    static auto *tables = new std::map<std::string, LanguageTable>;
    return *tables;
}

// The SQL literal of a data language's code, as the language joins compare it.
std::string codeLiteral(int language) {
    std::string literal = "'";
    for (const char *c = SQLRuntime::DataLanguageCode(language); *c; ++c)
        literal += *c == '\'' ? "''" : std::string(1, *c);
    return literal + "'";
}

std::map<std::string, std::shared_ptr<std::vector<_dbs_column>>> &layoutRecords() {
    static auto *records = new std::map<std::string, std::shared_ptr<std::vector<_dbs_column>>>;
    return *records;
}

}  // namespace

SQLRSNatFetch *SQLRSNatFetch::Create(msqlite::Driver &driver, const char *table, int company,
                                     const SQLIndexHints *hints) {
    auto *fetch = new SQLRSNatFetch(driver, table, company, hints);
    if (fetch->cursor) return fetch;
    delete fetch;
    return nullptr;
}

SQLRSNatFetch::SQLRSNatFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints)
    : MsqlibFetch(driver, table, company, hints), cursor(TableForm()) {}

std::shared_ptr<SQLRSNatCursorSpec> SQLRSNatFetch::TableForm() {
    const msqlite::TableDef *def = driver.table_dictionary(table, static_cast<uint16_t>(company));
    if (!def) return nullptr;
    const std::vector<msqlite::SchemaColumn> schemaColumns = msqlite::schema_columns(*def);
    if (static_cast<int>(schemaColumns.size()) != numCols) return nullptr;
    const std::vector<msqlite::SqlColumn> stored = msqlite::sql_columns(*def);
    // One record per SQLite column; an array's elements lie consecutively, chained. A
    // multi-language column is its language-0 column, which the language view names alike
    // for the other languages, followed by its indicator record.
    auto own = std::make_shared<std::vector<_dbs_column>>();
    std::vector<std::pair<size_t, size_t>> chains;  // per column: first record and count
    std::vector<size_t> indicators;                 // per multi-language column: its base record
    for (const msqlite::SchemaColumn &c : schemaColumns) {
        const bool languages = c.type.type == JSQL_ML_STRING;
        const size_t first = own->size();
        if (c.position >= 0)
            for (const msqlite::SqlColumn &s : stored) {
                if (s.column != c.position || s.language != 0) continue;
                _dbs_column record{};
                if (s.name.size() + 2 >= sizeof record.name) return nullptr;
                s.name.copy(record.name, s.name.size());
                own->push_back(record);
            }
        const size_t count = own->size() - first;
        if (languages) {
            // Every data language stored, one text column each.
            size_t stored_languages = 0;
            for (const msqlite::SqlColumn &s : stored) stored_languages += s.column == c.position;
            if (c.position < 0 || count != 1 || int(stored_languages) != c.type.depth ||
                c.type.depth != SQLRuntime::DataLanguageCount())
                return nullptr;
            _dbs_column indicator{};
            const std::string name = msqlite::language_indicator(static_cast<size_t>(c.position));
            name.copy(indicator.name, name.size());
            own->push_back(indicator);
            indicators.push_back(first);
        } else if (c.position >= 0 && count != static_cast<size_t>(c.type.depth)) {
            return nullptr;
        }
        for (size_t i = first; i + 1 < first + count; ++i) (*own)[i].flags |= DBSC_CONTINUES;
        chains.emplace_back(first, count);
    }
    for (size_t base : indicators) (*own)[base].indicator = &(*own)[base + 1];
    const uint16_t physical = driver.physical_company(table, static_cast<uint16_t>(company));
    Source source{msqlite::data_table(def->name, physical), this->table, company, physical, false};
    sourceNames()[source.name] = source;
    const _dbs_table *languageTable = nullptr;
    if (!indicators.empty()) {
        Source view = source;
        view.name = msqlite::language_view(def->name, physical);
        view.languageTable = true;
        sourceNames()[view.name] = view;
        languageTable = &languageTables().try_emplace(view.name, view.name).first->second.table;
    }
    // Column references of this table travel into other fetches' statements (a subquery's
    // table form): its records stay as long as the library, one set per layout.
    std::string layout = source.name;
    for (const _dbs_column &r : *own) layout += std::string(",") + r.name + (r.flags ? "+" : "");
    own = layoutRecords().emplace(layout, own).first->second;
    auto made = std::make_shared<SQLRSNatCursorSpec>();
    auto *name = new SQLRSNatTableName(source.name.c_str(), schema, languageTable);
    made->tables->Append(RefPtr<SQLRSNatTable>(name));
    for (int i = 0; i < numCols; ++i) {
        const SQLColumnDescriptor &d = descriptors[i];
        const auto [first, count] = chains[size_t(i)];
        RefPtr<SQLRSNatValueExpr> e;
        if (count == 0)  // the row time stamp msqlite stores none of
            e = RefPtr<SQLRSNatValueExpr>(new SQLRSNatIntConst(0));
        else if (d.type == JSQL_ML_STRING)
            e = RefPtr<SQLRSNatValueExpr>(
                new SQLRSNatMLFColRef(&name->alias, &name->usedLangs, &(*own)[first], RefPtr<char>(), d));
        else if (d.depth > 1)
            e = RefPtr<SQLRSNatValueExpr>(new SQLRSNatArrayColRef(
                &name->alias, &(*own)[first],
                SQLRSNatText(("c" + std::to_string(schemaColumns[size_t(i)].position)).c_str()), d));
        else
            e = RefPtr<SQLRSNatValueExpr>(new SQLRSNatColRef(&name->alias, SQLRSNatText((*own)[first].name), d));
        made->columns.Insert(d);
        made->select.Append(RefPtr<SQLRSNatValueExprAlias>(new SQLRSNatValueExprAlias(RefPtr<char>(), e)));
    }
    return made;
}

SQLRSNatFetch::~SQLRSNatFetch() = default;

SQLRowSource *SQLRSNatFetch::SimplifyTree(SQLRSSimplifyInfo *info) {
    // The languages the consumers use are joined; the table form is this fetch's own first
    // (a clone's form shares its table with the original's).
    if (!info || !Pushing() || !pristine) return this;
    if (std::shared_ptr<SQLRSNatCursorSpec> own = TableForm()) {
        cursor = own;
        cursor->SimplifyTree(info);
    }
    return this;
}

bool SQLRSNatFetch::Pushing() const { return !driver.settings().push_none && cursor.use_count() == 1; }

void SQLRSNatFetch::TakeColumns() {
    pristine = false;
    descriptors.Shrink(0);
    for (int i = 0; i < cursor->columns.NrElements(); ++i) descriptors.Insert(cursor->columns[i]);
    numCols = cursor->columns.NrElements();
}

SQLRowSource *SQLRSNatFetch::PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) {
    if (!Pushing()) return MsqlibFetch::PushFilter(condition, rest);
    SQLRSSCSearchCond *pushed = nullptr, *remaining = nullptr;
    SQLDatabaseInstance *instance = const_cast<SQLDatabaseInstance *>(GetDBInstance());
    cursor->PushFilter(condition, &pushed, &remaining, nullptr, instance);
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
    if (!cursor->PushSort(specs, nullptr)) return false;
    pristine = false;
    delete specs;
    *nullsAfterData = TV_UNKNOWN;
    return true;
}

SQLRowSource *SQLRSNatFetch::PushGroup(List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, Bool *pushed) {
    *pushed = false;
    if (!Pushing() || !cursor->PushGroup(columns, specs, nullptr)) return this;
    TakeColumns();
    delete columns;
    delete specs;
    *pushed = true;
    return this;
}

SQLRowSource *SQLRSNatFetch::PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) {
    if (!Pushing()) return MsqlibFetch::PushProject(list, distinct);
    SQLDatabaseInstance *instance = const_cast<SQLDatabaseInstance *>(GetDBInstance());
    if (cursor->PushProject(list, distinct, nullptr, instance)) {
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

bool SQLRSNatFetch::Translates(SQLRSSCSearchCond *condition, SQLRSNatSelectList &select) {
    if (!condition) return true;
    // A sub-query of another driver's fetch or of a company-number join has no native form,
    // and its translation would stop the process.
    SQLOperatesOnThisDBInstanceVisitor visitor(const_cast<SQLDatabaseInstance *>(GetDBInstance()));
    condition->AcceptVisit(visitor);
    if (!visitor.GetResult()) return false;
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
    for (Bool more = cursor->select.First(); more; more = cursor->select.Next())
        both.Append(cursor->select.GetCurrent());
    for (Bool more = right->cursor->select.First(); more; more = right->cursor->select.Next())
        both.Append(right->cursor->select.GetCurrent());
    if (!Translates(condition, both)) return this;
    // A full outer join the database lacks is refused before anything changes.
    if (type == SQL_FULL_OUTER_JOIN && !SQLDatabase::Instance().SupportsFullOuterJoin()) return this;
    const int leftCount = cursor->select.NrElements();
    if (!cursor->CreateJoin(type, right->cursor.get(), condition, nullptr)) {
        // Refused before anything changed (too many columns to name): the join stays above.
        if (cursor->select.NrElements() == leftCount) return this;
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
    // A condition without a native form is refused before anything changes (the builder
    // would already have wrapped the statement): the engine runs the join over this fetch.
    if (!Pushing() || !Translates(condition, cursor->select)) return nullptr;
    try {
        cursor->CreateConstLeftOuterJoin(condition, nullptr);
    } catch (const SQLExUnsupported &) {
        return nullptr;  // too many columns to name, refused before the statement changed
    }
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
    if (!cursor->CreateUnion(all, right->cursor.get())) return nullptr;
    TakeColumns();
    delete right;
    return this;
}

SQLRSNatCursorSpec *SQLRSNatFetch::createNatSubquery(SQLColumnRef2NatValueExprMap *) {
    // Only the untouched table form is this fetch's whole work as a copy.
    if (driver.settings().push_none || !pristine || !cursor) return nullptr;
    return new SQLRSNatCursorSpec(*cursor);
}

std::vector<SQLRSNatParameterRef *> SQLRSNatFetch::Markers() {
    NativePrinter printer;
    SQLRSNatPrintCtxt ctxt;
    cursor->print(printer, ctxt);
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
    // Per marker: an outer column reads the enclosing row's value, any other marker none.
    const std::vector<SQLRSNatParameterRef *> markers = Markers();
    std::vector<std::pair<int, int>> columns;
    for (SQLRSNatParameterRef *marker : markers)
        if (auto *outer = dynamic_cast<NativeOuterColumn *>(marker))
            columns.emplace_back(outer->scopeLevel, outer->column);
    const std::vector<const SQLValueStore *> stores = OuterStores(context, columns);
    outerStores.clear();
    size_t next = 0;
    for (SQLRSNatParameterRef *marker : markers)
        outerStores.push_back(dynamic_cast<NativeOuterColumn *>(marker) ? stores[next++] : nullptr);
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
        const std::string rows = driver.sql_agent().table_source(DriverSession(), *def, s.physical);
        if (msqlite::data_languages(*def) < 2) return rows;
        if (!s.languageTable) return "(" + msqlite::indicated_select(*def, rows, "") + ")";
        // The language view over the same rows: the committed view, or the session's rows.
        const std::string view =
            rows.front() == '"' ? "\"" + piece + "\"" : "(" + msqlite::language_select(*def, rows) + ")";
        std::string code = "CASE lang";
        for (int i = 1; i < SQLRuntime::DataLanguageCount(); ++i)
            code += " WHEN " + std::to_string(i) + " THEN " + codeLiteral(i);
        code += " END AS " + std::string(LanguageTable::kLanguageCode) + ", ";
        return "(" + msqlite::indicated_select(*def, view, code) + ")";
    });
    cursor->print(printer, ctxt);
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
    driver.sql_agent().set_native(static_cast<int32_t>(StatementId()), NativeRelation(std::move(text)),
                                  std::move(values));
}

SQLRowSource *SQLRSNatFetch::DoClone(const List<SQLParameter *> *) const {
    auto *clone = new SQLRSNatFetch(*this);
    // An untouched clone is optimised on its own (a cloner's copies): it gets its own table
    // form; a clone of pushed work shares the statement and takes no further pushes.
    if (pristine) clone->cursor = std::make_shared<SQLRSNatCursorSpec>(*cursor);
    return clone;
}

}  // namespace msqlib
