// The packets waiting for one driver, each framed by an SQLNWTbs4 item with its length.
#pragma once

#include "sql/NetWork/SQLTokenString.h"

struct _kfx_server;

class SQLPacketBuffer {
public:
    explicit SQLPacketBuffer(const _kfx_server *server) : server(server) {}

    const _kfx_server *GetKFXServer() const { return server; }
    // The bytes to send (pointing into the buffer) and their length.
    void GetString(const char *&bytes, int &length) const { packets.GetString(bytes, length); }
    // Appends the packet's length and then its bytes.
    void AddPacket(const SQLTokenString &packet);
    void Empty() { packets.Reset(); }
    Bool IsEmpty() const { return packets.Length() == 0; }
    void Log() const;

private:
    const _kfx_server *server;
    SQLTokenString packets;
};
