// Server specifications made up by name for tests: each name gets one driver definition
// and one single-alternative chain that live to the end of the test program; "" gives none.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "dbc/tabledef.h"

inline const server_spec *TestServerSpec(const std::string &name) {
    struct Entry {
        std::string name;
        serv_spec driver{};
        server_spec chain{};
    };
    static std::map<std::string, std::unique_ptr<Entry>> made;
    if (name.empty()) return nullptr;
    std::unique_ptr<Entry> &e = made[name];
    if (!e) {
        e = std::make_unique<Entry>();
        e->name = name;
        e->driver.name = e->name.data();
        e->chain.driverArgs = &e->driver;
    }
    return &e->chain;
}
