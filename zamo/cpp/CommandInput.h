// The command input, read from its descriptor into a buffer of the server's own: stdio's
// buffer cannot be reached, and the bytes of a request that carried a secret must not stay
// in memory once they are parsed.
#pragma once

#include <cstddef>
#include <vector>

class CommandInput {
public:
    enum class Status { Read, End, Failed };

    // Reads from fd (not owned) from now on; what was buffered from an earlier one is dropped.
    void SetDescriptor(int fd);
    // Exactly n bytes into out; End or Failed when the input ends or fails before that.
    Status Read(void *out, std::size_t n);
    // Zeroes every byte already handed out and what earlier reads left behind; the bytes
    // not yet read stay.
    void WipeConsumed();
    bool AtEnd() const { return atEnd_; }
    bool HasFailed() const { return failed_; }

private:
    bool refill();

    int fd_ = 0;
    std::vector<unsigned char> buffer_;
    std::size_t next_ = 0;  // the next byte to hand out
    std::size_t end_ = 0;   // the end of the bytes read
    bool atEnd_ = false;
    bool failed_ = false;
};
