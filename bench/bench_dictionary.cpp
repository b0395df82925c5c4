// The data dictionary: loading 1,000 table dumps against reading the same files through the
// runtime's streams, and looking loaded tables up against std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "qpd/qpd.h"
#include "temp_dir.h"

namespace {

// Builds a temporary installation of generated table dumps once, then times the dictionary on it.
// The load benchmark and the stream benchmark go through the same files, so their times per table
// can be compared. The two lookup benchmarks first load every table and then walk the names with
// the same stride, one through ddtable and one through a hash map holding the pointers ddtable
// returned.
constexpr int kTables = 1000;

// Pads the key to four characters, so "N" gives ":N", three spaces, the separating space and the
// value. A longer key would be cut to four.
std::string attr(const std::string &key, const std::string &value) {
    std::string k = key;
    k.resize(4, ' ');
    return ":" + k + " " + value + "\n";
}

struct Installation {
    zamo_test::TempDir root;
    std::vector<std::string> names;
    std::vector<std::string> paths;

    Installation() {
        setenv("QVE", root.path().c_str(), 1);
        root.write("lib/fd6.2.std", "?px:${QVE}/dd\n");
        root.write("dd/dpx.pd/dpx.pd", "D\n" + attr("N", "pxnum") + attr("T", "l") + attr("DIGV", "9") + "D\n" +
                                           attr("N", "pxname") + attr("T", "s") + attr("CL", "30") + "D\n" +
                                           attr("N", "pxamount") + attr("T", "d") + attr("DIGV", "10") +
                                           attr("DIGA", "2"));
        for (int i = 0; i < kTables; ++i) {
            // Names as an installation has them: modules of three letters, tables numbered in tens.
            char name[16];
            // Ten tables share a module. For i = 270 the module is 27, which gives the letters b,
            // b and s and the number 010: pxbbs010. The first two letters alone tell the 100
            // modules apart.
            int module = i / 10;
            snprintf(name, sizeof name, "px%c%c%c%03d", 'a' + module / 26 % 26, 'a' + module % 26,
                     "cdfmors"[module % 7], (i % 10) * 10 + 10);
            std::string table = name, dump;
            const char *domains[] = {"pxnum", "pxname", "pxamount"};
            // Twelve columns cycle through the three domains; the string columns, where c % 3 is
            // 1, get a text default and the others 0.
            for (int c = 0; c < 12; ++c)
                dump += "F\n" + attr("N", table + ".col" + std::to_string(c)) + attr("DO", domains[c % 3]) +
                        attr("DEF", c % 3 == 1 ? "text" : "0");
            dump += "I\n" + attr("I", "1") + attr("A", "1") + attr("K  F", table + ".col0");
            // The directory takes the first five letters, so pxbbs010 goes to dd/dpxbbs/dpxbbs010.
            std::string file = "dd/d" + table.substr(0, 5) + "/d" + table;
            root.write(file, dump);
            names.push_back(table);
            paths.push_back(root.file(file));
        }
        // The same suffix as that of lib/fd6.2.std, written above.
        strcpy(user_info.pacc, "std");
    }
};

Installation &installation() {
    // Never deleted, so the files stay in place for whichever benchmark runs next.
    static Installation *once = new Installation;
    return *once;
}

void BM_LoadTableDumps(benchmark::State &state) {
    Installation &inst = installation();
    for (auto _ : state) {
        // Inside the timed loop, so each round asks a newly initialised dictionary for the tables;
        // its own cost is counted too.
        init_local_dd();
        for (const std::string &name : inst.names) benchmark::DoNotOptimize(ddtable(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_LoadTableDumps)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same files read line by line through the stream layer, as a reader without records would.
void BM_ReadDumpLinesThroughStreams(benchmark::State &state) {
    Installation &inst = installation();
    char line[8192];
    for (auto _ : state) {
        for (const std::string &path : inst.paths) {
            Stream *stream = sopen(path.c_str(), "r");
            while (sgets(line, sizeof line, stream) != nullptr) benchmark::DoNotOptimize(line[0]);
            sclose(stream);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_ReadDumpLinesThroughStreams)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LookupLoadedTable(benchmark::State &state) {
    Installation &inst = installation();
    init_local_dd();
    for (const std::string &name : inst.names) ddtable(name.c_str());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ddtable(inst.names[i].c_str()));
        // 7 and 1,000 have no common factor, so the walk visits every name before it repeats one:
        // 0, 7, up to 994, then 1.
        i = (i + 7) % inst.names.size();
    }
}
BENCHMARK(BM_LookupLoadedTable);

void BM_LookupUnorderedMap(benchmark::State &state) {
    Installation &inst = installation();
    init_local_dd();
    std::unordered_map<std::string, _dd_table *> map;
    for (const std::string &name : inst.names) map[name] = ddtable(name.c_str());
    size_t i = 0;
    for (auto _ : state) {
        // The key is already a std::string, so no conversion is timed.
        benchmark::DoNotOptimize(map.find(inst.names[i]));
        i = (i + 7) % inst.names.size();
    }
}
BENCHMARK(BM_LookupUnorderedMap);

}  // namespace
