// An application object whose input is a given byte string and whose output is kept
// in memory, for tests of the protocol codec.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Application.h"
#include "converter_path.h"

class ProtocolTest : public testing::Test {
protected:
    void SetUp() override {
        useBuiltConverterLibrary();
        app_ = std::make_unique<Application>("zamo");
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        app_->Output().SetOutputFile(out_);
    }

    void feed(const std::string &bytes) {
        std::FILE *in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), in);
        std::rewind(in);
        app_->SetInput(in);
    }

    // Everything written so far.
    std::string written() {
        app_->Output().Flush();
        long size = std::ftell(out_);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::rewind(out_);
        std::size_t got = std::fread(bytes.data(), 1, bytes.size(), out_);
        bytes.resize(got);
        std::fseek(out_, 0, SEEK_END);
        return bytes;
    }

    std::unique_ptr<Application> app_;
    std::FILE *out_ = nullptr;
};
