// The runtime's built-in message texts, replaceable per language from message text files.
#pragma once

// One row of a message text table; a row without key ends the table.
struct AlTextEntry {
    const char *key;
    const char **text;  // the process-wide text variable named by the key
    const char *default_text;
};

extern "C" {

extern const char *AL_CANTOPEN;
extern const char *AL_UNEXEOL;
extern const char *AL_BADSETNO;
extern const char *AL_DISCARD;
extern const char *AL_IDENTICAL;
extern const char *AL_OVERLAP;
extern const char *AL_UNEXPEOF;
extern const char *AL_EMPTYSTR;
extern const char *AL_UNKENT;
extern const char *AL_RESNOTFND;
extern const char *AL_BADRESTYPE;
extern const char *AL_VRCN;
extern const char *AL_MAXVRC;
extern const char *AL_MAXRES;

extern AlTextEntry al_text_table[];

void init_text_array(AlTextEntry *table);
void init_default_al_text(void);
// Replaces texts from "lib/textinf/<2 letters of name>text0<language>"; 0, or -1 when it does not open.
int read_text_file(AlTextEntry *table, const char *name, int language);
void init_al_messages(int language);
AlTextEntry *find_text(AlTextEntry *table, const char *key);
void dump_text(AlTextEntry *table);

}  // extern "C"
