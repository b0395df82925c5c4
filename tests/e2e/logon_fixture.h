// Init's log-on against copies of the sample installation: the installation copy and a
// fixture that starts zamo, logs on, starts and stops sessions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sample_copy.h"
#include "zamo_e2e.h"

namespace e2e {

using namespace zamo_client;

// The sample copy with the environment that makes zamo log on as one of its users.
class Installation : public SampleCopy {
public:
    e2e::Environment environment(const std::string &user) const { return {{"QVE", root()}, {"QVE_USER", user}}; }
};

struct InitAnswer {
    e2e::Reply reply;
    std::vector<std::string> fields;  // release, language, package combination, user name
};

class LogOn : public testing::Test {
protected:
    void start(const std::string &user) {
        zamo_ = e2e::startZamo({}, installation_.environment(user));
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
    }
    InitAnswer init() {
        zamo_->send(initRequest(""));
        InitAnswer answer;
        answer.reply = e2e::readReplyHead(*decoder_);
        if (answer.reply.success)
            for (int i = 0; i < 4; ++i) {
                if (i) decoder_->expect(',', "separator");
                answer.fields.push_back(decoder_->readString());
            }
        decoder_->expect(';', "end of reply");
        return answer;
    }
    e2e::Reply startSession(const std::string &name, const std::string &options, std::int32_t *id) {
        zamo_->send(startSessionRequest(name, options));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        if (reply.success) *id = decoder_->readInteger();
        decoder_->expect(';', "end of reply");
        return reply;
    }
    e2e::Reply stopSession(std::int32_t id) {
        zamo_->send(stopSessionRequest(id));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        decoder_->expect(';', "end of reply");
        return reply;
    }
    void exitCleanly() {
        zamo_->send(exitRequest());
        EXPECT_EQ(zamo_->readToEnd(), "X!;");
        EXPECT_TRUE(zamo_->wait().exitedWith(0));
    }
    std::string log() const { return installation_.read("log/log.zamo"); }

    Installation installation_;
    std::unique_ptr<ZamoProcess> zamo_;
    std::unique_ptr<ReplyDecoder> decoder_;
};

}  // namespace e2e

using e2e::Installation;
using e2e::LogOn;
