// The runtime's message texts with their built-in defaults, in table order.
#include "al_1/al_texts.h"

namespace {

// Each message here is a constant default, a global pointer that starts at it, and a table row
// joining the two under a key. Loading code changes a message by storing a new address through the
// row's pointer column, so whoever prints through the pointer gets the replacement without a
// lookup. The constants are never written and stay reachable from their rows, which lets the
// defaults be processed later.
constexpr char kAL_CANTOPEN[] = "Can't open %s: error %d\n";
constexpr char kAL_UNEXEOL[] = "Unexpected end of line at line %d in file %s\n";
constexpr char kAL_BADSETNO[] = "Bad character set number at line %d of %s\n";
constexpr char kAL_DISCARD[] = "%s sequences: \"%s\" discarded\n";
constexpr char kAL_IDENTICAL[] = "Identical key: '%s'";
constexpr char kAL_OVERLAP[] = "Overlapping key: '%s'";
constexpr char kAL_UNEXPEOF[] = "Unexpected end of file at line %d in file %s";
constexpr char kAL_EMPTYSTR[] = "Empty string at line %d in file %s";
// Takes an int and then two strings; printf matches arguments by position, so a changed wording
// must keep the conversions in this order.
constexpr char kAL_UNKENT[] = "Unknown entry at line %d in file %s (%s)";
constexpr char kAL_RESNOTFND[] = "Resource '%s' not found\n";
constexpr char kAL_BADRESTYPE[] = "Bad resource type for '%s'\n";
constexpr char kAL_VRCN[] = "resource n_vrc_path should be defined before vrc_path\n";
constexpr char kAL_MAXVRC[] = "Too many or changed vrc_path entries, maximum %d according to n_vrc_path\n";
constexpr char kAL_MAXRES[] = "Can't add more resources. Limit is %d arrays\n";

}  // namespace

extern "C" {

// Usable before start-up loads the table: each text starts as its default.
const char *AL_CANTOPEN = kAL_CANTOPEN;
const char *AL_UNEXEOL = kAL_UNEXEOL;
const char *AL_BADSETNO = kAL_BADSETNO;
const char *AL_DISCARD = kAL_DISCARD;
const char *AL_IDENTICAL = kAL_IDENTICAL;
const char *AL_OVERLAP = kAL_OVERLAP;
const char *AL_UNEXPEOF = kAL_UNEXPEOF;
const char *AL_EMPTYSTR = kAL_EMPTYSTR;
const char *AL_UNKENT = kAL_UNKENT;
const char *AL_RESNOTFND = kAL_RESNOTFND;
const char *AL_BADRESTYPE = kAL_BADRESTYPE;
const char *AL_VRCN = kAL_VRCN;
const char *AL_MAXVRC = kAL_MAXVRC;
const char *AL_MAXRES = kAL_MAXRES;

// Walks over the table stop at the null key, so that row must stay last. A new message needs a
// constant, a pointer, its declaration in the header and a row here.
AlTextEntry al_text_table[] = {
    {"AL_CANTOPEN", &AL_CANTOPEN, kAL_CANTOPEN},
    {"AL_UNEXEOL", &AL_UNEXEOL, kAL_UNEXEOL},
    {"AL_BADSETNO", &AL_BADSETNO, kAL_BADSETNO},
    {"AL_DISCARD", &AL_DISCARD, kAL_DISCARD},
    {"AL_IDENTICAL", &AL_IDENTICAL, kAL_IDENTICAL},
    {"AL_OVERLAP", &AL_OVERLAP, kAL_OVERLAP},
    {"AL_UNEXPEOF", &AL_UNEXPEOF, kAL_UNEXPEOF},
    {"AL_EMPTYSTR", &AL_EMPTYSTR, kAL_EMPTYSTR},
    {"AL_UNKENT", &AL_UNKENT, kAL_UNKENT},
    {"AL_RESNOTFND", &AL_RESNOTFND, kAL_RESNOTFND},
    {"AL_BADRESTYPE", &AL_BADRESTYPE, kAL_BADRESTYPE},
    {"AL_VRCN", &AL_VRCN, kAL_VRCN},
    {"AL_MAXVRC", &AL_MAXVRC, kAL_MAXVRC},
    {"AL_MAXRES", &AL_MAXRES, kAL_MAXRES},
    {nullptr, nullptr, nullptr},
};

}  // extern "C"
