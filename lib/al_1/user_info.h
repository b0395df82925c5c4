// The user information record user_info, filled from the resource files and the user file.
#pragma once

struct AlResource;

// Fields in the order of the record; text(n) fields are terminated texts in n bytes.
struct UserInfo {
    char usertype;
    unsigned char exec_perms;
    char locale[15];
    char language;
    char datesep, timesep, thousep, radixchar;
    unsigned char history;
    char first_dow;  // resource 1st_dow
    char startmenu[17];
    char dateformat[7];
    char date_long[9];
    char date_sep[9];
    char date_long_sep[11];
    char user_name[9];
    char passwd[257];
    unsigned char compauth[125];  // one bit per company number 0..999
    char company[31];
    char terminal[11];
    char std_program[17];
    short compnr;
    short starttime, endtime;
    short lockdelay;
    char *appl_server;
    char *unixuser;
    char pacc[9];
    char *datecur[11];
    char shell[21];
    unsigned char max_main;
    short domaincheck;
    char overflow_ch, hide_ch, noref_ch, input_ch;
    short timer;
    char **vrc_path;
    short n_vrc_path;
    short termauth;
    char ghoststart, ghostend;
    int bidi;
    char *startprogram, *startprogram_gui, *system_shell;
    char timeam[16], timepm[16];
    char timezone[51];
    int stp_win_def;
    char *text_auth, *def_textg, *def_textf, *roles;
    int stp_old_options, stp_session_code, all_dev, print_delay;
    char *startprogram_inet;
    int toolbar1, toolbar2;
    char datalang[6];
    int sens_labeling_enabled, sens_non_sens_printing_device;
};

extern "C" {

extern UserInfo user_info;

// The long terminal name of the process ("" until the user environment sets it up).
const char *get_tty_name(void);
void set_tty_name(const char *name);

// 1 when the list is empty or one of its blank-separated words is the terminal.
int tty_ok(const char *terminal, const char *list);

// Conversion functions of the user rows of the resource table.
void perms(AlResource *row, const char *text);
void taut(AlResource *row, const char *text);
void caut(AlResource *row, const char *text);
void vrcn(AlResource *row, const char *text);
void vrc(AlResource *row, const char *text);

}  // extern "C"
