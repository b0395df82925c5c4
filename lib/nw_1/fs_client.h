// Remote files: names of the form "machine!path" and ":user:passwd:qve@machine!path" are
// served by a file-server process on that host, one per host and log-on name.
#pragma once

struct Stream;

// One file-server process: host, log-on name and the channel to it.
struct FsServer {
    int id;  // handles refer to their server by id: a server that broke is simply gone
    char host[32];
    char logon[257];
    Stream *input;
    Stream *output;
    FsServer *next;
};

extern "C" {

// Installs the file-server client as the stream layer's remote-file operations.
void remote_files_install(void);
// Sends the end request to every file server, closes their channels and frees them.
void close_stream_servers(void);
// The server of the first candidate of name whose host can be reached (that candidate
// becomes the last expanded name); null when none can.
FsServer *host_explode_node(const char *name);

}  // extern "C"
