// Company-number mapping: lib/compnr<tools release> read once, the logical-to-physical maps
// per table, module and package scope, and the SEND_COMPNR body a driver rebuilds them from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "al_1/stream.h"

constexpr uint16_t COMPNR_MAP_MARKER = 0xC0DA;

// Modes of compnrAddMapping.
enum CompnrMode { COMPNR_CHECK_RULES = 1, COMPNR_INHERIT = 2 };

struct CompnrPair {
    short logical, physical;
};

// The logical companies mapped to one physical company (a company mapped to itself not listed).
struct CompnrPhysicNode {
    short physical;
    std::vector<short> logicals;
};

struct CompnrMap {
    uint16_t marker = COMPNR_MAP_MARKER;
    std::vector<CompnrPair> logicToPhysic;        // in the order read
    std::vector<CompnrPhysicNode> physicToLogic;  // a new physical company goes in front
};

struct CompnrSpec {
    std::string scope;
    CompnrMap map;
    CompnrSpec *next;
};

extern "C" {

// The environment string "<root>@<host> <yymmdd hh:mm:ss>" (or "no-time"); initialises the
// mapping on the first call; "" when none could be built.
const char *compnrGetEnv(void);
void compnrClientInit(void);
// 0 when a scope list is in use or shared memory holds one for the string (then used); -1 otherwise.
int compnrInit(const char *environment);
// The map of a table: its 8-, 5- or 2-character scope, else a map of no mapping. Never null.
const CompnrMap *compnrGetCompnrData(const char *table);
// The physical company of the last pair for the logical one, else the company unchanged.
int compnrLogicToPhysic(const CompnrMap *map, int logical);
// Number of logical companies mapped to the physical one and their array (null when none).
int compnrGetLogicCompnrs(const CompnrMap *map, int physical, const short **logicals);
// 1 when the company is not mapped to another number.
int compnrIsPhysic(const CompnrMap *map, int company);
// Adds a pair. Mode 1 applies the rules (broken: kfx_errno 401, compnrMappingError() tells
// which rule, -1); mode 2 skips a conflicting pair silently. 0 or -1.
int compnrAddMapping(CompnrMap *map, int physical, int logical, int mode);
const char *compnrMappingError(void);
// Reads the map file from its start; the scope list, or null (rules broken: logged; no memory: 501).
CompnrSpec *compnrClientRead(Stream *stream);
void compnrSetInherit(CompnrSpec *list);
// Writes the SEND_COMPNR body. 0 or -1 (stream failure).
int dbc_send_compnrs(Stream *stream);
void compnrPrintData(void);
void compnrPrintDataList(const CompnrSpec *list);
// Copies characters up to the first delimiter into destination (size bytes, cut), leaving
// the cursor on the delimiter; 0 at the end of the text, else 1.
int get_symbol(char *destination, int size, const char **cursor, const char *delimiters);

}  // extern "C"
