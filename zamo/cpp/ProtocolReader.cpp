// The reading side of the command protocol, with input capture and element traces.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Application.h"
#include "BinaryMode.h"
#include "PrivateFile.h"
#include "ProtocolFormat.h"
#include "Tracer.h"
#include "al_1/secret_wipe.h"
#include "mb/utft/UxsConvert.h"

namespace {

// Input arrives in pieces of at most this size, so that memory follows real input.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

// Appends bytes that ReadBlock has just delivered to the file named by ZAMO_CAPTURE_INPUT, which
// is opened at the first call.
void Application::captureInput(const void *bytes, std::size_t n) {
    if (captureFile_ == nullptr) {
        // One attempt per process: a refused path is not tried again at every read.
        if (captureTried_) return;
        // Set before the variable is looked at, so an unset or empty one also settles the question
        // for later reads.
        captureTried_ = true;
        const char *path = std::getenv("ZAMO_CAPTURE_INPUT");
        if (path == nullptr || *path == '\0') return;
        captureFile_ = openPrivateFile(path, false);
        if (captureFile_ == nullptr) return;
        if (!setBinaryMode(captureFile_)) std::fputs("Could not set binary mode on capture input file.\n", stderr);
    }
    std::fwrite(bytes, 1, n, captureFile_);
}

// The element readers below get their bytes through here. It returns only after a successful read;
// end of input and failure leave as different exceptions, so callers need no status checks.
void Application::ReadBlock(void *buffer, std::size_t n) {
    const CommandInput::Status status = input_.Read(buffer, n);
    if (status == CommandInput::Status::Read) {
        captureInput(buffer, n);
        return;
    }
    _tracer.Trace("fread: feof = %d, ferror = %d, errno = %d\n", input_.AtEnd() ? 1 : 0, input_.HasFailed() ? 1 : 0,
                  errno);
    if (status == CommandInput::Status::End) throw IOExceptionEOF();
    throw IOException();
}

// Grows the string one piece at a time, so a large announced count costs memory only as bytes
// arrive: 150000 bytes are read as 65536, 65536 and 18928.
std::string Application::readBytes(std::int64_t n, bool secret) {
    std::string bytes;
    while (static_cast<std::int64_t>(bytes.size()) < n) {
        std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(n - bytes.size(), kReadChunk));
        std::size_t used = bytes.size();
        if (secret && used + piece > bytes.capacity()) {
            // Grown by hand: the block a secret's string gives up keeps nothing of it.
            std::string grown;
            // Doubling keeps the number of copies low for long texts; used + piece covers the
            // first piece, when the capacity is still small.
            grown.reserve(std::max(2 * bytes.capacity(), used + piece));
            grown.assign(bytes);
            wipe_secret(bytes);
            bytes.swap(grown);
        }
        bytes.resize(used + piece);
        ReadBlock(bytes.data() + used, piece);
    }
    return bytes;
}

char Application::ReadChar() {
    char byte;
    ReadBlock(&byte, 1);
    if (_tracer.IsTraceEnabled()) _tracer.Trace(" <c:'%s' ", Tracer::Printable(std::string_view(&byte, 1)).c_str());
    return byte;
}

void Application::ReadCharExpect(char) { ReadChar(); }

void Application::ReadComma() { ReadChar(); }

std::int32_t Application::ReadInteger() {
    unsigned char element[5];
    ReadBlock(element, sizeof element);
    std::uint32_t value = 0;
    // Starts at 1 because element[0] is the tag. The bytes 00 00 01 02 give 258; FF FF FF FE
    // becomes -2 in the cast to signed.
    for (int i = 1; i < 5; ++i) value = value << 8 | element[i];
    auto result = static_cast<std::int32_t>(value);
    _tracer.Trace(" <i:%d ", result);
    return result;
}

// Leaves out untouched when the value is absent, so a caller can set a default beforehand.
bool Application::ReadOptionalInteger(std::int32_t &out) {
    if (ReadChar() == protocol::kAbsent) return false;
    out = ReadInteger();
    return true;
}

// Reads tag, count and UTF-16BE bytes, then converts them to UXS. The whole element is consumed
// before conversion, so after a nullopt the next read still starts at the next element. With
// traceText false the text stays out of the trace and its working copies are wiped.
std::optional<std::string> Application::ReadString(bool traceText) {
    ReadChar();
    std::int32_t count = ReadInteger();
    // A count that no string can have is a broken request, not a reason to allocate.
    if (count < 0 || count > protocol::kMaxStringUnits) throw ApiException();
    const std::int64_t inputBytes = 2 * static_cast<std::int64_t>(count);
    std::string utf16 = readBytes(inputBytes, !traceText);
    // Its bytes are parsed: the input keeps no copy.
    if (!traceText) input_.WipeConsumed();
    if (traceText) {
        _tracer.Trace(" <s'");
        _tracer.TraceBytes(utf16.data(), utf16.size());
        _tracer.Trace("' ");
    }
    // Up to four bytes a unit and one for the end. At the largest accepted count, 536870911, this
    // is 2147483645, which still fits the 32-bit settings; a count of 0 gives one byte.
    const std::int64_t capacity = 4 * static_cast<std::int64_t>(count) + 1;
    std::vector<unsigned char> uxs(static_cast<std::size_t>(capacity));
    UxsConversionSettings settings{};
    settings.inputLength = static_cast<std::int32_t>(inputBytes);
    settings.maxCharacters = -1;
    settings.outputCapacity = static_cast<std::int32_t>(capacity);
    settings.flags = UXS_CONVERT_BIG_ENDIAN | UXS_CONVERT_NUL_ENDS_INPUT;
    int result =
        UxsConvertUtf16BytesToUxs(reinterpret_cast<const unsigned char *>(utf16.data()), uxs.data(), &settings);
    // A text that is not traced may hold secrets: the copies made on its way go.
    struct Wipe {
        bool on;
        std::string &utf16;
        std::vector<unsigned char> &uxs;
        // Runs on each way out, exceptions included. The guard is declared after both buffers and
        // so destroyed before them, once the returned string has been built; that string is left
        // to the caller to wipe.
        ~Wipe() {
            if (!on) return;
            wipe_secret(utf16);
            wipe_secret(uxs.data(), uxs.size());
        }
    } wipe{!traceText, utf16, uxs};
    if (result < 0 || result >= capacity) {
        _tracer.Trace("Conversion from utf16 to UXS failed, ret = %d\n", result);
        // The error answer is written only while conversionAnswered_ is unset; further bad texts
        // are just traced and returned as nullopt.
        if (!conversionAnswered_) output_.WriteError("22000", 205, "Conversion from utf16 to UXS failed");
        conversionAnswered_ = true;
        return std::nullopt;
    }
    const char *text = reinterpret_cast<const char *>(uxs.data());
    // The text ends at the first NUL within the converted bytes, even if result counts more.
    return std::string(text, strnlen(text, static_cast<std::size_t>(result)));
}

// nullopt has two meanings, an absent value or a failed conversion; the absent flag tells them
// apart.
std::optional<std::string> Application::ReadOptionalString(bool *absent) {
    bool isAbsent = ReadChar() == protocol::kAbsent;
    if (absent != nullptr) *absent = isAbsent;
    if (isAbsent) return std::nullopt;
    return ReadString();
}

// Reads entries for as long as the marker is ':'; the marker that ends the list is consumed too.
// An SQL NULL and a failed conversion both leave value null, and BindParameters would bind either
// as NULL, so conversionFailed is the caller's means of noticing the second.
Application::ParameterValueList Application::ReadListOfParameterValues(bool *conversionFailed) {
    ParameterValueList list;
    if (conversionFailed != nullptr) *conversionFailed = false;
    while (ReadChar() == protocol::kNextInList) {
        ParameterValue parameter{ReadInteger(), nullptr};
        ReadComma();
        bool absent = false;
        std::optional<std::string> text = ReadOptionalString(&absent);
        if (text)
            parameter.value = std::make_shared<const std::string>(std::move(*text));
        else if (!absent && conversionFailed != nullptr)
            *conversionFailed = true;
        // Adding at the front reverses the order: parameters sent as 1, 2, 3 are listed as 3, 2,
        // 1. Each entry carries its own number, so binding does not depend on position.
        list.push_front(std::move(parameter));
    }
    return list;
}
