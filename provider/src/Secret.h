// The provider's own copies of the database password, in one place: a text
// that is wiped when it is cleared or goes, so that no copy outlives its
// use in freed memory. The engine and the database client keep their own.
#pragma once

#include <string.h>

#include <string>

namespace mtadbk {

class CSecretText {
public:
    CSecretText() = default;
    explicit CSecretText(const char* text) : m_strText(text ? text : "") {}
    CSecretText(const CSecretText& other) : m_strText(other.m_strText) {}
    CSecretText& operator=(const CSecretText& other) {
        if (this != &other) {
            Clear();
            m_strText = other.m_strText;
        }
        return *this;
    }
    ~CSecretText() { Clear(); }

    void Assign(const char* text) {
        Clear();
        m_strText = text ? text : "";
    }
    // Wipes the bytes, then empties the text.
    void Clear() {
        if (!m_strText.empty())
            explicit_bzero(m_strText.data(), m_strText.size());
        m_strText.clear();
    }
    const char* c_str() const { return m_strText.c_str(); }
    bool empty() const { return m_strText.empty(); }

private:
    std::string m_strText;
};

}  // namespace mtadbk
