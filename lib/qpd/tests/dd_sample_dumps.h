// Dumps of a small dictionary used by several tests: the domains of package px, a customer
// table with every record kind and an order table that refers to it.
#pragma once

#include <string>

#include "dd_fixture.h"

namespace dd_test {

inline std::string px_domains() {
    return a("H", "header line") + "D\n" + a("N", "pxname") + a("T", "s") + a("CL", "10") + a("L", "<") +
           a("DM", "bad name") + "D\n" + a("N", "pxcode") + a("T", "s") + a("CL", "4") + "D\n" + a("N", "pxnum") +
           a("T", "l") + a("DIGV", "9") + a("DIV", "7") + "D\n" + a("N", "pxsmall") + a("T", "i") + a("DIGV", "4") +
           "D\n" + a("N", "pxamount") + a("T", "d") + a("DIGV", "10") + a("DIGA", "2") + a("RN", "1") + "D\n" +
           a("N", "pxbyte") + a("T", "B") + "D\n" + a("N", "pxutc") + a("T", "k") + "D\n" + a("N", "pxraw") +
           a("T", "r") + a("CL", "4") + "D\n" + a("N", "pxblob") + a("T", "o") + "D\n" + a("N", "pxmb") +
           a("CL", "30") + a("T", "m") + a("P", "3") + "D\n" + a("N", "pxstatus") + a("T", "e23") + a("B", "3") +
           "x001open~Open~Offen\n"
           "x002closed   ~Closed~Zu  \n"
           "x003a\\~b~Open~Geschlossen\n" +
           "D\n" + a("N", "pxflags") + a("T", "p2") + a("B", "2") +
           "x001red~Red\n"
           "x003blue~Blue\n" +
           "D\n" + a("N", "pxrange") + a("T", "l") + a("RA", "$$ >= 1 and $$ <= 99");
}

// pxcus010: number, name, a combined key column, a not-stored column, reference counters,
// an index over the number and one over the combined column, a relation, a referenced-by
// entry from pxord400, audited columns and sequence columns.
inline std::string pxcus010() {
    return a("R  U", "cus-upd-stamp-too-long") + a("R  D", "cus-del") + a("HX", "ignored") + "D\n" +
           a("X", "skipped description") + column("pxcus010.cusno", "pxnum", a("DEF", "42")) +
           column("pxcus010.name", "pxname", a("DEF", "ab")) + column("pxcus010.code", "pxcode") + "F\n" +
           a("N", "pxcus010.ckey") + a("C", slots({"pxcus010.code", "pxcus010.cusno"})) +
           column("pxcus010.Refcntu", "pxnum") + column("pxcus010.Refcntd", "pxnum") +
           column("pxcus010.amount", "pxamount", a("DEF", "1.5")) + column("pxcus010.memo", "pxname", a("DB", "")) +
           "I\n" + a("I", "1") + a("A", "1") + a("DU", "0") + a("K  F", slots({"pxcus010.cusno"})) + "I\n" +
           a("I", "2") + a("A", "1") + a("DU", "1") + a("K  F", slots({"pxcus010.ckey", "pxcus010.name"})) + "L\n" +
           a("M", slots({"pxcus010.cusno", "pxcus010.ckey"})) + "R\n" + a("REFC", "pxord400.cusno   1cr") + "A\n" +
           a("X", slots({"pxcus010.name", "pxcus010.cusno", "pxcus010.unknown"})) + "S\n" +
           a("X", slots({"pxcus010.cusno", "pxcus010.nothere"}));
}

inline std::string pxord400() {
    return column("pxord400.ordno", "pxnum") +
           column("pxord400.cusno", "pxnum",
                  a("REFR", "pxcus010.cusno") + a("REMM", "1rc") + a("RF", "no-customer-x")) +
           column("pxord400.status", "pxstatus", a("DEF", "2")) + "I\n" + a("I", "1") + a("A", "1") +
           a("K  F", slots({"pxord400.ordno"}));
}

// A chain of five tables pxcha010 .. pxche010, each keyed by a column named after its letter
// and referring to the next through that one's key: pxcha010.bno -> pxchb010.bno, ...
// pxchd010.eno -> pxche010.eno.
inline std::string chain_table(char letter) { return std::string("pxch") + letter + "010"; }

inline std::string chain_dump(char letter) {
    const std::string table = chain_table(letter);
    const std::string own = table + "." + letter + "no";
    std::string text = column(own, "pxnum");
    if (letter < 'e') {
        const char next = static_cast<char>(letter + 1);
        text += column(table + "." + next + "no", "pxnum",
                       a("REFR", chain_table(next) + "." + next + "no") + a("REMM", "1rc"));
    }
    text += "I\n" + a("I", "1") + a("A", "1") + a("K  F", slots({own}));
    if (letter > 'a') {
        std::string referring = chain_table(static_cast<char>(letter - 1)) + "." + letter + "no";
        referring.resize(17, ' ');
        text += "R\n" + a("REFC", referring + "1rc");
    }
    return text;
}

}  // namespace dd_test

inline void DdFixture::write_chain_dumps() const {
    for (char letter = 'a'; letter <= 'e'; ++letter)
        dump("d" + dd_test::chain_table(letter), dd_test::chain_dump(letter));
}

inline void DdFixture::write_sample_dumps() const {
    dump("dpx.pd", dd_test::px_domains());
    dump("dpxcus010", dd_test::pxcus010());
    dump("dpxord400", dd_test::pxord400());
}
