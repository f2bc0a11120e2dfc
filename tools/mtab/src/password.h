// The database password, read from standard input only (never from the
// command line, where the process list shows it). On a terminal the input
// is not echoed. The text lives only in a secret buffer (left out of core
// dumps, wiped when it goes).
#pragma once

#include "secret/secret_buffer.h"

namespace mtab {

class Password {
public:
    Password() = default;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // Reads one line from standard input (prompting on stderr when it is a
    // terminal); false at the end of input before a line.
    bool ReadFromStdin();
    // The password, zero-terminated; valid while this object lives.
    const char* Text() const { return m_secret.CStr(); }

private:
    CSecretBuffer m_secret;  // the only copy mtab keeps
};

}  // namespace mtab
