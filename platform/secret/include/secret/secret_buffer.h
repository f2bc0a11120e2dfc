// CSecretBuffer: the one place a password (or any other secret) of this
// system lives in memory.
//
// The text sits in pages of its own that are left out of core dumps
// (MADV_DONTDUMP) and kept out of swap where the system allows (mlock; a
// refusal is not an error). Clear, assignment over it, growth and
// destruction overwrite every byte before the pages are reused or given
// back. Copies are not allowed; a move hands the pages over. Text the
// caller passes in is copied, and the caller's own copy stays the caller's
// to wipe (see Wipe).
//
// Failures: when no pages can be had, Assign and Append return false and
// leave the buffer empty. A buffer is used by one thread at a time.
#ifndef SECRET_SECRET_BUFFER_H_
#define SECRET_SECRET_BUFFER_H_

#include <cstddef>
#include <string>
#include <string_view>

class CSecretBuffer {
public:
    // Empty; holds no pages until text arrives.
    CSecretBuffer() = default;
    // A copy of `text`; empty when no pages can be had.
    explicit CSecretBuffer(std::string_view text);
    CSecretBuffer(CSecretBuffer&& other) noexcept;
    CSecretBuffer& operator=(CSecretBuffer&& other) noexcept;
    CSecretBuffer(const CSecretBuffer&) = delete;
    CSecretBuffer& operator=(const CSecretBuffer&) = delete;
    // Wipes the text and gives the pages back.
    ~CSecretBuffer();

    // Replaces the text by a copy of `text`, wiping the old one.
    [[nodiscard]] bool Assign(std::string_view text);
    // Adds one byte at the end.
    [[nodiscard]] bool Append(char c);
    // Wipes the text; the buffer is empty afterwards (its pages stay, wiped,
    // for the next text).
    void Clear();

    // The text, zero-terminated; "" when empty. Valid until the next change.
    const char* CStr() const { return m_pData != nullptr ? m_pData : ""; }
    std::size_t Size() const { return m_nSize; }
    bool Empty() const { return m_nSize == 0; }

    // Overwrites `count` bytes at `data` in a way the compiler keeps.
    static void Wipe(void* data, std::size_t count);
    // Wipes and empties a string that held a secret on its way in (its
    // spare capacity too).
    static void Wipe(std::string& text);

private:
    // Makes room for `capacity` bytes and the terminating zero, moving the
    // text to new pages (and wiping the old) when needed.
    bool Reserve(std::size_t capacity);
    void Release();

    char* m_pData = nullptr;    // mapped pages; null when none are held
    std::size_t m_nMapped = 0;  // bytes mapped
    std::size_t m_nSize = 0;    // bytes of text
};

#endif  // SECRET_SECRET_BUFFER_H_
