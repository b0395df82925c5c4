// Single-byte letter case, space and digit tables (ISO 8859 rules by default), which a
// locale may extend from its character table file under lib/nlsinf.
#pragma once

extern "C" {

extern unsigned char iso8859_upper[256];
extern unsigned char iso8859_lower[256];
extern unsigned char iso8859_space[32];
extern unsigned char iso8859_digit[32];

int _iso_islower(int c);
int _iso_isupper(int c);
int _iso_isspace(int c);
int _iso_isdigit(int c);
int _iso_toupper(int c);
int _iso_tolower(int c);
void set_iso_lower(int c, int value);
void set_iso_upper(int c, int value);
void set_iso_space(int c, int on);
void set_iso_digit(int c, int on);

int iso_charcmp(int a, int b);
int _iso_strcmp(const char *a, const char *b);
int _iso_strncmp(const char *a, const char *b, int n);
int _iso_stricmp(const char *a, const char *b);
int _iso_Strcmp(const char *a, const char *b, int length_a, int length_b);
int _iso_Stricmp(const char *a, const char *b, int length_a, int length_b);

int UxsIsoToLower(int c);
int UxsIsoToUpper(int c);
// In place up to the terminator; return the terminator's position.
char *UxsAsciiStringToLower(char *s);
char *UxsAsciiStringToUpper(char *s);
// In place for at most n bytes; return s.
char *UxsAsciiStringNToLower(char *s, int n);
char *UxsAsciiStringNToUpper(char *s, int n);

// Loads the character table file of a locale (or the shift table) into the tables.
void init_iso(const char *locale_name);
// Fills the space and digit sets with their initial members.
void init_iso_defaults(void);

}  // extern "C"
