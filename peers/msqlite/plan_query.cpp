// Row-source plans as SQLite SELECTs.
#include "plan_query.h"

#include "plan_walk.h"
#include "sql_layout.h"
#include "store.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace msqlite {

namespace {

// For a plan that reads well but asks for something with no SQL here; a plan that breaks its
// grammar goes to the reader's fail instead. It does not return, so key_of and the lookup in
// text_content can end on it without a value.
[[noreturn]] void not_runnable(const std::string &text) { throw NotRunnable("QP999", 215, text); }

// Counts are signed 16-bit numbers in the plan. A negative one must stop here, because cast to
// size_t it would become an enormous loop bound.
size_t count2(PlanReader &r) {
    int16_t n = r.bs2();
    if (n < 0) r.fail("negative count " + std::to_string(n));
    return size_t(n);
}

// Output 3 is named o3, its second element o3_2 and that element's language code o3_2_l.
// output_items writes these names and column_expr reads them back, so the two must change
// together.
std::string name_of(size_t k) { return "o" + std::to_string(k); }
std::string element_name(size_t k, int j) { return name_of(k) + "_" + std::to_string(j); }

// A scalar keeps its SQL in SqlExpr::sql, while arrays and multi-language texts keep theirs in
// elements. A multi-language type is not a scalar even at depth 1.
bool is_scalar(const OutType &t) { return t.depth == 1 && t.type != JSQL_ML_STRING; }

// Three-valued OR: true wins over unknown, and unknown over false. union_of uses it so that a
// column that may be NULL on one side may be NULL in the union.
SQLTruthValue either(SQLTruthValue a, SQLTruthValue b) {
    if (a == TV_TRUE || b == TV_TRUE) return TV_TRUE;
    return a == TV_UNKNOWN || b == TV_UNKNOWN ? TV_UNKNOWN : TV_FALSE;
}

// The engine's type of a dictionary type code; JSQL_UNDEFINED for a code it does not map.
SQLType engine_type(uint8_t code) {
    // Code 13 has no case here; schema_columns skips such columns before it asks for their type.
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 11:
        case 12:
            return JSQL_INTEGER;
        case 4:
        case 5:
            return JSQL_REAL;
        case 6:
        case 14:
            return JSQL_STRING;
        case 7:
            return JSQL_DATE;
        case 8:
            return JSQL_TIMESTAMP;
        case 15:
            return JSQL_RAW;
        case 18:
            return JSQL_BLOB;
    }
    return JSQL_UNDEFINED;
}

// The SQLite class the stored typed column must have for the engine type to be read from it.
const char *stored_class(SQLType t) {
    // Dates and timestamps are stored as integers. table_block compares this answer with the
    // declared type of the stored column and refuses the table when they differ.
    switch (t) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_TIMESTAMP:
            return "INTEGER";
        case JSQL_REAL:
            return "REAL";
        case JSQL_STRING:
        case JSQL_ML_STRING:
            return "TEXT";
        default:
            return "BLOB";
    }
}

}  // namespace

int elements_of(const OutType &t) { return t.depth > 1 ? t.depth : 1; }

// Must agree with what output_items writes: a text of three elements takes 3 result columns, or 6
// with language codes, and a scalar takes 1.
size_t sql_width(const OutType &t, bool languages) {
    if (is_scalar(t)) return 1;
    return size_t(elements_of(t)) * (languages ? 2 : 1);
}

// The plan pads names, so trailing blanks and NULs are cut before the storage name is formed. An
// empty storage name counts as a refusal.
std::string plan_table_name(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    std::string stored = storage_name(std::string(name));
    if (stored.empty()) not_runnable("table name '" + std::string(name) + "' is not run by this driver");
    return stored;
}

// Gives the row shape that plans count their columns by: the k-th entry is output k of
// table_block, and its position leads back to the dictionary column, or is -1 for the appended
// timestamp. Leaving out or adding an entry shifts the number of the outputs after it.
std::vector<SchemaColumn> schema_columns(const TableDef &def) {
    std::vector<SchemaColumn> out;
    bool own_timestamp = false;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column &c = def.columns[i];
        if ((c.flags & 0x40) || c.type == 13 || c.name == "Refcntd" || c.name == "Refcntu" || c.name == "_compnr" ||
            c.name == "_dlock")
            continue;
        OutType t;
        int depth = c.dept ? c.dept : 1;
        // The flag counts only together with more than one element; a flagged column of depth 1 is
        // read as its plain type.
        bool ml = (c.flags & 0x200) && depth > 1;
        t.type = ml ? JSQL_ML_STRING : engine_type(c.type);
        if (t.type == JSQL_UNDEFINED)
            not_runnable("column " + c.name + " of type " + std::to_string(c.type) + " is not run by this driver");
        // Guards the subtraction below: with less than one byte per element the unsigned length
        // would wrap round to about four billion.
        if (ml && c.size / depth < 1) not_runnable("multi-language column " + c.name + " without room for its status");
        // The dictionary size covers the whole array. A size of 93 at depth 3 gives 31 per
        // element, and 30 if the column is multi-language, as one byte is its status.
        t.length = uint32_t(c.size / depth) - (ml ? 1 : 0);
        t.depth = depth;
        t.multibyte = c.type == 14;
        t.variance = 1;
        t.nullable = TV_FALSE;
        if (c.name == "rcd_utc") own_timestamp = true;
        out.push_back({int(i), t});
    }
    // A table with its own rcd_utc already has the timestamp among its columns; others get one as
    // the last output, with no dictionary position.
    if (!own_timestamp) {
        OutType t;
        t.type = JSQL_TIMESTAMP;
        t.length = 4;
        t.nullable = TV_FALSE;
        out.push_back({-1, t});
    }
    return out;
}

// Reads column k of a closed relation through its alias in a FROM. With alias t and k = 2 a scalar
// is t.o2, and a two-element text with languages is t.o2_1, t.o2_1_l, t.o2_2 and t.o2_2_l.
SqlExpr column_expr(const std::string &alias, const Relation &rel, size_t k) {
    SqlExpr e;
    e.type = rel.columns[k];
    if (is_scalar(e.type)) {
        e.sql = alias + "." + name_of(k);
        return e;
    }
    for (int j = 1; j <= elements_of(e.type); ++j) {
        e.elements.push_back(alias + "." + element_name(k, j));
        // The type does not say whether language codes travel with the value, so the relation
        // records it per column.
        if (rel.languages[k]) e.languages.push_back(alias + "." + element_name(k, j) + "_l");
    }
    return e;
}

// Writes the select items of one output and checks its shape on the way. project and group call it
// for the check alone and drop the text. `languages` is set for the caller in both the scalar and
// the element case.
std::string output_items(const SqlExpr &e, size_t k, bool &languages) {
    languages = false;
    if (is_scalar(e.type)) {
        if (e.sql.empty()) not_runnable("a scalar value without SQL");
        return e.sql + " AS " + name_of(k);
    }
    if (int(e.elements.size()) != elements_of(e.type)) not_runnable("an array value of the wrong number of elements");
    languages = !e.languages.empty();
    if (languages && e.languages.size() != e.elements.size()) not_runnable("language codes of the wrong number");
    std::string items;
    for (size_t j = 0; j < e.elements.size(); ++j) {
        if (j) items += ", ";
        items += e.elements[j] + " AS " + element_name(k, int(j + 1));
        if (languages) items += ", " + e.languages[j] + " AS " + element_name(k, int(j + 1)) + "_l";
    }
    return items;
}

// `first` shifts the numbering: with first = 3 the relation's column 0 comes out as o3, so items
// of several relations can share one select list without a clash of names.
std::string renamed_items(const std::string &alias, const Relation &rel, size_t first) {
    std::string items;
    for (size_t k = 0; k < rel.columns.size(); ++k) {
        bool languages;
        if (k) items += ", ";
        items += output_items(column_expr(alias, rel, k), first + k, languages);
    }
    return items;
}

namespace {

// Values of a block beyond this are read through a derived table rather than repeated in
// the nodes above it.
constexpr size_t kRepeatedSql = 4096;

// A column of a FROM item: an alias and a name.
bool is_column(const std::string &sql) {
    // A test on the text alone: t.o0 passes, while 0 * length(t.pk) fails on its blanks, star and
    // brackets. A table with the appended timestamp is therefore not columns_only, and join wraps
    // it when its side can be filled with NULLs.
    size_t dot = sql.find('.');
    return dot != std::string::npos && dot > 0 && std::all_of(sql.begin(), sql.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
           });
}

// Whether every output is a column of the FROM, which an outer join's missing row makes NULL.
bool columns_only(const std::vector<SqlExpr> &outputs) {
    return std::all_of(outputs.begin(), outputs.end(), [](const SqlExpr &e) {
        return e.elements.empty() ? is_column(e.sql)
                                  : std::all_of(e.elements.begin(), e.elements.end(), is_column) &&
                                        std::all_of(e.languages.begin(), e.languages.end(), is_column);
    });
}

// Whether the computed outputs are too large to repeat in the nodes that read them.
bool repeats_too_much(const std::vector<SqlExpr> &outputs) {
    size_t bytes = 0;
    // Plain columns cost nothing to repeat. Computed values are pasted into each node that reads
    // them, so without a limit the SQL of stacked projections could grow by a factor at each
    // level.
    auto count = [&](const std::string &sql) { bytes += is_column(sql) ? 0 : sql.size(); };
    for (const SqlExpr &e : outputs) {
        count(e.sql);
        for (const std::string &element : e.elements) count(element);
    }
    // The limit is on the sum over the outputs: two values of 2,100 bytes exceed it, one of
    // exactly 4,096 does not.
    return bytes > kRepeatedSql;
}

bool any_raises(const std::vector<SqlExpr> &outputs) {
    return std::any_of(outputs.begin(), outputs.end(), [](const SqlExpr &e) { return e.may_raise; });
}

std::string comma_list(const std::vector<std::string> &items) {
    std::string out;
    for (const std::string &item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// The range excludes `to`. join passes the outputs of the side whose rows may be missing.
void make_nullable(std::vector<SqlExpr> &outputs, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) outputs[k].type.nullable = TV_TRUE;
}

}  // namespace

// True for a join that has a compound SELECT among its inputs. There close has to name the sort
// keys as result columns, and grouping or DISTINCT has to go through flat_below.
bool QueryBuilder::joins_compound(const Block &b) { return b.compound_from && !b.single; }

QueryBuilder::QueryBuilder(PlanSource &source) : source_(source) {
    // Level 0 is the innermost open scope and negative levels reach outward: with three scopes
    // open, level 0 reads index 2, level -2 reads index 0 and level -3 is refused. These callbacks
    // hold `this`, so the builder must stay at its address while scope_ is in use.
    scope_.column_ref = [this](int level, int column) -> SqlExpr {
        if (levels_.empty() || -level >= int(levels_.size()))
            not_runnable("column reference to level " + std::to_string(level) + " outside the plan");
        return levels_[levels_.size() - 1 + size_t(level)].column(column);
    };
    scope_.parameter_ref = [](int32_t id, const OutType &type) -> SqlExpr {
        SqlExpr e;
        e.type = type;
        // The id is printed unsigned because a minus sign cannot be part of an SQLite parameter
        // name: id -1 becomes :p4294967295. An array parameter has one name per element, such as
        // :p7_1 and :p7_2, and values must be bound under these names.
        std::string name = ":p" + std::to_string(uint32_t(id));
        if (type.type == JSQL_ML_STRING || type.type == JSQL_BLOB)
            not_runnable("a parameter of type " + std::to_string(type.type) + " is not run by this driver");
        if (type.depth == 1) {
            e.sql = name;
        } else {
            for (int j = 1; j <= type.depth; ++j) e.elements.push_back(name + "_" + std::to_string(j));
        }
        return e;
    };
    // A nested plan runs on this same builder, so the scopes open around it stay visible; that is
    // how a correlated reference finds the outer row's columns.
    scope_.subquery = [this](PlanReader &r) { return subquery(r); };
    scope_.text_content = [this](const SqlExpr &number, const SqlExpr &language, int32_t company) {
        return text_content(number, language, company);
    };
    scope_.language_code = [this](int language) {
        return source_.language_code ? source_.language_code(language) : std::string();
    };
}

// Callers hold the returned reference while more readers are added, and bases_ is keyed by the
// reader's address, so readers_ must be a container that does not move its elements as it grows.
// The plan bytes must outlive the readers over them.
PlanReader &QueryBuilder::reader(const uint8_t *bytes, size_t length) {
    readers_.emplace_back(bytes, length);
    bases_[&readers_.back()] = bytes;
    return readers_.back();
}

// In a plan the expressions stand before the row source they refer to. The callers walk over them,
// build the input, and then read them again through this second reader. Offsets count from the
// start of `r`, and the new reader is registered too, so a part of a part can be reread, as in a
// filter inside a subquery.
PlanReader &QueryBuilder::reread(PlanReader &r, size_t from, size_t to) {
    auto it = bases_.find(&r);
    if (it == bases_.end()) not_runnable("a plan reader of unknown origin");
    return reader(it->second + from, to - from);
}

// Opens `outputs` as the innermost scope while `read` runs. The scope holds a reference, so the
// vector must not change or move until then; project and group collect their new outputs in a
// separate vector for this reason.
void QueryBuilder::over(const std::vector<SqlExpr> &outputs, const std::function<void()> &read) {
    push([&outputs](int column) {
        if (column < 0 || size_t(column) >= outputs.size())
            not_runnable("column " + std::to_string(column) + " does not exist");
        return outputs[size_t(column)];
    });
    try {
        read();
    } catch (...) {
        // The scope must close on an exception as well, or later column references would count
        // their levels from a scope that has ended.
        pop();
        throw;
    }
    pop();
}

void QueryBuilder::with_scope(const std::string &alias, const Relation &rel, const std::function<void()> &read) {
    std::vector<SqlExpr> outputs;
    for (size_t k = 0; k < rel.columns.size(); ++k) outputs.push_back(column_expr(alias, rel, k));
    over(outputs, read);
}

// Writes a block out as one complete SELECT and leaves the block as it was. Output k gets the
// names that column_expr expects.
Relation QueryBuilder::close(const Block &b, const std::string &prefix) {
    Relation rel;
    for (const SqlExpr &e : b.outputs) {
        rel.columns.push_back(e.type);
        rel.languages.push_back(!e.languages.empty());
    }
    // A union that no node has added to is already a full SELECT, so the prefix, conditions and
    // order are not looked at. A node that adds something must clear `compound` first, or its
    // addition would be lost here.
    if (!b.compound.empty()) {
        rel.sql = b.compound;
        return rel;
    }
    std::string items = prefix;
    for (size_t k = 0; k < b.outputs.size(); ++k) {
        bool languages;
        if (!items.empty()) items += ", ";
        items += output_items(b.outputs[k], k, languages);
    }
    // Over a compound in a join the sort keys are result columns (after the outputs, which the
    // reader of the rows takes alone), so that SQLite merges the compound into the join.
    std::vector<std::string> order;
    for (size_t i = 0; i < b.order.size(); ++i) {
        if (!joins_compound(b)) {
            order.push_back(b.order[i].text());
            continue;
        }
        items += ", " + b.order[i].key + " AS k" + std::to_string(i);
        order.push_back("k" + std::to_string(i) + b.order[i].direction);
    }
    rel.sql = std::string("SELECT ") + (b.distinct ? "DISTINCT " : "") + items + " FROM " + b.from;
    if (!b.where.empty()) rel.sql += " WHERE " + sql_list(b.where, " AND ");
    // Grouping without keys writes no GROUP BY; the set functions in the items then make SQLite
    // return one row, even for empty input.
    if (!b.group.empty()) rel.sql += " GROUP BY " + comma_list(b.group);
    if (!order.empty()) rel.sql += " ORDER BY " + comma_list(order);
    return rel;
}

// Closes the block and starts a new one over it as a derived table, whose outputs are plain
// columns. Conditions, grouping and order stay inside the brackets, so what is added to the new
// block applies after them.
QueryBuilder::Block QueryBuilder::reopen(const Block &b, bool kept_flat) {
    Relation rel = close(b);
    Block out;
    std::string a = alias();
    // LIMIT -1 limits nothing, but SQLite merges no subquery with a LIMIT into a grouped or
    // DISTINCT query.
    out.from = "(" + rel.sql + (kept_flat ? " LIMIT -1" : "") + ") AS " + a;
    for (size_t k = 0; k < rel.columns.size(); ++k) out.outputs.push_back(column_expr(a, rel, k));
    // A plain block stays merged into the one reading it, and so does the compound of its FROM.
    out.compound_from = !kept_flat && b.compound_from && !b.grouped && !b.distinct && b.order.empty();
    return out;
}

QueryBuilder::Block &QueryBuilder::flat_below(Block &b) {
    if (joins_compound(b)) b = reopen(b, true);
    return b;
}

// Makes a block ready to be read by another node. A condition added directly to a grouped SELECT
// would act before the grouping, and dropping a column from a DISTINCT one would change which rows
// are duplicates, so both are closed first.
QueryBuilder::Block &QueryBuilder::settled(Block &b) {
    if (b.grouped || b.distinct || repeats_too_much(b.outputs)) b = reopen(b);
    b.compound.clear();
    return b;
}

// Returns the whole SELECT and, where the block is simple enough, also its items and the tail from
// FROM on, from which another SELECT over the same rows can be built.
SqlQuery QueryBuilder::subquery(PlanReader &r) {
    Block b = block(r);
    SqlQuery q;
    // Group keys, DISTINCT and unions act on the rows after WHERE, so such a block cannot be split
    // into items and tail. An aggregate without keys can be split, and is marked as such.
    if (b.group.empty() && !b.distinct && b.compound.empty()) {
        q.tail = "FROM " + b.from + (b.where.empty() ? "" : " WHERE " + sql_list(b.where, " AND "));
        for (const SqlExpr &e : b.outputs) q.items.push_back(e.sql);
        q.aggregate = b.grouped;
    }
    b.order.clear();  // a subquery's rows have no order
    Relation rel = close(b);
    q.sql = rel.sql;
    q.columns = rel.columns;
    // An array or multi-language first output has no single SQL text, so the split form is
    // withdrawn and only the full SELECT remains.
    if (q.items.empty() || q.items[0].empty()) q.tail.clear();
    return q;
}

Relation QueryBuilder::row_source(PlanReader &r) { return close(block(r)); }

// The lines of the text in line order, each with its trailing blanks (its bytes in the row
// image), joined; the trailing blanks of the whole cut; NULL without a line.
SqlExpr QueryBuilder::text_content(const SqlExpr &number, const SqlExpr &language, int32_t company) {
    // The company is narrowed to 16 bits below, where a negative or larger number would silently
    // name another company.
    if (company < 0 || company > UINT16_MAX)
        not_runnable("text_content of the row's company is not run by this driver");
    const TableDef *def = source_.dictionary(kTextTable, uint16_t(company));
    if (!def) not_runnable(std::string("no dictionary for ") + kTextTable);
    Block b = table_block(*def, source_.physical(kTextTable, uint16_t(company)));
    std::vector<SchemaColumn> schema = schema_columns(*def);
    // Returns the number of the output, not the dictionary position. It fits b.outputs because
    // table_block builds them from the same schema_columns list.
    auto at = [&](const char *name) {
        for (size_t k = 0; k < schema.size(); ++k)
            if (schema[k].position >= 0 && def->columns[size_t(schema[k].position)].name == name &&
                is_scalar(schema[k].type))
                return k;
        not_runnable(std::string("the text table has no column ") + name);
    };
    auto value = [&](const char *name) { return b.outputs[at(name)].sql; };
    const Column &text = def->columns[size_t(schema[at("text")].position)];
    // table_block ends its FROM with " AS " and the alias, so the alias is what follows the last
    // blank.
    std::string a = b.from.substr(b.from.rfind(' ') + 1);
    SqlExpr e;
    // substr counts from 1, so a text at offset 8 with size 240 is read as substr(img, 9, 240).
    // The inner SELECT orders the lines and the outer one joins them. The language is cut to its
    // first byte, by way of a BLOB because substr on text counts characters.
    e.sql = "(SELECT rtrim(group_concat(line, '')) FROM (SELECT CAST(substr(" + a + ".img, " +
            std::to_string(text.offset + 1) + ", " + std::to_string(text.size) + ") AS TEXT) AS line FROM " + b.from +
            " WHERE " + value("ctxt") + " = " + sql_operand(number.sql) + " AND " + value("clan") + " COLLATE " +
            kStringCollation + " = CAST(substr(CAST(" + language.sql + " AS BLOB), 1, 1) AS TEXT) ORDER BY " +
            value("seqe") + "))";
    return e;
}

// Translates one row source and, through its handler, the ones below it. The token is only peeked
// at, since each handler takes its own; the two wrapper tokens are taken here and passed over.
QueryBuilder::Block QueryBuilder::block(PlanReader &r) {
    if (++depth_ > MAX_PLAN_DEPTH) r.fail("plan nested too deeply");
    // Restores the depth on a normal return and on an exception from a handler. Subqueries in
    // conditions come through block too, so their nesting adds to the same count.
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth_};
    switch (r.peek_token()) {
        case SQLNWTRSProject:
            return project(r);
        case SQLNWTRSSort:
            return sort(r);
        case SQLNWTRSGroup:
            return group(r);
        case SQLNWTRSFilter:
            return filter(r);
        case SQLNWTRSJoin:
            return join(r);
        case SQLNWTRSConstLeftOuterJoin:
            return const_outer_join(r);
        case SQLNWTRSTable:
            return table_plan(r);
        case SQLNWTRSUnion:
            return union_of(r);
        case SQLNWTRSPrepare:  // the rows are kept whole anyway
            r.token();
            return block(r);
        case SQLNWTRSHints:  // hints choose nothing in SQLite
            r.token();
            walk_hints(r);
            return block(r);
    }
    r.fail("row source token " + std::to_string(r.peek_token()) + " is unknown");
}

// Builds the block for one table, with one output per entry of schema_columns, each matched to its
// stored columns by dictionary position.
QueryBuilder::Block QueryBuilder::table_block(const TableDef &def, uint16_t physical) {
    std::vector<SqlColumn> stored = sql_columns(def);
    Block b;
    std::string a = alias();
    for (const SchemaColumn &c : schema_columns(def)) {
        SqlExpr e;
        e.type = c.type;
        if (c.position < 0) {  // the appended row timestamp: msqlite stores none; NULL on an outer join's
                               // missing row, as a column would be
            e.sql = "0 * length(" + a + ".pk)";
            b.outputs.push_back(e);
            continue;
        }
        // The loop does not stop at the first match because an array has one stored column per
        // element; the elements keep the order in which sql_columns lists them.
        for (const SqlColumn &s : stored) {
            if (s.column != c.position) continue;
            if (std::string(s.type) != stored_class(c.type.type))
                not_runnable("column " + def.columns[size_t(c.position)].name + " is stored in a form not run here");
            (is_scalar(c.type) ? e.sql : e.elements.emplace_back()) = a + "." + s.name;
        }
        if ((is_scalar(c.type) ? int(!e.sql.empty()) : int(e.elements.size())) !=
            (is_scalar(c.type) ? 1 : elements_of(c.type)))
            not_runnable("column " + def.columns[size_t(c.position)].name + " has an unexpected layout");
        b.outputs.push_back(e);
    }
    // A table the source reports as touched is read through the session's own view of the rows, in
    // place of the data table. It is then treated as a compound in the FROM, which later decides
    // how sorts and groupings are written.
    b.compound_from = source_.touched(def.name, physical);
    b.from =
        (b.compound_from ? "(" + session_rows_sql(def, physical) + ")" : "\"" + data_table(def.name, physical) + "\"") +
        " AS " + a;
    return b;
}

// With `keys` the first two result columns are the packed key and the image, and the outputs start
// at the third.
Relation QueryBuilder::table(const TableDef &def, uint16_t physical, bool keys) {
    Block b = table_block(def, physical);
    std::string a = b.from.substr(b.from.rfind(' ') + 1);
    return close(b, keys ? a + ".pk AS pk, " + a + ".img AS img" : "");
}

// The company in the plan is the logical one: the dictionary is looked up by it, while the rows
// come from the company that physical() gives.
QueryBuilder::Block QueryBuilder::table_plan(PlanReader &r) {
    r.expect(SQLNWTRSTable);
    std::string name = plan_table_name(r.memory());
    int16_t logical = r.bs2();
    // Index hints: an order asks for the rows in the order of the index's key.
    std::vector<int8_t> indexes;
    uint16_t order = SQLNWTNull;
    if (!r.take(SQLNWTNoIndexHints)) {
        r.expect(SQLNWTIndexHints);
        int8_t n = r.bs1();
        if (n < 0) r.fail("negative count " + std::to_string(n));
        for (int i = 0; i < n; ++i) indexes.push_back(r.bs1());
        order = r.token();
        if (order != SQLNWTNull && order != SQLNWTAscending && order != SQLNWTDescending)
            r.fail("index order token " + std::to_string(order) + " is unknown");
    }
    const TableDef *def = source_.dictionary(name, uint16_t(logical));
    if (!def) not_runnable("no dictionary for " + name);
    Block b = table_block(*def, source_.physical(name, uint16_t(logical)));
    // Index numbers matter only when an order is asked for, and then only the first of them.
    if (order == SQLNWTNull || indexes.empty()) return b;
    const Index *index = nullptr;
    for (const Index &i : def->indexes)
        if (i.nr == uint8_t(indexes[0])) index = &i;
    // An index number the dictionary does not know is no error here: the table is read without an
    // order.
    if (!index) return b;
    std::vector<SchemaColumn> schema = schema_columns(*def);
    // The keys must follow the index's own column order, so the schema is searched once per index
    // column. An index column that has no scalar output adds no key.
    for (uint16_t position : index->columns)
        for (size_t k = 0; k < schema.size(); ++k) {
            if (schema[k].position != position || !is_scalar(schema[k].type)) continue;
            b.order.push_back(order_key(b.outputs[k], order == SQLNWTDescending));
        }
    return b;
}

// Walks the values, builds the input and then translates the values against the input's outputs.
// Without DISTINCT, stacked projections end up as one SELECT with the expressions inserted into
// each other, unless they grow too large.
QueryBuilder::Block QueryBuilder::project(PlanReader &r) {
    r.expect(SQLNWTRSProject);
    uint16_t quantifier = r.token();
    if (quantifier != SQLNWTAll && quantifier != SQLNWTDistinct)
        r.fail("set quantifier " + std::to_string(quantifier) + " is unknown");
    bool distinct = quantifier == SQLNWTDistinct;
    size_t n = count2(r);
    size_t from = r.offset();
    for (size_t i = 0; i < n; ++i) walk_value(r, nullptr);
    PlanReader &exprs = reread(r, from, r.offset());
    Block in = block(r);
    // Values over a group's results are items of the group's own SELECT.
    if (!in.grouped || distinct || repeats_too_much(in.outputs)) settled(in);
    if (distinct) flat_below(in);
    in.compound.clear();
    std::vector<SqlExpr> outputs;
    over(in.outputs, [&] {
        for (size_t k = 0; k < n; ++k) {
            SqlExpr e = translate_value(exprs, scope_);
            // DISTINCT compares strings blank-padded, as the engine's equality does.
            if (distinct && is_scalar(e.type)) e.sql = equality_key(e);
            bool languages;
            output_items(e, k, languages);  // refuses what has no row form
            outputs.push_back(std::move(e));
        }
    });
    // Only the select list is replaced; the input's FROM, conditions, group keys and order carry
    // over.
    in.outputs = std::move(outputs);
    in.distinct = distinct;
    return in;
}

// Gives the scalar that stands for an output in a sort or grouping. For a multi-language text,
// language 2 picks elements[2], the third text, and a negative language picks the first.
SqlExpr QueryBuilder::key_of(const SqlExpr &e, int language, const char *where) {
    if (is_scalar(e.type)) return e;
    if (e.type.type == JSQL_ML_STRING) {
        int element = language < 0 ? 0 : language;
        if (element >= int(e.elements.size())) not_runnable(std::string("a language outside the column in ") + where);
        SqlExpr one;
        one.sql = e.elements[size_t(element)];
        one.type = e.type;
        one.type.type = JSQL_STRING;
        one.type.depth = 1;
        return one;
    }
    not_runnable(std::string("an array column in ") + where + " is not run by this driver");
}

QueryBuilder::Block QueryBuilder::sort(PlanReader &r) {
    r.expect(SQLNWTRSSort);
    struct Spec {
        int column, language;
        bool descending;
    };
    std::vector<Spec> specs(count2(r));
    for (Spec &s : specs) {
        s.column = r.bs2();
        s.language = r.bs2();
        uint16_t o = r.token();
        if (o != SQLNWTAscending && o != SQLNWTDescending)
            r.fail("sort order token " + std::to_string(o) + " is unknown");
        s.descending = o == SQLNWTDescending;
    }
    Block in = block(r);
    // Sort keys repeat the output's SQL, so large values are named in a derived table first.
    // Grouping and DISTINCT need no such step, because SQL orders rows after both.
    if (repeats_too_much(in.outputs)) in = reopen(in);
    // Otherwise close would return the bare union and the new keys would be lost.
    in.compound.clear();
    std::vector<SortKey> keys;
    for (const Spec &s : specs) {
        if (s.column < 0 || size_t(s.column) >= in.outputs.size())
            not_runnable("sort column " + std::to_string(s.column) + " does not exist");
        keys.push_back(order_key(key_of(in.outputs[size_t(s.column)], s.language, "a sort"), s.descending));
    }
    // The input's order decides among rows this sort keeps equal.
    keys.insert(keys.end(), in.order.begin(), in.order.end());
    in.order = std::move(keys);
    return in;
}

// The plan lists the group columns, then the items, then the input. The items are walked once to
// find their end and translated later, when the input's outputs are known.
QueryBuilder::Block QueryBuilder::group(PlanReader &r) {
    r.expect(SQLNWTRSGroup);
    std::vector<std::pair<int, int>> by(count2(r));
    for (auto &[column, language] : by) {
        column = r.bs2();
        language = r.bs2();
    }
    size_t n = count2(r);
    size_t from = r.offset();
    for (size_t i = 0; i < n; ++i) {
        uint16_t s = r.token();
        if (s == SQLNWTColumnId) {
            r.bs2();
            r.bs2();
        } else if (s >= SQLNWTCount && s <= SQLNWTAvg) {
            walk_value(r, nullptr);
        } else if (s != SQLNWTCountStar) {
            r.fail("group item token " + std::to_string(s) + " is unknown");
        }
    }
    PlanReader &specs = reread(r, from, r.offset());
    Block in = block(r);
    settled(in);
    // The input's order does not affect the groups. It is dropped before flat_below so that a
    // derived table made there carries no needless ORDER BY.
    in.order.clear();
    flat_below(in);
    auto grouping = [&](int column, int language, const char *where) {
        if (column < 0 || size_t(column) >= in.outputs.size())
            not_runnable("group column " + std::to_string(column) + " does not exist");
        const SqlExpr &e = in.outputs[size_t(column)];
        // One language of a multi-language column groups by that language's text.
        if (e.type.type == JSQL_ML_STRING && language >= 0) return key_of(e, language, where);
        if (!is_scalar(e.type)) not_runnable(std::string("an array or multi-language column in ") + where);
        return e;
    };
    std::vector<std::string> keys;
    // Grouping uses the comparison form of each column, so strings the engine holds equal fall
    // into one group.
    for (const auto &[column, language] : by) keys.push_back(equality_key(grouping(column, language, "a grouping")));
    std::vector<SqlExpr> outputs;
    over(in.outputs, [&] {
        for (size_t k = 0; k < n; ++k) {
            uint16_t s = specs.token();
            SqlExpr e;
            if (s == SQLNWTColumnId) {
                int column = specs.bs2();
                int language = specs.bs2();
                // The item is the plain value rather than the group key. Where a group holds
                // strings that differ only in trailing blanks, SQLite takes the value from one of
                // its rows.
                e = grouping(column, language, "a grouping");
                e.type.nullable = TV_TRUE;
            } else if (s == SQLNWTCountStar) {
                e.sql = "count(*)";
                e.type = OutType{JSQL_INTEGER, 0, 1, false, 1, TV_FALSE};
            } else {
                SqlExpr arg = translate_value(specs, scope_);
                if (!is_scalar(arg.type)) not_runnable("a set function of an array or multi-language value");
                switch (s) {
                    case SQLNWTCount:
                        // A count over no rows is 0, so its type is not nullable; the other set
                        // functions give NULL there and are marked nullable.
                        e.sql = "count(" + arg.sql + ")";
                        e.type = OutType{JSQL_INTEGER, 0, 1, false, 1, TV_FALSE};
                        break;
                    case SQLNWTMin:
                    case SQLNWTMax:
                        e.sql = std::string(s == SQLNWTMin ? "min(" : "max(") + equality_key(arg) + ")";
                        e.type = arg.type;
                        e.type.nullable = TV_TRUE;
                        break;
                    case SQLNWTSum:
                        if (arg.type.type != JSQL_INTEGER && arg.type.type != JSQL_REAL)
                            not_runnable("SUM of type " + std::to_string(arg.type.type));
                        // An INTEGER sum beyond 32 bits is refused as the engine refuses it.
                        e.sql = (arg.type.type == JSQL_INTEGER ? "eng_isum(" : "sum(") + arg.sql + ")";
                        e.type = arg.type;
                        e.type.nullable = TV_TRUE;
                        break;
                    default:  // SQLNWTAvg
                        if (arg.type.type != JSQL_INTEGER && arg.type.type != JSQL_REAL)
                            not_runnable("AVG of type " + std::to_string(arg.type.type));
                        e.sql = "avg(" + arg.sql + ")";
                        // The average is REAL for integers too: 1 and 2 give 1.5.
                        e.type = OutType{JSQL_REAL, 0, 1, false, 1, TV_TRUE};
                }
            }
            bool languages;
            output_items(e, k, languages);  // refuses what has no row form
            outputs.push_back(std::move(e));
        }
    });
    if (n == 0) not_runnable("a group without output columns");
    in.outputs = std::move(outputs);
    in.group = std::move(keys);
    // Kept apart from the key list, because a grouping without keys still aggregates and must not
    // take a condition or another grouping into its own SELECT.
    in.grouped = true;
    return in;
}

QueryBuilder::Block QueryBuilder::filter(PlanReader &r) {
    r.expect(SQLNWTRSFilter);
    size_t from = r.offset();
    walk_condition(r, nullptr);
    PlanReader &condition = reread(r, from, r.offset());
    Block in = block(r);
    // A value that may fail is computed for every input row, as the engine computes it, not
    // only for the rows the condition keeps.
    if (any_raises(in.outputs)) in = reopen(in);
    // After this a grouped input is a derived table, so a filter over a group tests the finished
    // groups, as HAVING would.
    settled(in);
    // Conditions collect in one list: two filters over one table give a single SELECT with both
    // joined by AND.
    over(in.outputs, [&] { in.where.push_back(translate_condition(condition, scope_)); });
    return in;
}

QueryBuilder::Block QueryBuilder::join(PlanReader &r) {
    r.expect(SQLNWTRSJoin);
    uint16_t type = r.token();
    // The four join types must be consecutive and in the order of `kinds` below, which is indexed
    // by the difference from the inner join.
    if (type < SQLNWTJoinTypeInner || type > SQLNWTJoinTypeFull)
        r.fail("join type " + std::to_string(type) + " is unknown");
    size_t from = r.offset();
    bool has_condition = !r.take(SQLNWTNull);
    if (has_condition) walk_condition(r, nullptr);
    PlanReader &condition = reread(r, from, r.offset());
    // The declarators are evaluated from left to right, which is the order of the two inputs in
    // the plan.
    Block left = block(r), right = block(r);
    bool inner = type == SQLNWTJoinTypeInner, full = type == SQLNWTJoinTypeFull;
    // The rows an outer join fills with NULLs come from one table or derived table whose
    // conditions join the ON; the preserved side's conditions stay in WHERE, except under a
    // FULL join, which preserves both.
    auto ready = [&](Block &b, bool single, bool nulled) {
        settled(b);
        // An ordered input is closed because its keys would otherwise be dropped. SQLite reads
        // joins from the left, so "x, a RIGHT JOIN b" means "(x, a) RIGHT JOIN b"; a right input
        // holding such a join therefore needs brackets of its own. A computed output on the NULL
        // side is also closed, as a constant such as 1 + 1 would not turn NULL on a missing row.
        if (!b.order.empty() || (single && !b.single) || (full && !b.where.empty()) ||
            (&b == &right && inner && b.right_outer) || (nulled && !columns_only(b.outputs)))
            b = reopen(b);
    };
    bool right_kind = type == SQLNWTJoinTypeRight;
    ready(left, false, right_kind || full);
    ready(right, !inner, !inner && !right_kind);
    // The condition and the nodes above number the columns of both sides in one run: with 3 on the
    // left, the right side's column 1 is number 4.
    std::vector<SqlExpr> outputs = left.outputs;
    outputs.insert(outputs.end(), right.outputs.begin(), right.outputs.end());
    std::string on;
    if (has_condition) over(outputs, [&] { on = translate_condition(condition, scope_); });
    Block out;
    out.single = false;
    // Passed upward so that an inner join with this block on its right knows to wrap it.
    out.right_outer = left.right_outer || right.right_outer || type == SQLNWTJoinTypeRight || full;
    out.compound_from = left.compound_from || right.compound_from;
    size_t l = left.outputs.size();
    std::vector<std::string> join_on;
    if (!on.empty()) join_on.push_back(on);
    switch (type) {
        case SQLNWTJoinTypeInner:
            out.from = left.from + ", " + right.from;
            out.where = left.where;
            out.where.insert(out.where.end(), right.where.begin(), right.where.end());
            if (!on.empty()) out.where.push_back(on);
            break;
        case SQLNWTJoinTypeLeft:
            // In WHERE these conditions would also remove left rows that found no partner; in ON
            // they only decide which right rows match.
            join_on.insert(join_on.end(), right.where.begin(), right.where.end());
            out.where = left.where;
            make_nullable(outputs, l, outputs.size());
            break;
        case SQLNWTJoinTypeRight:
            join_on.insert(join_on.end(), left.where.begin(), left.where.end());
            out.where = right.where;
            make_nullable(outputs, 0, l);
            break;
        default:
            // Neither side has conditions left to place here, because `ready` closed any input of
            // a FULL join that had some.
            make_nullable(outputs, 0, outputs.size());
    }
    static const char *const kinds[] = {"", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN "};
    // Without a condition an outer join is written ON 1, which pairs each row with each row of the
    // other side and still fills in NULLs when one side is empty.
    if (!inner)
        out.from = left.from + kinds[type - SQLNWTJoinTypeInner] + right.from + " ON " +
                   (join_on.empty() ? "1" : sql_list(join_on, " AND "));
    out.outputs = std::move(outputs);
    return out;
}

QueryBuilder::Block QueryBuilder::const_outer_join(PlanReader &r) {
    r.expect(SQLNWTRSConstLeftOuterJoin);
    size_t from = r.offset();
    walk_condition(r, nullptr);
    PlanReader &condition = reread(r, from, r.offset());
    Block in = block(r);
    settled(in);
    if (!in.order.empty() || !in.single || !columns_only(in.outputs)) in = reopen(in);
    // The input's own conditions go into the ON as well; in WHERE they would test the row of NULLs
    // and could remove it.
    std::vector<std::string> on = in.where;
    over(in.outputs, [&] { on.push_back(translate_condition(condition, scope_)); });
    // The rows of the input that satisfy the condition, or one row of NULLs when none does.
    Block out;
    // The one-row SELECT is the preserved side, so the result has at least one row even when the
    // input is empty.
    out.from = "(SELECT 1) AS " + alias() + " LEFT JOIN " + in.from + " ON " + sql_list(on, " AND ");
    out.single = false;
    out.outputs = std::move(in.outputs);
    make_nullable(out.outputs, 0, out.outputs.size());
    return out;
}

QueryBuilder::Block QueryBuilder::union_of(PlanReader &r) {
    r.expect(SQLNWTRSUnion);
    // Any value other than 0 keeps duplicate rows.
    int16_t all = r.bs2();
    Block lb = block(r), rb = block(r);
    lb.order.clear(), rb.order.clear();  // a union's rows have no order
    Relation left = close(lb), right = close(rb);
    if (left.columns.size() != right.columns.size()) not_runnable("a union of inputs with different column counts");
    for (size_t k = 0; k < left.columns.size(); ++k) {
        OutType &l = left.columns[k];
        const OutType &o = right.columns[k];
        // Both sides must lay out their values in the same result columns, because SQLite pairs
        // the columns of a union by position.
        if (l.depth != o.depth || left.languages[k] != right.languages[k] ||
            (l.type == JSQL_ML_STRING) != (o.type == JSQL_ML_STRING))
            not_runnable("a union of columns of different shapes");
        // An INTEGER column joined with a REAL one becomes REAL; in other pairs the left type
        // stands. Length and variance take the larger of the two.
        if (l.type == JSQL_INTEGER && o.type == JSQL_REAL) l.type = JSQL_REAL;
        l.length = std::max(l.length, o.length);
        l.variance = std::max(l.variance, o.variance);
        l.multibyte = l.multibyte || o.multibyte;
        l.nullable = either(l.nullable, o.nullable);
    }
    // SQLite runs a chain of unions from the left; a union on the right is a derived table.
    if (!rb.compound.empty()) right.sql = "SELECT * FROM (" + right.sql + ")";
    left.sql += std::string(" UNION ") + (all ? "ALL " : "") + right.sql;
    lb.compound.clear();
    Block out;
    std::string a = alias();
    out.from = "(" + left.sql + ") AS " + a;
    for (size_t k = 0; k < left.columns.size(); ++k) out.outputs.push_back(column_expr(a, left, k));
    // The union is kept in two forms: as a derived table in `from` for nodes that add to it, and
    // bare here, so that close can return it as it is or a further union can extend it on its
    // left.
    out.compound = left.sql;
    // SQLite merges a compound subquery into its reader only when it is UNION ALL, so a plain
    // UNION needs no such care.
    out.compound_from = all != 0;
    return out;
}

Relation translate_query(const uint8_t *plan, size_t length, PlanSource &source) {
    QueryBuilder b(source);
    PlanReader &r = b.reader(plan, length);
    Relation rel = b.row_source(r);
    // The plan has to be used up exactly; bytes left after the outermost row source mean that it
    // was misread or is broken.
    if (!r.at_end()) r.fail("items after the plan");
    return rel;
}

}  // namespace msqlite
