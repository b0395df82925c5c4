// The definitions lists behind kind names: sorted keys with their directory lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One definition line's directories, shared by the keys of the line.
struct FnamePathList {
    std::string text;
    bool dynamic = false;
    std::string elements;  // the dynamic elements the resolved form was made from
    std::string resolved;
};

struct FnameDefinitionItem {
    std::string key;
    std::shared_ptr<FnamePathList> paths;
};

struct FnameDefinitions {
    std::string source;                      // the package combination or file word it was loaded for
    bool company_keys = false;               // lines carry a company field
    std::string remote_host;                 // set when the file came from a remote root: no items then
    std::vector<FnameDefinitionItem> items;  // sorted by key
    FnameDefinitions *next = nullptr;
};

// Parses definition lines (with or without a company field) into a definitions list.
void parse_definition_line(FnameDefinitions &definitions, const std::string &line, int options);
void sort_definitions(FnameDefinitions &definitions);

// The three kinds of definitions, loaded on first use; null when they cannot be read.
FnameDefinitions *package_definitions(const std::string &package);
FnameDefinitions *audit_definitions();
FnameDefinitions *table_definitions();
