// The protocol writer: element encodings, error answers, row buffering and their traces.
#include "BufferedOutputFile.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstring>
#include <ctime>

#include "Application.h"
#include "sql/Statement/SQLStatement.h"
#include "al_1/kfx_error_texts.h"
#include "mb/utft/UxsConvert.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"
#include "vers/version.h"
#include "ProtocolFormat.h"
#include "Tracer.h"

namespace {

// Fills the bytes from the last to the first, taking the lowest eight bits each time: 258 in 4
// bytes becomes 00 00 01 02. Higher bits that do not fit are dropped.
void putBigEndian(unsigned char *out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value & 0xFF);
}

// A tag and its big-endian value, in place.
void putElement(char *out, char tag, std::uint64_t value, int bytes) {
    out[0] = tag;
    putBigEndian(reinterpret_cast<unsigned char *>(out) + 1, value, bytes);
}

// Builds the exception without throwing it, so that WriteString can first take back the space it
// had reserved.
SQLException conversionFailure(int result) {
    std::string text = "Conversion from UXS to utf16 failed, ret = " + std::to_string(result);
    return SQLException("22000", 205, SQLString(text.c_str()));
}

}  // namespace

BufferedOutputFile::~BufferedOutputFile() {
    // A reply left unfinished by a failure still goes out as far as it was written.
    if (file_ != nullptr) std::fwrite(reply_.data(), 1, replyUsed_, file_);
    // The stream is owned unless it is stdout. A row still waiting in the row buffer is not
    // written, since only reply_ goes out above.
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

// Rounds the old capacity plus n up to a multiple of kGrowthStep: with 1024 bytes and n = 10 the
// sum 2057 / 1024 gives 2 steps, 2048 bytes. Pointers that room gave out earlier are invalid
// afterwards.
void BufferedOutputFile::growRowBuffer(std::size_t n) {
    const std::size_t grown = (rowCapacity_ + n + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    // Allocated before the old buffer is let go, so a failed allocation leaves the collected row
    // as it was.
    std::unique_ptr<char[]> larger(new char[grown]);
    std::memcpy(larger.get(), rowBuffer_.get(), rowUsed_);
    rowBuffer_ = std::move(larger);
    rowCapacity_ = grown;
}

// The test for 0 matters because memcpy may not be given a null pointer even for no bytes, and an
// empty value may come with one.
void BufferedOutputFile::WriteBlock(const void *bytes, std::size_t n) {
    if (n != 0) std::memcpy(room(n), bytes, n);
}

void BufferedOutputFile::traceChar(char byte) {
    _tracer.Trace(" >c:'%s' ", Tracer::Printable(std::string_view(&byte, 1)).c_str());
}

void BufferedOutputFile::traceInteger(std::int32_t value) { _tracer.Trace(" >i:%d ", value); }

void BufferedOutputFile::WriteBoolean(bool value) {
    WriteChar(protocol::kBoolean);
    WriteChar(value ? protocol::kTrue : protocol::kFalse);
}

// Nine bytes, the tag and eight for the value. The cast to unsigned keeps the two's complement
// bits, so -1 goes out as eight bytes FF.
void BufferedOutputFile::WriteLong(std::int64_t value) {
    if (_tracer.IsTraceEnabled()) _tracer.Trace(" >l:%" PRId64 " ", value);
    putElement(room(9), protocol::kLong, static_cast<std::uint64_t>(value), 8);
}

void BufferedOutputFile::WriteString(const char *uxs, std::size_t length) {
    // The converter's settings are 32-bit: a text whose UTF-16 form cannot be counted there
    // is refused as too long for the output.
    if (length > static_cast<std::size_t>(INT32_MAX / 2 - 1)) throw conversionFailure(UXS_OUTPUT_TOO_SMALL);
    // The text is converted where the element goes, behind its tag and count: every UXS byte
    // gives at most one UTF-16 unit; the extra unit is room for a terminator.
    constexpr std::size_t kHead = 6;
    // The head is the string tag, the integer tag and four count bytes. "abc" reserves 6 + 6 + 2 =
    // 14 bytes; its 6 converted bytes leave 2 to give back, so the element takes 12.
    const std::size_t reserved = kHead + 2 * length + 2;
    // The pointer holds only until the next call of room, which may move the buffer; so the whole
    // element is reserved at once and nothing else is written before it is complete.
    char *element = room(reserved);
    unsigned char *utf16 = reinterpret_cast<unsigned char *>(element + kHead);
    UxsConversionSettings settings{};
    settings.inputLength = static_cast<std::int32_t>(length);
    settings.maxCharacters = -1;
    settings.outputCapacity = static_cast<std::int32_t>(2 * length);
    settings.flags = UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT;
    int result = UxsConvertUxsToUtf16Bytes(reinterpret_cast<const unsigned char *>(uxs), utf16, &settings);
    // A negative result is a failure; a result beyond the capacity is refused as well, because the
    // subtraction below would otherwise hand back the wrong amount.
    if (result < 0 || static_cast<std::size_t>(result) > 2 * length) {
        // Taken back before the throw, so that no half-made element stays in the reply or the row.
        giveBack(reserved);
        throw conversionFailure(result);
    }
    giveBack(reserved - kHead - static_cast<std::size_t>(result));
    element[0] = protocol::kString;
    // The count is in UTF-16 units, not bytes, so a character outside the basic plane counts as
    // two.
    putElement(element + 1, protocol::kInteger, static_cast<std::uint32_t>(result / 2), 4);
    // Traced only now, since the count comes before the text and is known only after the
    // conversion.
    if (_tracer.IsTraceEnabled()) {
        traceChar(protocol::kString);
        traceInteger(result / 2);
        _tracer.Trace(" >s'");
        _tracer.TraceBytes(utf16, static_cast<std::size_t>(result));
        _tracer.Trace("' ");
    }
}

void BufferedOutputFile::WriteString(const char *uxs) { WriteString(uxs, std::strlen(uxs)); }

// Adds neither tag nor length; a caller such as WriteRaw has to write those first.
void BufferedOutputFile::WriteBytes(const void *bytes, std::size_t n) {
    _tracer.TraceBytes(bytes, n);
    WriteBlock(bytes, n);
}

// Sends the bit pattern of the double, highest byte first: 1.0 becomes 3F F0 and six zero bytes.
void BufferedOutputFile::WriteReal(double value) {
    unsigned char bytes[8];
    putBigEndian(bytes, std::bit_cast<std::uint64_t>(value), 8);
    WriteChar(protocol::kReal);
    WriteBytes(bytes, sizeof bytes);
}

// The three parts are full integer elements with their own tags, so a date takes 1 + 3 * 5 = 16
// bytes.
void BufferedOutputFile::WriteDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    WriteChar(protocol::kDate);
    WriteInteger(year);
    WriteInteger(month);
    WriteInteger(day);
}

void BufferedOutputFile::WriteTimestamp(std::int64_t seconds) {
    WriteChar(protocol::kTimestamp);
    WriteLong(seconds);
}

// The second letter tells the client the unit and with it the width of what follows: days come as
// a 5-byte integer element, seconds as a 9-byte long element.
void BufferedOutputFile::WriteDaysInterval(std::int32_t days) {
    WriteChar(protocol::kInterval);
    WriteChar(protocol::kIntervalDays);
    WriteInteger(days);
}

void BufferedOutputFile::WriteSecondsInterval(std::int64_t seconds) {
    WriteChar(protocol::kInterval);
    WriteChar(protocol::kIntervalSeconds);
    WriteLong(seconds);
}

// The count here is in bytes, whereas WriteString counts UTF-16 units.
void BufferedOutputFile::WriteRaw(const void *bytes, std::size_t n) {
    WriteChar(protocol::kRaw);
    WriteInteger(static_cast<std::int32_t>(n));
    WriteBytes(bytes, n);
}

// snprintf cuts the text at 99 characters, so it is always terminated for WriteString.
void BufferedOutputFile::WriteVessingsetVersion() {
    char release[100];
    std::snprintf(release, sizeof release, "%s ( %s )", get_version(100), get_version(0));
    WriteString(release);
}

// The client reads the tag, the message, the state and the code in this order. The length decides
// and not a terminator, so the text may be a piece of a longer one; the other overloads end up
// here, too.
void BufferedOutputFile::WriteError(const char *sqlState, int code, const char *text, std::size_t length) {
    std::string message = length == 0 ? std::string(kfxerrorstr(code)) : std::string(text, length);
    WriteChar(protocol::kError);
    WriteString(message);
    WriteString(sqlState);
    WriteInteger(code);
    if (_tracer.IsTraceEnabled())
        _tracer.Trace("State=%s VendorCode=%d MessageText='%s'\n", Tracer::Printable(sqlState).c_str(), code,
                      Tracer::Printable(message).c_str());
}

void BufferedOutputFile::WriteError(const char *sqlState, int code, const char *text) {
    WriteError(sqlState, code, text, std::strlen(text));
}

void BufferedOutputFile::WriteError(const char *sqlState, int code, const std::string &text) {
    WriteError(sqlState, code, text.data(), text.size());
}

void BufferedOutputFile::WriteError(const char *sqlState, int code, const SQLString &text) {
    WriteError(sqlState, code, text.GetString(), text.Length());
}

void BufferedOutputFile::WriteError(const SQLException &exception) {
    WriteError(exception.GetSQLState(), exception.GetKFXError(), *exception.GetMessageText());
}

// Copies the record into local buffers first; when GetDiagRec reports anything but 0, no byte is
// written and the caller has no error answer in the reply.
void BufferedOutputFile::WriteError(SQLStatement &statement) {
    char state[6] = "";
    char message[2000] = "";
    long native = 0;
    if (statement.GetDiagRec(1, state, &native, message, sizeof message, nullptr, nullptr) != 0) return;
    WriteError(state, static_cast<int>(native), static_cast<const char *>(message));
}

// Arrays skip the null test and go out as a list in any case; one without elements is just the
// array tag and the end mark. Elements are written by the same method, so they may be null or
// arrays themselves.
void BufferedOutputFile::WriteValueStore(const SQLValueStore &value, bool localTime) {
    if (value.type != JSQL_ARRAY && value.IsNull()) {
        WriteAbsent();
        return;
    }
    switch (value.type) {
        case JSQL_INTEGER:
            WriteInteger(value.value.i);
            return;
        case JSQL_STRING:
            WriteString(reinterpret_cast<const char *>(value.Bytes()), value.Length());
            return;
        case JSQL_REAL:
            WriteReal(value.value.r);
            return;
        case JSQL_DATE: {
            // Day number 0 stands for no date and is sent as absent, before num_to_date could
            // judge it.
            if (value.value.i == 0) {
                WriteAbsent();
                return;
            }
            int year, month, day;
            if (num_to_date(value.value.i, &year, &month, &day) != 0) {
                std::string text = "Invalid date number " + std::to_string(value.value.i);
                throw SQLException("42I24", 205, SQLString(text.c_str()));
            }
            WriteDate(year, month, day);
            return;
        }
        case JSQL_TIMESTAMP: {
            std::int64_t seconds = value.value.l;
            // A value of 0 is passed on unshifted. For the others the local clock reading is
            // turned back into seconds as though it were UTC: in a zone one hour ahead, 3600
            // (01:00) reads 02:00 and goes out as 7200.
            if (localTime && seconds != 0) {
                // Local wall time of the program's own zone, written as if it were UTC.
                time_t utc = static_cast<time_t>(seconds);
                const struct tm *local = kelo_localtime(&utc);
                if (local == nullptr) {  // outside the years the zone rules cover
                    std::string text =
                        "Time stamp value " + std::to_string(seconds) + " cannot be converted from utc to local time";
                    throw SQLException("42I77", 205, SQLString(text.c_str()));
                }
                struct tm wall = *local;
                seconds = kelo_timegm(&wall);
            }
            WriteTimestamp(seconds);
            return;
        }
        case JSQL_INTERVAL_DAYS:
            WriteDaysInterval(value.value.i);
            return;
        case JSQL_INTERVAL_SECONDS:
            WriteSecondsInterval(value.value.l);
            return;
        case JSQL_ARRAY:
            WriteChar(protocol::kArray);
            // Two elements give the array tag, mark, value, mark, value, end mark; no count is
            // sent, so the end mark is what closes the list.
            for (int i = 0; i < value.ElementCount(); ++i) {
                WriteNextInList();
                WriteValueStore(value.Element(i), localTime);
            }
            WriteEndOfList();
            return;
        case JSQL_RAW:
            WriteRaw(value.Bytes(), value.Length());
            return;
        default: {
            // Writing nothing would leave the client a row it cannot parse.
            std::string text = "A value of SQL type " + std::to_string(value.type) + " cannot be sent to the client";
            throw SQLException("22000", 205, SQLString(text.c_str()));
        }
    }
}

// A column that throws leaves the earlier ones already written; they have to be dropped with
// ForgetBuffer or DiscardAnswer. No column pointer may be null, and a row without columns is just
// the end mark.
void BufferedOutputFile::WriteRow(std::span<const SQLValueStore *const> columns, bool localTime) {
    for (const SQLValueStore *column : columns) {
        WriteNextInList();
        WriteValueStore(*column, localTime);
    }
    WriteEndOfList();
    if (_tracer.IsTraceEnabled()) _tracer.Trace("\n");
}

void BufferedOutputFile::WriteSQLType(int sqlType) {
    // A type can have several letters, and each is sent as a character of its own.
    for (const protocol::TypeLetters &entry : protocol::kTypeLetters)
        if (entry.sqlType == sqlType)
            for (const char *letter = entry.letters; *letter != '\0'; ++letter) WriteChar(*letter);
}

// Appends the collected row to the reply. Buffering must be switched off first, or WriteBlock
// would copy the row back into the row buffer. With nothing collected it adds nothing.
void BufferedOutputFile::FlushBuffer() {
    buffering_ = false;
    WriteBlock(rowBuffer_.get(), rowUsed_);
    rowUsed_ = 0;
}

// Drops the row but keeps the grown capacity for the next one.
void BufferedOutputFile::ForgetBuffer() {
    buffering_ = false;
    rowUsed_ = 0;
}

// Goes back to the mark of BeginAnswer: with the mark at 40 and 100 bytes written, 40 stay. The
// minimum keeps the reply from growing, should the mark lie beyond its end.
void BufferedOutputFile::DiscardAnswer() {
    ForgetBuffer();
    replyUsed_ = std::min(answerStart_, replyUsed_);
}

// A row still being buffered joins the reply first. An empty reply counts as written, while a
// missing stream or a short write is a failure.
void BufferedOutputFile::Flush() {
    FlushBuffer();
    const bool written = file_ != nullptr && std::fwrite(reply_.data(), 1, replyUsed_, file_) == replyUsed_;
    // Reset before the result is looked at, so that a reply that failed halfway is not sent again
    // by the next Flush or by the destructor.
    replyUsed_ = 0;
    answerStart_ = 0;
    if (!written) {
        std::fprintf(stderr, "fwrite: feof = %d, ferror = %d\n", file_ ? std::feof(file_) : 0,
                     file_ ? std::ferror(file_) : 1);
        throw Application::IOException();
    }
    if (std::fflush(file_) != 0) {
        std::fprintf(stderr, "fflush: feof = %d, ferror = %d\n", std::feof(file_), std::ferror(file_));
        throw Application::IOException();
    }
}
