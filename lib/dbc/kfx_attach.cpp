// Attaching a driver: the connection (transport or the manual FIFOs), the version exchange,
// ATT_SERVER with its checks, then permissions, audit columns and the company map.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/tools_release.h"
#include "dbc/auditcols.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_commu.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_version_texts.h"
#include "dbc/tabledef.h"
#include "mb/uxs.h"
#include "nw_1/ipc.h"

namespace {

// Connects a driver and brings it to the point where it can take requests. kfx_attach_server opens
// the channel through attach_process or, with DB_MANUAL set, through two FIFOs; init_kfx_server
// exchanges versions, and ATT_SERVER then fetches the driver's limits and level. The requests
// share the global commu, which is cleared and filled before the call and holds the answer after
// it, so an answer has to be read before the next request. A step that ends the attach once the
// channel is stored detaches the server first.
constexpr int kServerBlockSize = 1024;
// The one ATT_SERVER error that does not end the attach.
constexpr int kCompanyMapMissing = 519;

bool tracing() { return kfx_debug_mask() & 0x2; }

void onChannelDeath(Stream *, void *) {
    // The handler is looked up when the channel dies, so one installed after the attach is used
    // too.
    if (KfxDeathHandler handler = kfx_server_death_handler()) handler();
}

// One request on the server's channel; 0, or -1 with kfx_errno.
int request(_kfx_server *server) {
    IpcStreams streams{server->in, server->out};
    return client_commu(&streams);
}

int exeSystem(_kfx_server *server, int code, const unsigned char *block, int length) {
    // Clearing the record keeps fields of an earlier request out of this one. The block is passed
    // by pointer and has to stay valid until request returns.
    commu = kfx_commu{};
    commu.code = EXE_SYSTEM;
    commu.exec_code = code;
    commu.block = block;
    commu.block_length = length;
    return request(server);
}

// A text answer of EXE_SYSTEM code 9 for the key, or null when the request failed.
bool propertyText(_kfx_server *server, uint32_t key, std::string &text) {
    // The key travels high byte first: 0x70 becomes 00 00 00 70.
    unsigned char block[4] = {static_cast<unsigned char>(key >> 24), static_cast<unsigned char>(key >> 16),
                              static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key)};
    if (exeSystem(server, KFX_SYS_PROPERTY, block, 4) != 0) return false;
    // The text is copied because the next request clears commu. An answer without a block gives an
    // empty text.
    text.assign(reinterpret_cast<const char *>(commu.block), commu.block != nullptr ? commu.block_length : 0);
    return true;
}

// A FIFO the client may use: a new one with mode 0600, or an existing FIFO of the
// effective user that no one else may read or write.
bool makeFifo(const std::string &path) {
#ifdef _WIN32
    // Windows has no FIFOs: drivers are started by hand only on POSIX.
    (void)path;
    errno = ENOSYS;
    return false;
#else
    if (mkfifo(path.c_str(), 0600) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link fails the FIFO test whatever it points to.
    if (lstat(path.c_str(), &st) != 0) return false;
    // Mode 0600 passes; 0640 leaves 040 under the mask and is refused. errno is set again because
    // the caller prints it.
    if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        errno = EEXIST;
        return false;
    }
    return true;
#endif
}

// An opened FIFO that is still the FIFO checked (never through a link); -1 otherwise.
int openFifo(const std::string &path, int mode) {
    int fd = open(path.c_str(), mode | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // Checks the opened descriptor rather than the path, since the name could have been given to
    // another file after makeFifo looked at it.
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

int attachManually(_kfx_server *server, const char *tag) {
    std::string tmp = get_qve_tmp();
    std::string toClient = tmp + "/dbs.to.client." + tag, toDriver = tmp + "/client.to.dbs." + tag;
    for (const std::string &path : {toClient, toDriver})
        if (!makeFifo(path)) {
            std::fprintf(stderr, "Can't create stream %s (error %d)\n", path.c_str(), errno);
            return -1;
        }
    // Has to come before the opens: opening a FIFO for reading blocks until a writer appears, and
    // the user must know to start the driver.
    std::fprintf(stderr, "Start database server '%s' manually\n", server->current->name);
    int in = openFifo(toClient, O_RDONLY);
    if (in < 0) {
        std::fprintf(stderr, "Can't open stream %s error %d\n", toClient.c_str(), errno);
        return -1;
    }
    // The driver has to open its writing end first as well. If it began with a blocking open of
    // its reading end, both sides would wait for each other.
    int out = openFifo(toDriver, O_WRONLY);
    if (out < 0) {
        std::fprintf(stderr, "Can't open stream %s error %d\n", toDriver.c_str(), errno);
        close(in);
        return -1;
    }
    // Both ends are open now, so the names are no longer needed; the FIFOs live on until their
    // descriptors are closed.
    unlink(toClient.c_str());
    unlink(toDriver.c_str());
    server->in = sdopen(in, "r");
    server->out = sdopen(out, "w");
    if (server->in == nullptr || server->out == nullptr) {
        // A stream that was made is closed with sclose; a descriptor whose sdopen failed still has
        // to be closed directly.
        if (server->in != nullptr)
            sclose(server->in);
        else
            close(in);
        if (server->out != nullptr)
            sclose(server->out);
        else
            close(out);
        server->in = server->out = nullptr;
        kfx_errno = 501;
        return -1;
    }
    return 0;
}

int fail(_kfx_server *server, int error) {
    kfx_detach_server(server);
    // Set after the detach, so that whatever the detach does to kfx_errno does not reach the
    // caller.
    kfx_errno = error;
    return -1;
}

}  // namespace

extern "C" int init_kfx_server(_kfx_server *server) {
    static const unsigned char version[4] = {0x00, 0x00, 0x04, 0x01};
    if (exeSystem(server, KFX_SYS_VERSION, version, sizeof version) != 0) {
        // Saved because the property requests below can overwrite kfx_errno, and the caller should
        // see the error of the version exchange.
        int error = kfx_errno;
        std::string releaseSet, releaseNumber;
        // The release number is asked for only when the release set was answered; otherwise it
        // stays empty.
        if (!propertyText(server, 0x70, releaseSet))
            releaseSet = "unknown, probably 7.1 or older";
        else
            propertyText(server, 0x71, releaseNumber);
        kfx_set_version_mismatch(releaseSet.c_str(), releaseNumber.c_str());
        kfx_errno = error;
        return -1;
    }
    unsigned char block[kServerBlockSize];
    const char *name = server->current->name;
    const char *driverArgs = server->current->driverArgs != nullptr ? server->current->driverArgs : "";
    // The length has to fit the single byte in front of the name, hence the limit of 255.
    size_t nameLength = std::strlen(name) > 255 ? 255 : std::strlen(name);
    size_t specLength = std::strlen(driverArgs);
    // The arguments take what is left of the block and are cut there: a name of 6 characters
    // leaves 1024 - 1 - 6 = 1017 bytes.
    if (specLength > sizeof block - 1 - nameLength) specLength = sizeof block - 1 - nameLength;
    block[0] = static_cast<unsigned char>(nameLength);
    std::memcpy(block + 1, name, nameLength);
    std::memcpy(block + 1 + nameLength, driverArgs, specLength);
    // The result is not looked at, so a driver that refuses this request is still attached.
    exeSystem(server, KFX_SYS_SERVER_NAME, block, static_cast<int>(1 + nameLength + specLength));
    return 0;
}

extern "C" int kfx_send_permission(_kfx_server *server) {
    commu = kfx_commu{};
    commu.code = PERMISSION;
    return request(server);
}

extern "C" int kfx_send_auditcols(_kfx_server *server) {
    // Skipping a server that is not an audit server counts as success.
    if ((server_kfx_type(server->current) & SERV_TYPE_MASK) != SERV_TYPE_AUDIT) {
        if (tracing())
            std::fprintf(stderr, "-- AUDITCOLS: auditcols not sent to server %p (not an audit server)\n",
                         static_cast<void *>(server));
        return 0;
    }
    commu = kfx_commu{};
    commu.code = AUDITCOLS;
    return request(server);
}

extern "C" int kfx_send_compnr_info(_kfx_server *server) {
    commu = kfx_commu{};
    commu.code = SEND_COMPNR;
    return request(server);
}

extern "C" int kfx_attach_server(_kfx_server *server) {
    errno = 0;
    const char *manual = std::getenv("DB_MANUAL");
    // The value of DB_MANUAL becomes the tag at the end of both FIFO names.
    if (manual != nullptr) {
        if (attachManually(server, manual) != 0) return -1;
    } else {
        IpcStreams streams{};
        int flags = 0;
        if (attach_process(server->current->name, &streams, 1, 0, nullptr, &flags) != 0) {
            if (tracing()) std::fprintf(stderr, "Client %s failed to connect %d\n", server->current->name, errno);
            return -1;
        }
        server->in = streams.input;
        server->out = streams.output;
        server->attach_flags = static_cast<uint32_t>(flags);
        // Both directions get the handler, so losing either one is noticed. The manual FIFOs do
        // not get it.
        IpcSetOnTermination(server->in, onChannelDeath, nullptr);
        IpcSetOnTermination(server->out, onChannelDeath, nullptr);
    }
    if (init_kfx_server(server) != 0) return fail(server, kfx_errno);

    commu = kfx_commu{};
    commu.code = ATT_SERVER;
    commu.server_id = server->server_id;
    commu.logon_name = kfx_info.logon_name;
    commu.tools_release = get_DT_version();
    commu.server_name = server->current->name;
    commu.server_spec = server->current->driverArgs != nullptr ? server->current->driverArgs : "";
    if (tracing())
        std::fprintf(stderr, "-> ATT_SERVER: server_id %d name '%s' type %d fformat %d tools VRC %s SQL protocol %d\n",
                     server->server_id, commu.server_name, static_cast<int>(server->current->flags & SERV_TYPE_MASK),
                     KFX_TOOLS_FILE_FORMAT, commu.tools_release, KFX_SQL_PROTOCOL);
    bool mapMissing = false;
    if (request(server) != 0) {
        if (kfx_errno != kCompanyMapMissing) {
            if (tracing()) std::fprintf(stderr, "<- ATT_SERVER failed error %d => do detach\n", kfx_errno);
            return fail(server, kfx_errno);
        }
        // Remembered here because kfx_errno is cleared before the map is sent.
        mapMissing = true;
    }
    char host[256] = "";
    // A local channel names no host: its id is the own host's.
    if (ipc_control(server->in, IPC_CTL_HOSTNAME, host) != 0) host[0] = '\0';
    server->host_id = dbc_layers.vorp_get_hid_host(host);
    // These fields are the ATT_SERVER answer and have to be copied before kfx_send_permission
    // clears commu.
    server->max_sessions = commu.max_sessions;
    server->pid = commu.driver_pid;
    server->level = static_cast<uint32_t>(commu.level_flags);
    server->idle_limit = static_cast<uint8_t>(commu.idle_limit);
    server->sql_protocol = commu.sql_protocol;
    // Only an equal protocol number is accepted; a higher one is refused like a lower one.
    if (server->sql_protocol != KFX_SQL_PROTOCOL) {
        if (tracing()) std::fprintf(stderr, "<- ATT_SERVER failed; incompatible SQL protocol => do detach\n");
        return fail(server, 511);
    }
    // Client and driver have to use the same character mode, so a difference in either direction
    // ends the attach with 402.
    int driverMode = (server->level & KFX_LEVEL_UTFT) ? UXS_MODE_UTFT : UXS_MODE_CLASSIC;
    if (driverMode != UxsGetMode()) {
        if (tracing())
            std::fprintf(stderr, "<- ATT_SERVER incompatible UxsMode: id %p pid %d sessions %d level %#o\n",
                         static_cast<void *>(server), server->pid, server->max_sessions, server->level);
        kfx_detach_server(server);
        kfx_errno = 402;
        log_mesg(__FILE__, __LINE__, "UxsMode configuration", 0, "Incompatible UxsMode for server %s\n",
                 server->current->name);
        return -1;
    }
    if (tracing())
        std::fprintf(stderr, "<- ATT_SERVER ok: id %p pid %d sessions %d level %#o SQL protocol %d%s\n",
                     static_cast<void *>(server), server->pid, server->max_sessions, server->level,
                     server->sql_protocol, (server->attach_flags & KFX_ATTACH_IN_PROCESS) ? " (combo driver)" : "");
    if (KFX_DEBUG & 0x1) dump_s_tree("attach server", 0);
    // After a tolerated 519 the old error is still set; clearing it lets the test below see only
    // what the next two requests report.
    kfx_errno = 0;
    // The results of this request and the next are not checked. Of their errors only 519 has an
    // effect here, as it causes the company map to be sent.
    kfx_send_permission(server);
    if (audit_using_auditcols()) kfx_send_auditcols(server);
    // A driver that said at attach time that it lacks the map gets it, whatever followed.
    if (mapMissing || kfx_errno == kCompanyMapMissing) {
        if (tracing()) std::fprintf(stderr, "-- ATT_SERVER: company map missing, sending it\n");
        if (kfx_send_compnr_info(server) != 0) return fail(server, kfx_errno);
    }
    return 0;
}
