// The provider's own copies of the database password, in one place: a
// CSecretBuffer (pages left out of core dumps, wiped when cleared, replaced
// or gone), with the copy semantics the configuration record needs. The
// engine and the database client keep their own.
#pragma once

#include "secret/secret_buffer.h"

namespace mtadbk {

class CSecretText {
public:
    CSecretText() = default;
    explicit CSecretText(const char* text) { Assign(text); }
    CSecretText(const CSecretText& other) { Assign(other.c_str()); }
    CSecretText& operator=(const CSecretText& other) {
        if (this != &other) {
            Assign(other.c_str());
        }
        return *this;
    }

    // Replaces the text; when no pages can be had the text is left empty,
    // which the configuration check then reports as a failed login.
    void Assign(const char* text) {
        if (!m_secret.Assign(text ? text : "")) {
            m_secret.Clear();
        }
    }
    // Wipes the bytes, then empties the text.
    void Clear() { m_secret.Clear(); }
    const char* c_str() const { return m_secret.CStr(); }
    bool empty() const { return m_secret.Empty(); }

private:
    CSecretBuffer m_secret;
};

}  // namespace mtadbk
