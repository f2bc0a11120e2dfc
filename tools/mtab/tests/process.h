// Runs a program as a child process and collects what it did: exit code,
// standard output and standard error, with standard input fed from a
// string or a pseudo-terminal.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mtabtest {

struct Outcome {
    int nExit = -1;  // the exit status, or 128 + signal
    std::string strOut;
    std::string strErr;
};

struct Launch {
    std::vector<std::string> args;              // args[0] is the program's path
    std::map<std::string, std::string> setEnv;  // set in the child
    std::vector<std::string> unsetEnv;          // removed in the child
    std::string strInput;                       // fed to standard input, then closed
    bool bCloseStdout = false;                  // stdout a pipe whose reader is gone
};

Outcome RunProcess(const Launch& launch);

// The program on a pseudo-terminal (stdin, stdout and stderr all the
// terminal's): `input` is typed after `waitFor` appears in the output (or
// at once when it is empty). The whole screen comes back as strOut.
Outcome RunOnTerminal(const Launch& launch,
                      const std::vector<std::pair<std::string, std::string>>& dialogue);

}  // namespace mtabtest
