// Framing of queued packets and their trace.
#include "sql/NetWork/SQLPacketBuffer.h"

#include "sql/Logger/SQLLogger.h"

// The length does not count its own item. The bytes are copied, so the caller may reuse the packet
// at once, as queueScratch does with scratch.
void SQLPacketBuffer::AddPacket(const SQLTokenString &packet) {
    packets.AppendBs4(packet.Length());
    packets.AppendTokenString(packet);
}

void SQLPacketBuffer::Log() const {
    SQLLogger &logger = *SQLLogger::Instance();
    if (!logger.LogFlagIsSet(SQLLogger::Always)) return;
    logger << "SQLPacketBuffer(" << incind << "packets: ";
    packets.Log();
    logger << ")" << endl << decind;
}
