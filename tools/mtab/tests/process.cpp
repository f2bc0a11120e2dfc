/*
 * Starts a child, passes its input and output along, and reduces its end to one number. Both
 * runners fork, let Exec replace the child with the program, collect output until the descriptors
 * close or a time limit passes, then reap the child and translate its status with ExitOf.
 * RunProcess keeps stdout and stderr apart by using pipes; RunOnTerminal sees one merged screen
 * and leaves strErr empty.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace mtabtest {
namespace {

// Runs in the forked child and does not return. Removal follows setting, so a name in both lists
// ends up unset.
[[noreturn]] void Exec(const Launch& launch) {
    for (const auto& [name, value] : launch.setEnv) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    for (const std::string& name : launch.unsetEnv) {
        ::unsetenv(name.c_str());
    }
    std::vector<char*> argv;
    for (const std::string& arg : launch.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // Reached when execv fails. _Exit leaves without running the exit handlers and stdio flushes
    // inherited from the test process.
    std::_Exit(127);
}

int ExitOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + WTERMSIG(status);
}

}  // namespace

Outcome RunProcess(const Launch& launch) {
    int in[2], out[2], err[2];
    // dup2 does not copy the close-on-exec flag, so the program keeps descriptors 0 to 2 while the
    // pipe originals close at exec. Were in[1] left open in the child, its stdin would never reach
    // the end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        Exec(launch);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (launch.bCloseStdout) {
        ::close(out[0]);
        out[0] = -1;
    }
    // A child that exits without reading its input then makes write fail with EPIPE instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    if (launch.strInput.empty()) {
        ::close(in[1]);
        in[1] = -1;
    }
    Outcome outcome;
    while (out[0] >= 0 || err[0] >= 0 || in[1] >= 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (::poll(fds, 3, 60000) <= 0) {
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as an event too: read then returns what is left and finally 0,
            // which closes this end. The -1 set there makes poll skip the entry from then on.
            if (fds[i].fd >= 0 && fds[i].revents != 0) {
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    (i == 0 ? out[0] : err[0]) = -1;
                } else {
                    (i == 0 ? outcome.strOut : outcome.strErr).append(buffer, n);
                }
            }
        }
        if (in[1] >= 0 && fds[2].revents != 0) {
            ssize_t n =
                ::write(in[1], launch.strInput.data() + written, launch.strInput.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            if (n <= 0 || written == launch.strInput.size()) {
                ::close(in[1]);
                in[1] = -1;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.nExit = ExitOf(status);
    return outcome;
}

Outcome RunOnTerminal(const Launch& launch,
                      const std::vector<std::pair<std::string, std::string>>& dialogue) {
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        Exec(launch);
    }
    Outcome outcome;
    std::size_t step = 0;
    // The search starts behind the last prompt answered, so a prompt asked twice must appear twice
    // before its second answer is typed.
    std::size_t seen = 0;
    // The dialogue as a whole gets 20 seconds; 10 seconds without output end it as well.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        while (step < dialogue.size() &&
               outcome.strOut.find(dialogue[step].first, seen) != std::string::npos) {
            seen = outcome.strOut.find(dialogue[step].first, seen) + dialogue[step].first.size();
            const std::string& typed = dialogue[step].second;
            if (::write(master, typed.data(), typed.size()) < 0) {
                break;
            }
            ++step;
        }
        pollfd fd = {master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&fd, 1, 10000) <= 0) {
            break;
        }
        char buffer[4096];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EIO once the child has gone
        }
        outcome.strOut.append(buffer, n);
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.nExit = ExitOf(status);
    return outcome;
}

}  // namespace mtabtest
