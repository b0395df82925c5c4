// Who the process acts for (operating-system and installation user names) and the user
// environment: terminal, working directory, file-creation mask, default resources, the
// data languages and the user's file.
#pragma once

// Results of init_user and read_user_info.
enum InitUserResult {
    INIT_USER_OK = 0,
    INIT_USER_ERROR = 1,
    INIT_USER_TERMINAL = 2,   // this terminal is not allowed
    INIT_USER_HOURS = 3,      // outside the working hours
    INIT_USER_NOT_VALID = 4,  // not a valid installation user
};

// Option bits of _init_user.
enum InitUserOptions {
    INIT_USER_SET_USER = 1,    // put USER into the environment; date-and-currency file
    INIT_USER_STOP = 2,        // stop after the user file
    INIT_USER_DATA_LANGS = 4,  // read the data languages
};

// Longest installation user name.
constexpr int KELO_USER_MAX = 8;

extern "C" {

int initUsernames(int report);
int initOSUserName(int report);
int initKeloUserName(int report);
const char *getEnvUserName(void);
const char *getLoginUserName(void);
void initBootstrapResources(void);
void unset_user_env_vars(void);
// The names determined so far ("" while unknown).
const char *get_os_user_name(void);
const char *get_kelo_user_name(void);

int init_user(void);
int init_qshell_user(void);
int init_server_user(void);
int _init_user(int options);
int read_user_info(const char *name);
void set_formatted_date(void);
int compnr_change_allowed(int company);
const char *alGetPacComb(void);
int IsPackageCombinationRedefined(void);
// The short terminal name ("" without a terminal).
const char *get_short_tty_name(void);

}  // extern "C"
