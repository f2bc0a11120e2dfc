// The database password, read from standard input only (never from the
// command line, where the process list shows it). On a terminal the input
// is not echoed. The buffer is wiped when it goes.
#pragma once

#include <string>

namespace mtab {

class Password {
public:
    Password() = default;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    ~Password();

    // Reads one line from standard input (prompting on stderr when it is a
    // terminal); false at the end of input before a line.
    bool ReadFromStdin();
    const std::string& Text() const { return m_strText; }

private:
    std::string m_strText;
};

}  // namespace mtab
