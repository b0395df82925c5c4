// Security attributes of a driver pipe: the current user and SYSTEM, nobody else.
#pragma once

#include <windows.h>

#include <memory>

class PipeSecurity {
public:
    // False (the last-error code says why) when the descriptor cannot be built.
    bool build();
    SECURITY_ATTRIBUTES *attributes() { return &attributes_; }

private:
    std::unique_ptr<unsigned char[]> user_buffer_, acl_buffer_;
    alignas(8) unsigned char system_sid_[SECURITY_MAX_SID_SIZE];
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
};
