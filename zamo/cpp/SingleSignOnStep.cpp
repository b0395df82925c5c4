// The single-sign-on step of Init: a proxy ticket from the CAS server before anything of
// the database layer starts.
#include "Application.h"
#include "SingleSignOn.h"

bool Application::signOn() {
    const ParameterMap &map = connectionParameters_;
    const std::string *credentials = map.GetValue("QVE_SSOCREDENTIALS");
    const std::string *cas = map.GetValue("QVE_CAS");
    const std::string *host = map.GetValue("QVE_HOSTNAME");
    const std::string *root = map.GetValue("QVE");
    signOnError_.clear();
    // Validation has made sure of all four.
    if (credentials == nullptr || cas == nullptr || host == nullptr || root == nullptr) return false;
    return sso_sign_on(*credentials, *cas, *host, *root, signOnError_);
}
