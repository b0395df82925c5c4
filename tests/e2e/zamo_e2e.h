// Starting the built zamo for a test: its converter library on the library path, none
// of the caller's zamo variables, and a short read time-out so a hang fails the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reply_decoder.h"
#include "request_encoder.h"
#include "temp_dir.h"
#include "zamo_process.h"

namespace e2e {

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline zamo_client::LaunchOptions zamoOptions(std::vector<std::string> arguments = {}, const Environment &extra = {}) {
    zamo_client::LaunchOptions options;
    options.program = ZAMO_PROGRAM;
    options.arguments = std::move(arguments);
    options.timeout = std::chrono::milliseconds(10000);
    options.environment = {{"LD_LIBRARY_PATH", std::string(UXSCONVERT_DIR)},
                           {"ZAMO_TRACE_FILE", std::nullopt},
                           {"ZAMO_TRACE_CURL", std::nullopt},
                           {"ZAMO_CAPTURE_INPUT", std::nullopt},
                           {"QVE_REM", std::nullopt},
                           {"KELO_LOADDUMMYCOMBO", std::nullopt},
                           {"QVE", "/opt/qve"}};
    for (const auto &entry : extra) options.environment.push_back(entry);
    return options;
}

inline std::unique_ptr<zamo_client::ZamoProcess> startZamo(std::vector<std::string> arguments = {},
                                                           const Environment &extra = {}) {
    return std::make_unique<zamo_client::ZamoProcess>(zamoOptions(std::move(arguments), extra));
}

// Sends one request and reads its reply: the echoed command, then '!' or an error.
struct Reply {
    char command = 0;
    bool success = false;
    zamo_client::ErrorAnswer error;
};

inline Reply readReplyHead(zamo_client::ReplyDecoder &decoder) {
    Reply reply;
    reply.command = decoder.readChar();
    char mark = decoder.readChar();
    if (mark == '?')
        reply.error = decoder.readErrorBody();
    else if (mark != '!')
        throw zamo_client::ProtocolError(std::string("no success or error mark: ") + mark);
    reply.success = mark == '!';
    return reply;
}

// The whole output of zamo for the given input, with its exit status and standard error.
struct Run {
    std::string output;
    zamo_client::ExitStatus status;
    std::string standardError;
};

inline Run runZamo(const std::string &input, std::vector<std::string> arguments = {}, const Environment &extra = {}) {
    auto zamo = startZamo(std::move(arguments), extra);
    zamo->send(input);
    zamo->closeInput();
    Run run;
    run.output = zamo->readToEnd();
    run.status = zamo->wait();
    run.standardError = zamo->standardError();
    return run;
}

// Runs zamo-client, with its options before the script's path, on a script against the
// built zamo; its output, status and errors.
inline Run runClient(const std::string &script, const Environment &extra = {},
                     std::vector<std::string> clientOptions = {}) {
    zamo_test::TempDir dir;
    dir.write("script", script);
    clientOptions.insert(clientOptions.end(), {"--zamo", ZAMO_PROGRAM, dir.file("script")});
    zamo_client::LaunchOptions options = zamoOptions(std::move(clientOptions), extra);
    options.program = ZAMO_CLIENT_PROGRAM;
    zamo_client::ZamoProcess client(options);
    Run run;
    run.output = client.readToEnd();
    run.status = client.wait();
    run.standardError = client.standardError();
    return run;
}

}  // namespace e2e
