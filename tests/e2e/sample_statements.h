// A fixture for statements through zamo on a copy of the sample installation: log-on,
// sessions, prepare, execute and fetch, with the rows' first integers collected.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sample_copy.h"
#include "zamo_e2e.h"

namespace e2e {

// The running children of parent with that program name.
inline std::vector<pid_t> childrenNamed(pid_t parent, const std::string &name) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent *entry = readdir(proc)) {
        // Names that are not numbers, such as "self", become 0 and are skipped below.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // A program name may itself hold blanks and parentheses, so it runs from the first "(" to
        // the last ")": in "42 (a) b) S 7" the name is "a) b". A process that has ended since
        // readdir leaves the line empty and is passed over.
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // The kernel cuts a program's name in stat to 15 characters, so a longer name finds
        // nothing here.
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

class SampleStatements : public testing::Test {
protected:
    // wait: how long any one reply may take.
    void start(const std::string &user, Environment extra = {},
               std::chrono::milliseconds wait = std::chrono::milliseconds(10000)) {
        Environment environment = installation_.environment(user);
        environment.insert(environment.end(), extra.begin(), extra.end());
        zamo_client::LaunchOptions options = zamoOptions({}, environment);
        options.timeout = wait;
        zamo_ = std::make_unique<zamo_client::ZamoProcess>(options);
        decoder_ = std::make_unique<zamo_client::ReplyDecoder>(*zamo_);
        // A failed ASSERT leaves only this helper; the test body goes on unless it checks for the
        // failure itself.
        ASSERT_EQ(request(zamo_client::initRequest("")).substr(0, 3), "I !");
    }
    std::int32_t session(const std::string &name) {
        const std::string reply = request(zamo_client::startSessionRequest(name));
        EXPECT_EQ(reply.substr(0, 5), "S ! i") << reply;
        // The number starts at index 6, after the five characters checked above and one separator.
        return std::stoi(reply.substr(6));
    }
    std::string request(const std::string &bytes) {
        // Each request is followed by reading its one reply, which keeps requests and replies in
        // step on the shared process.
        zamo_->send(bytes);
        return decoder_->describeReply();
    }
    std::int32_t prepare(std::int32_t in, const std::string &text) {
        const std::string reply = request(zamo_client::prepareRequest(in, text));
        EXPECT_EQ(reply.substr(0, 5), "P ! i") << text << ": " << reply;
        // A reply too short to hold a number gives 0, so the caller goes on after the recorded
        // failure instead of ending in an exception.
        return reply.size() > 6 ? std::stoi(reply.substr(6)) : 0;
    }
    // Every batch up to the end of data.
    std::vector<std::string> fetchAll(std::int32_t id) {
        std::vector<std::string> batches;
        // The limit of 100 batches ends the loop even if the replies go on announcing more. A
        // reply without "b:f" is the last one and is kept too, and so is an error reply.
        for (int i = 0; i < 100; ++i) {
            batches.push_back(request(zamo_client::fetchRequest(id)));
            if (batches.back().find("b:f") == std::string::npos) break;
        }
        return batches;
    }
    // The first column's integers of a statement's rows, executed in the company.
    std::vector<int> keys(std::int32_t in, const std::string &text, std::optional<int> company = std::nullopt) {
        const std::int32_t id = prepare(in, text);
        EXPECT_EQ(request(zamo_client::executeRequest(id, {}, company)), "E !") << text;
        // All batches are fetched before the statement is closed, because the id is used for both.
        std::vector<int> out = firstIntegers(fetchAll(id));
        EXPECT_EQ(request(zamo_client::closeStatementRequest(id)), "C !");
        return out;
    }
    // The first column's integers of the rows in replies (other replies contribute none).
    static std::vector<int> firstIntegers(const std::vector<std::string> &replies) {
        std::vector<int> out;
        for (const std::string &batch : replies) {
            std::istringstream words(batch);
            std::string word, previous;
            while (words >> word) {
                // Only a value right after a lone ":" counts as a first column: ": i:5 i:6" gives
                // 5 and not 6. A bare "i:" has no digits and is left out, which spares stoi an
                // empty string.
                if (previous == ":" && word.rfind("i:", 0) == 0 && word.size() > 2)
                    out.push_back(std::stoi(word.substr(2)));
                previous = word;
            }
        }
        return out;
    }
    Installation installation_;
    std::unique_ptr<zamo_client::ZamoProcess> zamo_;
    // Declared after zamo_, so it is destroyed before the process it was built on.
    std::unique_ptr<zamo_client::ReplyDecoder> decoder_;
};

}  // namespace e2e
