// The real zamo started through the client library, logged on with one session: the client
// side of the benchmarks that drive zamo.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reply_decoder.h"
#include "request_encoder.h"
#include "zamo_process.h"

// zamo's output, counted: the reply bytes of the pipe floors.
struct CountedReplies : zamo_client::ByteSource {
    zamo_client::ZamoProcess &process;
    std::size_t bytes = 0;
    explicit CountedReplies(zamo_client::ZamoProcess &p) : process(p) {}
    std::string read(std::size_t n) override {
        bytes += n;
        return process.read(n);
    }
    char readByte() override {
        ++bytes;
        return process.readByte();
    }
    std::string_view view(std::size_t n) override {
        bytes += n;
        return process.view(n);
    }
};

struct ZamoSession {
    std::unique_ptr<zamo_client::ZamoProcess> process;
    std::unique_ptr<CountedReplies> replies;
    std::unique_ptr<zamo_client::ReplyDecoder> decoder;
    std::int32_t session = 0;
    explicit ZamoSession(const std::vector<std::pair<std::string, std::optional<std::string>>> &environment) {
        zamo_client::LaunchOptions options;
        options.program = ZAMO_PROGRAM;
        options.environment = environment;
        options.timeout = std::chrono::milliseconds(120000);
        process = std::make_unique<zamo_client::ZamoProcess>(options);
        replies = std::make_unique<CountedReplies>(*process);
        decoder = std::make_unique<zamo_client::ReplyDecoder>(*replies);
        if (request(zamo_client::initRequest("")).rfind("I !", 0) != 0) std::abort();
        session = std::stoi(request(zamo_client::startSessionRequest("bench")).substr(6));
    }
    std::string request(const std::string &bytes) {
        process->send(bytes);
        return decoder->describeReply();
    }
    // zamo ends as at a client's end of input, logging off and ending its drivers.
    ~ZamoSession() {
        try {
            process->wait();
        } catch (const zamo_client::ReadTimeout &) {
        }
    }
    ZamoSession(const ZamoSession &) = delete;
    ZamoSession &operator=(const ZamoSession &) = delete;
    // A request and its reply as the exchange of a pipe floor: (bytes asked, bytes answered).
    std::pair<std::size_t, std::size_t> exchange(const std::string &bytes, std::string *reply = nullptr) {
        const std::size_t before = replies->bytes;
        std::string answer = request(bytes);
        if (reply) *reply = std::move(answer);
        return {bytes.size(), replies->bytes - before};
    }
    // The bytes zamo has read and written through system calls (its pipes, files and log).
    std::pair<std::size_t, std::size_t> ioBytes() const {
        std::ifstream io("/proc/" + std::to_string(process->pid()) + "/io");
        std::size_t read = 0, written = 0;
        for (std::string name; io >> name;) {
            std::size_t value = 0;
            io >> value;
            if (name == "rchar:") read = value;
            if (name == "wchar:") written = value;
        }
        return {read, written};
    }
    std::int32_t prepare(const std::string &text) {
        return std::stoi(request(zamo_client::prepareRequest(session, text)).substr(6));
    }
};
