#include "password.h"

#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace mtab {

Password::~Password() {
    explicit_bzero(m_strText.data(), m_strText.size());
}

bool Password::ReadFromStdin() {
    bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    } else {
        terminal = false;
    }
    bool gotLine = false;
    char c = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0) {
            gotLine = !m_strText.empty();
            break;
        }
        gotLine = true;
        if (c == '\n') {
            break;
        }
        m_strText += c;
    }
    if (!m_strText.empty() && m_strText.back() == '\r') {
        m_strText.pop_back();
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    return gotLine;
}

}  // namespace mtab
