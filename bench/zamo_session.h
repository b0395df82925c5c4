// The real zamo started through the client library, logged on with one session: the client
// side of the benchmarks that drive zamo.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reply_decoder.h"
#include "request_encoder.h"
#include "zamo_process.h"

struct ZamoSession {
    std::unique_ptr<zamo_client::ZamoProcess> process;
    std::unique_ptr<zamo_client::ReplyDecoder> decoder;
    std::int32_t session = 0;
    explicit ZamoSession(const std::vector<std::pair<std::string, std::optional<std::string>>> &environment) {
        zamo_client::LaunchOptions options;
        options.program = ZAMO_PROGRAM;
        options.environment = environment;
        options.timeout = std::chrono::milliseconds(120000);
        process = std::make_unique<zamo_client::ZamoProcess>(options);
        decoder = std::make_unique<zamo_client::ReplyDecoder>(*process);
        if (request(zamo_client::initRequest("")).rfind("I !", 0) != 0) std::abort();
        session = std::stoi(request(zamo_client::startSessionRequest("bench")).substr(6));
    }
    std::string request(const std::string &bytes) {
        process->send(bytes);
        return decoder->describeReply();
    }
    std::int32_t prepare(const std::string &text) {
        return std::stoi(request(zamo_client::prepareRequest(session, text)).substr(6));
    }
};
