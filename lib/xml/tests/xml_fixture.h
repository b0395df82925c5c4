// A context in an allocation id of its own for each test, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "xml/xml.h"

// Gives each test a fresh id and context, and frees the context before the id it was allocated in.
// Nodes a test leaves behind go with the context. Reads within a test share one context and one
// error buffer, so the buffer tells about the latest read.
class XmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        id_ = mal_reserve_id(0, 1024, nullptr, "xmltest");
        ctx_ = xmlCreateContext(id_);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        // The tracer is process-wide: left installed, it would carry over into later tests and
        // keep freed nodes from being reused there.
        xmlSetLogTracer(nullptr);
        xmlDeleteContext(ctx_);
        mal_free_id(id_);
    }
    XmlNode *Read(const std::string &text, int mode = 0) {
        XmlNode *root = xmlReadFromBufferExt(text.data(), static_cast<long>(text.size()), error_, mode, ctx_, nullptr);
        return root;
    }
    static std::string Data(XmlNode *node) {
        char buffer[4096];
        if (xmlGetData(node, buffer, sizeof buffer) != 0) return "<invalid>";
        return buffer;
    }
    static std::string Write(XmlNode *first, int indent = 0) {
        char buffer[8192];
        int n = xmlWriteToBuffer(buffer, sizeof buffer, first, nullptr, indent, nullptr);
        return n < 0 ? "error " + std::to_string(n) : std::string(buffer, static_cast<std::size_t>(n));
    }
    MalId id_ = 0;
    XmlContext *ctx_ = nullptr;
    char error_[120] = {};
};
