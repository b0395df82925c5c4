// The writer of the command protocol: every reply element goes through it, into the reply
// or, while buffering a fetched row, into the row buffer. A reply reaches the output
// stream whole at Flush, so an answer that cannot be written whole can still be replaced.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ProtocolFormat.h"
#include "Tracer.h"
#include "sql/Common/SQLString.h"
#include "sql/Exception/SQLException.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLStatement;

class BufferedOutputFile {
public:
    BufferedOutputFile() : rowBuffer_(new char[kGrowthStep]), rowCapacity_(kGrowthStep), reply_(kGrowthStep) {}
    ~BufferedOutputFile();
    BufferedOutputFile(const BufferedOutputFile &) = delete;
    BufferedOutputFile &operator=(const BufferedOutputFile &) = delete;

    // The writer collects each reply itself: the stream gets no buffer of its own, so that a
    // reply leaves in one write.
    void SetOutputFile(std::FILE *stream) {
        if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
        file_ = stream;
    }
    std::FILE *OutputFile() const { return file_; }
    bool HasOutputFile() const { return file_ != nullptr; }

    void WriteBlock(const void *bytes, std::size_t n);
    // The markers and integers of every fetched row pass here: inline, traced out of line.
    void WriteChar(char byte) {
        if (_tracer.IsTraceEnabled()) traceChar(byte);
        *room(1) = byte;
    }
    void WriteComma() { WriteChar(protocol::kComma); }
    void WriteNextInList() { WriteChar(protocol::kNextInList); }
    void WriteEndOfList() { WriteChar(protocol::kEndOfList); }
    void WriteSuccess() { WriteChar(protocol::kSuccess); }
    void WriteAbsent() { WriteChar(protocol::kAbsent); }
    void WriteBoolean(bool value);
    void WriteInteger(std::int32_t value) {
        if (_tracer.IsTraceEnabled()) traceInteger(value);
        char *element = room(5);
        element[0] = protocol::kInteger;
        const auto bits = static_cast<std::uint32_t>(value);
        element[1] = static_cast<char>(bits >> 24);
        element[2] = static_cast<char>(bits >> 16);
        element[3] = static_cast<char>(bits >> 8);
        element[4] = static_cast<char>(bits);
    }
    void WriteLong(std::int64_t value);
    // A string element of UXS text; throws SQLException 22000/205 when it does not convert.
    void WriteString(const char *uxs, std::size_t length);
    void WriteString(const char *uxs);
    void WriteString(const std::string &uxs) { WriteString(uxs.data(), uxs.size()); }
    void WriteBytes(const void *bytes, std::size_t n);
    void WriteReal(double value);
    void WriteDate(std::int32_t year, std::int32_t month, std::int32_t day);
    void WriteTimestamp(std::int64_t seconds);
    void WriteDaysInterval(std::int32_t days);
    void WriteSecondsInterval(std::int64_t seconds);
    void WriteRaw(const void *bytes, std::size_t n);
    void WriteVessingsetVersion();
    // Error answers; an empty message takes the text of the code (kfxerrorstr).
    void WriteError(const SQLException &exception);
    // The statement's first diagnostic record; nothing when it has none.
    void WriteError(SQLStatement &statement);
    void WriteError(const char *sqlState, int code, const char *text, std::size_t length);
    void WriteError(const char *sqlState, int code, const char *text);
    void WriteError(const char *sqlState, int code, const std::string &text);
    void WriteError(const char *sqlState, int code, const SQLString &text);
    // One result value by its type; localTime shifts a time stamp to local wall time.
    // Throws SQLException for a date number out of range and for types the protocol
    // cannot carry (ML_STRING, BLOB), so that the row being collected is dropped whole.
    void WriteValueStore(const SQLValueStore &value, bool localTime);
    // ':' and the value of every column, then '.'.
    void WriteRow(std::span<const SQLValueStore *const> columns, bool localTime);
    // The letters of a column or parameter type; nothing for a type without letters.
    void WriteSQLType(int sqlType);

    void StartBuffering() { buffering_ = true; }
    void FlushBuffer();
    void ForgetBuffer();
    // Hands the reply to the output stream in one write and flushes it; IOException when
    // either fails.
    void Flush();

    // An answer starts here: what is written from now on can be taken back with
    // DiscardAnswer until the next Flush (a row being buffered included).
    void BeginAnswer() { answerStart_ = replyUsed_; }
    void DiscardAnswer();

    // Row-buffer state, for tests of the buffering rules.
    std::size_t BufferedBytes() const { return rowUsed_; }
    std::size_t BufferCapacity() const { return rowCapacity_; }

    static constexpr std::size_t kGrowthStep = 1024;

private:
    // Room for n more bytes where the writer writes now (the row buffer while buffering, else
    // the reply); every element is put there in place.
    char *room(std::size_t n) {
        if (buffering_) {
            if (rowUsed_ + n > rowCapacity_) growRowBuffer(n);
            char *at = rowBuffer_.get() + rowUsed_;
            rowUsed_ += n;
            return at;
        }
        if (replyUsed_ + n > reply_.size()) reply_.resize(std::max(2 * reply_.size(), replyUsed_ + n));
        char *at = reply_.data() + replyUsed_;
        replyUsed_ += n;
        return at;
    }
    void growRowBuffer(std::size_t n);
    static void traceChar(char byte);
    static void traceInteger(std::int32_t value);
    // Takes back the last n bytes that room gave.
    void giveBack(std::size_t n) { (buffering_ ? rowUsed_ : replyUsed_) -= n; }

    std::FILE *file_ = nullptr;
    bool buffering_ = false;
    std::unique_ptr<char[]> rowBuffer_;
    std::size_t rowUsed_ = 0, rowCapacity_;
    std::vector<char> reply_;  // its first replyUsed_ bytes are written since the last Flush
    std::size_t replyUsed_ = 0;
    std::size_t answerStart_ = 0;
};
