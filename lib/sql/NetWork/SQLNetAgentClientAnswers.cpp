// The driver's answers: the packet handler files each under its statement (or answers a
// missing-dictionary request at once), and HandleReturnPacket hands them out, oldest first.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_commu.h"
#include "dbc/kfx_server.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLAgentDriverCalls.h"
#include "sql/NetWork/SQLAnswerReader.h"
#include "sql/NetWork/SQLNetAgentClient.h"

namespace {

using Stmt = SQLNetAgentClientStatementData;

// Splits the driver's reply into length-prefixed packets and deals with each by its kind.
// HandlePackets files a copy of each known statement's answer in that statement's pendingAnswers,
// while a request for missing dictionaries is served on the spot. HandleReturnPacket later takes
// the oldest filed answer and turns it into a row set, a state, a row count or an exception.
// Faults in the first stage go back as -1 with kfx_errno, in the second as exceptions.
constexpr int kEntrySize = 10;
// The two bytes after the name hold the company number, hence kEntrySize of 8 + 2 = 10.
constexpr int kTableNameLength = 8;

}  // namespace

int SQLNetAgentClient::HandlePackets(kfx_commu *commuRecord, long length) {
    Exchange alone;
    // Without an exchange in progress the findings go to a local one, so the code below needs no
    // null test.
    Exchange &current = exchange ? *exchange : alone;
    // Set before any parsing, so that an unreadable answer still counts as one the driver gave.
    current.answered = true;
    try {
        // A copy: a missing-dictionary exchange reuses the database client's receive buffer.
        SQLTokenString copy(reinterpret_cast<const char *>(commuRecord->sql_answer), static_cast<int>(length));
        SQLLogger &logger = *SQLLogger::Instance();
        if (logger.LogFlagIsSet(SQLLogger::CommunicationPackets)) {
            if (length > 0) {
                logger << "Client receiving packets: ";
                copy.Log();
            } else {
                logger << "Client receives no packets." << endl;
            }
        }
        while (!copy.AtEnd()) {
            SQLAnswerReader frame(copy, copy.Length(), "answer buffer");
            int packetLength = frame.Count("packet length");
            int start = copy.GetReadOffset();
            // Subtracting avoids an overflow in start + packetLength. With start 5 in a 60-byte
            // buffer a length of 55 is accepted and 56 fails.
            if (packetLength > copy.Length() - start)
                frame.Fail("packet of " + std::to_string(packetLength) + " bytes past the buffer's end");
            SQLAnswerReader packet(copy, start + packetLength, "answer packet");
            SQLNWToken kind = packet.Token("kind");
            switch (kind) {
                case SQLNWTResultSet:
                case SQLNWTEndOfSet:
                case SQLNWTNrRowsProcessed:
                case SQLNWTDiagRec:
                    fileAnswer(copy, start, packetLength);
                    break;
                case SQLNWTLanguageLevel:
                    packet.Bs4("language level");
                    packet.Bs4("language level");
                    break;
                case SQLNWTMissingDDs:
                    missingDictionaries(copy, start + packetLength, commuRecord);
                    break;
                default:
                    packet.Fail("unknown answer kind " + std::to_string(static_cast<int>(kind)));
            }
            // Goes by the frame's length, not by how far the packet was read: fileAnswer stops
            // after the SQL id and leaves the body unread.
            copy.SetReadOffset(start + packetLength);
        }
    } catch (const SQLException &fault) {
        const SQLString *text = fault.GetMessageText();
        current.fault.assign(text->GetString(), text->Length());
        LOG_MESG("SQL", 0, "%s", current.fault.c_str());
        kfx_errno = 511;
        return -1;
    } catch (const std::bad_alloc &) {
        kfx_errno = 501;
        return -1;
    } catch (const MissingDictionariesFailed &) {
        return -1;
    }
    return 0;
}

void SQLNetAgentClient::fileAnswer(SQLTokenString &copy, int start, int length) {
    SQLAnswerReader packet(copy, start + length, "answer packet");
    unsigned id = static_cast<unsigned>(packet.Bs4("SQL id"));
    // The statement may have been destroyed since its packet was sent. Its answer is dropped, and
    // the packets behind it are still handled.
    if (!findRecord(id)) {
        LOG_MESG("SQL", 0, "Driver answer for unknown SQL id %u dropped", id);
        return;
    }
    AddPacketToBufferedPackets(id, &copy, start, length);
}

void SQLNetAgentClient::AddPacketToBufferedPackets(unsigned id, const SQLTokenString *received, int start, int length) {
    const char *bytes;
    int total;
    received->GetString(bytes, total);
    // Keeps the packet from its kind token on, in a copy, since the received string dies with
    // HandlePackets. Appending keeps the order of arrival.
    Record(id)->pendingAnswers.push_back(std::make_unique<SQLTokenString>(bytes + start, length));
}

void SQLNetAgentClient::missingDictionaries(SQLTokenString &copy, int end, kfx_commu *commuRecord) {
    SQLAnswerReader body(copy, end, "MissingDDs answer");
    int n = body.Bs2("table count");
    if (n < 0) body.Fail("table count " + std::to_string(n) + " is negative");
    if (missingEntries.size() < static_cast<size_t>(kEntrySize) * n)
        missingEntries.resize(static_cast<size_t>(kEntrySize) * n);
    for (int i = 0; i < n; ++i) {
        unsigned char *entry = missingEntries.data() + kEntrySize * i;
        const char *name;
        unsigned short nameLength;
        body.Memory("table name", name, nameLength);
        // A shorter name is padded; the dictionary looks names up by their 8 bytes.
        std::memset(entry, 0, kTableNameLength);
        std::memcpy(entry, name, nameLength < kTableNameLength ? nameLength : kTableNameLength);
        short company = body.Bs2("company number");
        // High byte first: company 500 is 0x01F4 and gives 1 and 244. The cast to unsigned short
        // keeps a negative number's sign bits out of the shift.
        entry[8] = static_cast<unsigned char>(static_cast<unsigned short>(company) >> 8);
        entry[9] = static_cast<unsigned char>(company);
    }
    _kfx_session *session = exchange ? exchange->session : nullptr;
    if (!session) body.Fail("missing dictionaries asked outside a driver session's exchange");
    // The nested requests overwrite the database client's request record; the outer request
    // finds it as it left it.
    kfx_commu saved = *commuRecord;
    int result = sqlAgentDriverCalls.sendDictionaries(session, n, missingEntries.data(), -1);
    if (result == 0) {
        SQLTokenString packet;
        packet.AppendToken(SQLNWTPacketForDriver);
        packet.AppendToken(SQLNWTHandlePendingPackets);
        // The go-on packet travels in a buffer of its own, so packets queued for the driver are
        // not mixed into this nested request.
        SQLPacketBuffer pending(session->server);
        pending.AddPacket(packet);
        const char *bytes;
        int length;
        pending.GetString(bytes, length);
        result =
            sqlAgentDriverCalls.commuPackets(session->server, reinterpret_cast<const unsigned char *>(bytes), length);
    }
    int error = kfx_errno;
    *commuRecord = saved;
    // Put back after the restore, so the caller sees the number the nested calls left.
    kfx_errno = error;
    // Thrown only now, so that the outer request gets its record back after a failure too.
    if (result != 0) throw MissingDictionariesFailed();
}

SQLNetAgentClient::Status SQLNetAgentClient::HandleReturnPacket(Stmt *record) {
    if (record->pendingAnswers.empty()) return NoAnswer;
    std::unique_ptr<SQLTokenString> answer = std::move(record->pendingAnswers.front());
    // Removed before it is interpreted, so an answer that raises an exception is not delivered
    // again.
    record->pendingAnswers.pop_front();
    answer->SetReadOffset(0);
    SQLNWToken kind = answer->PeekToken();
    switch (kind) {
        case SQLNWTResultSet:
            record->rowExtractor ? record->rowExtractor->DefineRowSet(*answer)
                                 : throw SQLExUnknownNetWorkToken("ResultSet answer for a statement without output");
            record->state = Stmt::Executed;
            return RowSetAvailable;
        case SQLNWTEndOfSet:
            record->state = Stmt::Executed;
            return EndOfSetReached;
        default:
            break;
    }
    SQLAnswerReader reader(*answer, answer->Length(), kind == SQLNWTDiagRec ? "DiagRec answer" : "answer");
    reader.Token("kind");
    reader.Bs4("SQL id");
    if (kind == SQLNWTNrRowsProcessed) {
        int rows = reader.Count("rows processed");
        // Only a query becomes executed here; a searched DELETE or UPDATE keeps the state it had.
        if (record->isQuery) record->state = Stmt::Executed;
        record->rowsProcessed = rows;
        return RowsProcessed;
    }
    if (kind != SQLNWTDiagRec) reader.Fail("unknown answer kind " + std::to_string(static_cast<int>(kind)));
    // The driver's statement states, by the record state they give.
    static constexpr SQLNWToken states[] = {SQLNWTStmtNotCreated, SQLNWTStmtPrepared, SQLNWTStmtAttached,
                                            SQLNWTStmtExecuted};
    SQLNWToken state = reader.Token("statement state");
    const SQLNWToken *found = std::find(std::begin(states), std::end(states), state);
    if (found == std::end(states)) reader.Fail("unknown statement state " + std::to_string(static_cast<int>(state)));
    // The position in the table becomes the record's state, so the table's order must match those
    // numbers: SQLNWTStmtAttached is found at index 2 and gives 2. Set before the throw below, so
    // the record follows the driver even on an error.
    record->state = static_cast<int>(found - std::begin(states));
    const char *sqlState;
    unsigned short stateLength;
    reader.Memory("SQLSTATE", sqlState, stateLength);
    // Five characters and the terminator; the zero fill keeps a shorter SQLSTATE terminated.
    char stateText[6] = {};
    std::memcpy(stateText, sqlState, stateLength < 5 ? stateLength : 5);
    int native = reader.Bs4("native error code");
    const char *message;
    unsigned short messageLength;
    reader.Memory("message", message, messageLength);
    if (messageLength == 0) throw SQLException(stateText, native);
    throw SQLException(stateText, native, SQLString(message, messageLength));
}
