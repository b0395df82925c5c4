// Starts the CAS stand-in (HTTP, or HTTPS with a test CA made by the openssl command) and
// stops it again.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class CasStandIn {
public:
    // A fresh folder with ca.pem, server.pem and server.key; empty on failure.
    static std::string MakeTestCa() {
        char folder[] = "/tmp/castestXXXXXX";
        if (mkdtemp(folder) == nullptr) return "";
        std::string command = std::string("sh ") + CAS_MAKE_TEST_CA + " " + folder;
        return std::system(command.c_str()) == 0 ? folder : "";
    }

    // Starts the stand-in with further options of its own; the port, or 0 when it did not
    // come up.
    int Start(const std::string &caFolder = "", const std::string &log = "",
              const std::vector<std::string> &options = {}) {
        std::vector<std::string> args = {CAS_STANDIN};
        args.insert(args.end(), options.begin(), options.end());
        if (!caFolder.empty())
            args.insert(args.end(), {"--cert", caFolder + "/server.pem", "--key", caFolder + "/server.key"});
        if (!log.empty()) args.insert(args.end(), {"--log", log});
        int out[2];
        if (pipe(out) != 0) return 0;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char *> argv;
            for (auto &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::FILE *stream = fdopen(out[0], "r");
        int port = 0;
        if (stream == nullptr || std::fscanf(stream, "PORT %d", &port) != 1) port = 0;
        if (stream != nullptr) std::fclose(stream);
        return port;
    }

    ~CasStandIn() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};
