// The answers of the CAS stand-in, chosen by the proxy-granting ticket of the request.
#pragma once

#include <string>

namespace cas_standin {

struct Answer {
    int status = 200;
    std::string contentType = "text/xml";
    std::string body;
};

// The answer to a proxy request with the decoded pgt and targetService; counter makes each
// issued ticket unique.
Answer proxyAnswer(const std::string &pgt, const std::string &targetService, unsigned long counter);

// Percent-decoding of a query value ("+" is a blank); false on a malformed escape.
bool decode(const std::string &in, std::string &out);

}  // namespace cas_standin
