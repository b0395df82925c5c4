// The process-wide reader of the installation's texts: all lines of a text number in one
// language, in line order, joined into one string. It keeps one prepared fetch tree over the
// text table and rebuilds it only when the company changes, re-attaching it only when the
// session changes.
#pragma once

#include <memory>

#include "sql/Parameter/SQLParameter.h"

class SQLRowSource;
class SQLValueStore;

class SQLTextReader {
public:
    static SQLTextReader *Instance();
    static void DeleteInstance();

    // Closes the tree's driver statement when it is attached, whatever the session.
    void DetachFromSession(unsigned session);
    // The text into result, or NULL when the table holds no line of it. company: the logical
    // company number (the fetch maps it).
    void ReadText(int textNumber, unsigned char language, int company, unsigned session, SQLValueStore *result);
    // Builds, optimises and prepares the tree for a company.
    void BuildFetcher(int company);

    // How often a tree was built, for tests.
    int Builds() const { return builds; }

    ~SQLTextReader();

private:
    SQLTextReader() = default;

    std::unique_ptr<SQLRowSource> tree;
    int company = -1;
    unsigned session = 0;
    SQLParameter textNumber;
    SQLParameter language;
    const SQLValueStore *text = nullptr;
    int builds = 0;

    static SQLTextReader *_instance;
};
