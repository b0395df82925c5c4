// Debug dumps of the loaded dictionary: every table and domain list through an output
// function, a list's constants and a table's relations on standard error.
#include "qpd/dd_debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/hashtbl.h"
#include "qpd/dd_access.h"
#include "qpd/dd_load.h"

namespace {

// Walks the loaded tables and domain lists and turns them into lines of text. dict_debug stores
// the output function here, then visits the table hash and the domain hash, and the print helpers
// send their lines through d_out to that function. The pointer stays set after dict_debug returns,
// so later direct calls of d_out, debug_file or debug_domain use it too. print_enums and
// print_rela stand apart: they write to standard error and work without an output function.
DdOutFn g_out = nullptr;

void print_ref(const dd_ref_node &ref) {
    d_out("ref from (%s) to (%s) err (%s) flag %o\n", ref.from, ref.to, ref.err, ref.flag);
}

void print_column(const _dd_table *table, const _dd_column &c) {
    d_out("\tname (%s) offset %d type %o size %d dept %d flags %o\n", c.name, c.offset, c.type, c.size, c.dept,
          c.flags);
    if (c.type == DD_COMBINED) {
        d_out("\tCombined\n");
        d_out("\tchildren: \n");
        // The child list ends with a null pointer; there is no separate count.
        for (int i = 0; c.children != nullptr && c.children[i] != nullptr; ++i)
            d_out("\t\t[%d] (%s)\n", i, c.children[i]->name);
        return;
    }
    if (c.domain == nullptr) return;
    char name[2 + DD_DOMAIN_NAME_LEN + 1];
    d_out("\tdomain: (%s) type %o\n", dddomainname_from_domain(c.domain, name), c.domain->type);
    // The 320 spare bytes cover the longest number defa_domain prints: the largest double with %f
    // takes 309 digits, a point, 6 decimals and perhaps a sign, 317 characters before the
    // terminator.
    std::string text(static_cast<size_t>(c.size) + 320, '\0');
    defa_domain(table, &c, text.data());
    // Cuts the oversized work string at the first zero byte, so that the blank trimming below
    // starts at the end of the real text.
    text.resize(strlen(text.c_str()));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // This branch also takes an empty text, which defa_domain leaves when the table has no default
    // row.
    if (text.empty())
        d_out("\tdefault: all space\n");
    else
        d_out("\tdefault: (%s)\n", text.c_str());
}

void print_table(const dd_table_node &node) {
    const _dd_table *t = node.table;
    d_out("file (%s) real_len %d int_len %d\n", t->name, t->real_len, t->int_len);
    d_out("print key description:\n");
    for (int k = 0; k < t->nkeys && t->keys != nullptr; ++k) {
        const dd_key &key = t->keys[k];
        d_out("\tnr (%d) active (%d) dupl (%d)\n", key.nr, key.active, key.dupl);
        for (int i = 0; key.parts != nullptr && key.parts[i] != nullptr; ++i)
            d_out("\t\tpart [%d] (%s)\n", i, key.parts[i]->name);
    }
    d_out("end of key description\n");
    d_out("print all from referencies of (%s)\n", t->name);
    for (int i = 0; i < t->nref_nodes; ++i) print_ref(t->ref_nodes[i]);
    d_out("end of from referencies\n");
    d_out("print all to referencies of (%s)\n", t->name);
    for (int i = 0; i < t->nrefc_entries; ++i) {
        // The links run parallel to the reference entries. A filled link gives the full reference;
        // otherwise just the name and flag held in the entry itself can be shown.
        if (node.links != nullptr && node.links[i] != nullptr)
            print_ref(*node.links[i]);
        else
            d_out("ref to_prim f_name (%s) flag %o\n", t->refc_entries[i].f_name, t->refc_entries[i].flag);
    }
    d_out("end of to referencies\n");
    d_out("print all columns of (%s)\n", t->name);
    for (int i = 0; i < t->ncolumns; ++i) print_column(t, t->columns[i]);
}

void print_domain(const dd_domain &d) {
    // The package is two characters without a terminator, so the precision of 2 keeps the print
    // from running on.
    d_out("\t\tname (%.2s%s) type %o\n", d.package, d.name, d.type);
    char *texts[5];
    extract_dom_attributes(&d, &texts[0], &texts[1], &texts[2], &texts[3], &texts[4]);
    bool string_type = d.type == DD_STRING || d.type == DD_MBSTRING;
    // The domain reader fills convert for string types alone, hence the type test before the value
    // is used.
    if (string_type && d.convert) d_out("\t\tconvert %c\n", d.convert);
    if (d.adjust) d_out("\t\tadjust %c\n", d.adjust);
    if (*texts[0]) d_out("\t\tlechar (%s)\n", texts[0]);
    if (*texts[1]) d_out("\t\tilchar (%s)\n", texts[1]);
    // A compiled range may exist without its source text; the line then appears with empty
    // brackets.
    if (d.range != nullptr || d.range_text != nullptr)
        d_out("\t\trange (%s)\n", d.range_text != nullptr ? d.range_text : "");
    if (*texts[2]) d_out("\t\toformat (%s)\n", texts[2]);
    if (*texts[3]) d_out("\t\tiformat (%s)\n", texts[3]);
    if (*texts[4]) d_out("\t\tdom_err (%s)\n", texts[4]);
    if (d.digv) d_out("\t\tdigv %d\n", d.digv);
    if (d.diga) d_out("\t\tdiga %d\n", d.diga);
    if (d.clen) d_out("\t\tclen %d\n", d.clen);
    if (d.type != DD_ENUM && d.type != DD_SET) return;
    for (const dd_enum_lang *node = d.enums; node != nullptr; node = node->next) {
        d_out("\t\tenums language (%c)\n", node->lang);
        d_out("\t\tcount (%d)\n", node->count);
        for (int i = 0; i < node->count; ++i)
            d_out("\t\t\tenum (%s) (%s) (%ld)\n", node->entries[i].keyword, node->entries[i].text,
                  static_cast<long>(node->entries[i].value));
    }
}

}  // namespace

extern "C" void d_out(const char *format, ...) {
    // Without a receiver the call ends before any formatting is done.
    if (g_out == nullptr) return;
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The text lives on this stack frame, so a receiver that wants to keep it must copy it before
    // returning.
    g_out(text);
}

extern "C" void debug_file(HashTbl *tables) {
    int slot = 0;
    // The previous entry and the slot together carry the position of the walk, so entries must not
    // be removed while it runs.
    for (void *e = hash_seq(tables, nullptr, &slot); e != nullptr; e = hash_seq(tables, e, &slot))
        print_table(*static_cast<dd_table_node *>(e));
}

extern "C" void debug_domain(HashTbl *domains) {
    int slot = 0;
    for (void *e = hash_seq(domains, nullptr, &slot); e != nullptr; e = hash_seq(domains, e, &slot)) {
        const dd_domain_list *list = static_cast<dd_domain_node *>(e)->list;
        d_out("\tdomain list: (%s)\n", list->package);
        for (int i = 0; i < list->count; ++i) print_domain(list->domains[i]);
    }
}

extern "C" void dict_debug(DdOutFn out) {
    // Must come first, since the heading below already goes through d_out. Passing null drops all
    // the output and also silences later d_out calls.
    g_out = out;
    d_out("DD description\n");
    if (DD_info.tables != nullptr) {
        d_out("TABLES local description\n");
        debug_file(DD_info.tables);
    }
    if (DD_info.domains != nullptr) {
        d_out("DOMAIN local description\n");
        debug_domain(DD_info.domains);
    }
}

extern "C" void print_enums(const dd_domain_list *list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->count; ++i) {
        const dd_domain &d = list->domains[i];
        if (d.type != DD_ENUM && d.type != DD_SET) continue;
        fprintf(stderr, "%s %.2s%s\n", d.type == DD_ENUM ? "ENUM" : "BSET", list->package, d.name);
        for (const dd_enum_lang *node = d.enums; node != nullptr; node = node->next) {
            // The heading shows the keyword of the first constant as a sample, or nothing when the
            // language has no constants.
            fprintf(stderr, "\tKeyword: %-20s, lang %c\n", node->count > 0 ? node->entries[0].keyword : "", node->lang);
            // Values pass through uint32_t before widening, so a set constant for bit 32 prints as
            // 2147483648 and not as a sign-extended 64-bit number.
            for (int k = 0; k < node->count; ++k)
                fprintf(stderr, "\t%lu: %s\n",
                        static_cast<unsigned long>(static_cast<uint32_t>(node->entries[k].value)),
                        node->entries[k].text);
        }
    }
}

extern "C" void print_rela(const _dd_table *table) {
    if (table == nullptr || table->relations == nullptr) return;
    // The list is flat: the number of relations, then for each one its member count followed by
    // that many column indexes. For example 2, 2, 0, 1, 1, 3 holds one relation of columns 0 and 1
    // and another of column 3.
    const uint16_t *at = table->relations;
    int relations = *at++;
    fprintf(stderr, "Nr rela %d\n", relations);
    for (int r = 0; r < relations; ++r) {
        int members = *at++;
        fprintf(stderr, "Relation (%d elts):", members);
        // The pointer advances with the member, so after the loop it stands on the next relation's
        // count. An index beyond the column array prints as an empty name.
        for (int m = 0; m < members; ++m, ++at)
            fprintf(stderr, " '%s'", *at < table->ncolumns ? table->columns[*at].name : "");
        fprintf(stderr, " (end)\n");
    }
}
