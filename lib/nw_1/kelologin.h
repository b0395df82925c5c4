// The login-daemon client: one request block with scrambled credentials, one response
// block; the connection stays open for the boot hand-shake after actions 1 and 2.
#pragma once

// The tag sent before every request block (10 bytes with its zero byte).
constexpr const char *KL_REQUEST_TAG = "KelOLogin";
constexpr int KL_BUFFER_SIZE = 512;
constexpr int KL_TEXT_MAX = 2048;  // scrambled credentials and the login error text
constexpr int KL_DEFAULT_PORT = 7150;
constexpr int KL_METHOD = 3;

enum KeloLoginAction : int { KL_CHECK = 0, KL_START = 1, KL_TICKET_START = 2, KL_TICKET_USER = 3 };

// State of one exchange: the socket and its receive buffer.
struct KLConnection {
    int socket;
    int timeout;  // seconds for sends and receives (ipc_answer_wait_seconds); 0 or less: none
    int position;
    int count;
    unsigned char buffer[KL_BUFFER_SIZE];
    int timed_out;  // a send or receive gave up after the time-out
};

// A request block as the daemon reads it.
struct KLRequest {
    int version;
    int method;
    int action;
    char user[KL_TEXT_MAX];
    char password[KL_TEXT_MAX];
    char boot[256];    // version 1
    char release[16];  // version 1
    char host[256];    // version 2
    char root[256];    // version 2
};

typedef int (*KLCryptFn)(const char *text, char *output, int size);
struct CryptMethodEntry {
    int method;
    KLCryptFn encrypt;
    KLCryptFn decrypt;
};

extern "C" {

// The socket (actions 1 and 2), 0 (actions 0 and 3) or -1 with a message in message
// (size bytes, always terminated), *status set and the transport error code set.
int KeloLoginV2(const char *host, int port, const char *user, const char *password, int action, const char *root,
                int *status, char *message, int size);
int KeloLogin(const char *host, int port, const char *user, const char *password, int action, const char *boot,
              int *status, char *message, int size);
// Action 3: 0 with the daemon's answer in name, or -1 with the reason in error.
int KeloLoginGetApplicationUserName(const char *host, const char *port, const char *root, const char *ticket,
                                    char *name, int name_size, char *error, int error_size);
void set_kelologin_errmsg(const char *text);
const char *get_kelologin_errmsg(void);
// The port given, else that of the service, else the default of the type.
int DetermineDaemonPort(int type, int port);
#ifdef _WIN32
// The port that the rexec configuration library <Windows directory>\kelo\bin\remcfg.dll
// answers through GetDaemonPortFromRegistry; 0 without the library, its entry or a port.
int remcfg_daemon_port(void);
#endif
const char *GetServiceName(int type);

// Scrambling: 1 success, 0 failure (also for a method not in the table).
int KLEncrypt(const char *text, char *output, int size, int method);
int KLDecrypt(const char *text, char *output, int size, int method);
const CryptMethodEntry *GetCryptMethod(int method);
int KLSimpleEncrypt(const char *text, char *output, int size);
int KLSimpleDecrypt(const char *text, char *output, int size);

// Primitives: 0 (or the value), -1 after logging with transport error 3.
int SendBytes(KLConnection *c, const void *bytes, int n);
int RecvBytes(KLConnection *c, int n);
int SendString(KLConnection *c, const char *text);
// Up to and including the zero byte; a longer text is cut to size - 1 and read on to its end.
int RecvString(KLConnection *c, char *buffer, int size);
int SendShort(KLConnection *c, int value);
int RecvShort(KLConnection *c, int *value);
int SendInt(KLConnection *c, long value);
int RecvInt(KLConnection *c, long *value);
// Exactly n bytes into out (null: dropped).
int RecvExact(KLConnection *c, void *out, int n);
int DiscardBytes(KLConnection *c, int n);
int SendRequestTag(KLConnection *c);
int RecvRequestTag(KLConnection *c, char *buffer, int size);

// Daemon side: a request block of version 1 or 2 (0), else -1 (the block is skipped).
int RecvKLRequestBlock(KLConnection *c, KLRequest *request);
int SendKLResponseBlock(KLConnection *c, int status, const char *message);

}  // extern "C"
