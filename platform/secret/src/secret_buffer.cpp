/*
 * Holds a secret in anonymous memory pages of its own and wipes them before they are given back.
 * Assign and Append go through Reserve, which maps a larger area when the text no longer fits. The
 * mapping has room for the text and its terminating zero, and a null m_pData goes with zero sizes.
 */
#include "secret/secret_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace {

std::size_t PageSize() {
    long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// `count` bytes rounded up to whole pages.
std::size_t WholePages(std::size_t count) {
    std::size_t page = PageSize();
    // With pages of 4096 bytes, 1 gives 4096, 4096 stays and 4097 gives 8192.
    return (count + page - 1) / page * page;
}

}  // namespace

CSecretBuffer::CSecretBuffer(std::string_view text) {
    (void)Assign(text);  // an empty buffer is the documented failure
}

// The source is left without pages, so its destructor does not unmap what this buffer now owns.
CSecretBuffer::CSecretBuffer(CSecretBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)),
      m_nMapped(std::exchange(other.m_nMapped, 0)),
      m_nSize(std::exchange(other.m_nSize, 0)) {}

CSecretBuffer& CSecretBuffer::operator=(CSecretBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nMapped = std::exchange(other.m_nMapped, 0);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

CSecretBuffer::~CSecretBuffer() {
    Release();
}

bool CSecretBuffer::Assign(std::string_view text) {
    // The old text is wiped before the new one is copied, so `text` must not point into this
    // buffer.
    Clear();
    if (text.empty()) {
        return true;
    }
    if (!Reserve(text.size())) {
        return false;
    }
    std::memcpy(m_pData, text.data(), text.size());
    m_pData[text.size()] = '\0';
    m_nSize = text.size();
    return true;
}

bool CSecretBuffer::Append(char c) {
    if (!Reserve(m_nSize + 1)) {
        // A failed Reserve leaves the old text in place; it is wiped here so that no truncated
        // secret is used.
        Clear();
        return false;
    }
    m_pData[m_nSize++] = c;
    m_pData[m_nSize] = '\0';
    return true;
}

void CSecretBuffer::Clear() {
    if (m_pData != nullptr) {
        Wipe(m_pData, m_nSize + 1);
    }
    m_nSize = 0;
}

void CSecretBuffer::Wipe(void* data, std::size_t count) {
    ::explicit_bzero(data, count);
}

void CSecretBuffer::Wipe(std::string& text) {
    // Growing to the capacity does not reallocate, and it brings the spare bytes within reach of
    // Wipe.
    text.resize(text.capacity());
    Wipe(text.data(), text.size());
    text.clear();
}

bool CSecretBuffer::Reserve(std::size_t capacity) {
    if (m_pData != nullptr && capacity + 1 <= m_nMapped) {
        return true;
    }
    std::size_t mapped = WholePages(capacity + 1);
    void* pages =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        return false;
    }
    // Out of core dumps before any secret arrives; a failure here would
    // leave the secret dumpable, so it is one.
    if (::madvise(pages, mapped, MADV_DONTDUMP) != 0) {
        ::munmap(pages, mapped);
        return false;
    }
    (void)::mlock(pages, mapped);  // out of swap where RLIMIT_MEMLOCK allows
    char* data = static_cast<char*>(pages);
    if (m_pData != nullptr) {
        std::memcpy(data, m_pData, m_nSize + 1);
    }
    // Release sets the size to zero, so it is saved first. The text must also be copied before
    // Release, which wipes and unmaps the old pages.
    std::size_t size = m_nSize;
    Release();
    m_pData = data;
    m_nMapped = mapped;
    m_nSize = size;
    return true;
}

void CSecretBuffer::Release() {
    if (m_pData == nullptr) {
        return;
    }
    Wipe(m_pData, m_nMapped);
    ::munlock(m_pData, m_nMapped);
    ::munmap(m_pData, m_nMapped);
    m_pData = nullptr;
    m_nMapped = 0;
    m_nSize = 0;
}
