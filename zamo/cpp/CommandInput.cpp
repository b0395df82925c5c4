// Reading the command input without stdio.
#include "CommandInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "al_1/secret_wipe.h"

namespace {

// As large as stdio's pieces of a pipe or file, so that a request costs as few reads.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

void CommandInput::SetDescriptor(int fd) {
    if (!buffer_.empty()) wipe_secret(buffer_.data(), buffer_.size());
    fd_ = fd;
    next_ = end_ = 0;
    atEnd_ = failed_ = false;
}

bool CommandInput::refill() {
    if (buffer_.empty()) buffer_.resize(kBufferSize);
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            next_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0)
            atEnd_ = true;
        else
            failed_ = true;
        return false;
    }
}

CommandInput::Status CommandInput::Read(void *out, std::size_t n) {
    auto *to = static_cast<unsigned char *>(out);
    while (n > 0) {
        if (next_ == end_ && !refill()) return failed_ ? Status::Failed : Status::End;
        std::size_t piece = std::min(n, end_ - next_);
        std::memcpy(to, buffer_.data() + next_, piece);
        to += piece;
        next_ += piece;
        n -= piece;
    }
    return Status::Read;
}

void CommandInput::WipeConsumed() {
    if (buffer_.empty()) return;
    wipe_secret(buffer_.data(), next_);
    // What earlier, longer reads left behind the bytes read.
    wipe_secret(buffer_.data() + end_, buffer_.size() - end_);
}
