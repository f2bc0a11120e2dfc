#include "password.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace mtab {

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
    // Byte by byte into the secret buffer, so that no other copy is made; a
    // '\r' is kept back until the next byte shows it is not the line's end.
    bool gotLine = false;
    bool pendingReturn = false;
    bool stored = true;
    char c = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0) {
            gotLine = pendingReturn || !m_secret.Empty();
            break;
        }
        gotLine = true;
        if (c == '\n') {
            break;
        }
        if (pendingReturn) {
            stored = stored && m_secret.Append('\r');
        }
        pendingReturn = c == '\r';
        if (!pendingReturn) {
            stored = stored && m_secret.Append(c);
        }
    }
    c = 0;
    if (!stored) {
        m_secret.Clear();  // no pages for it: read as no password at all
        gotLine = false;
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    return gotLine;
}

}  // namespace mtab
