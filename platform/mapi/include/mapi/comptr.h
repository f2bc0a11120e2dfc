// A small owning pointer for MAPI interfaces: holds one reference and
// releases it when it goes. For use inside functions and objects; interfaces
// themselves pass raw pointers with the MAPI conventions.
#pragma once

#include <utility>

namespace mapi {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit ComPtr(T* p) : m_p(p) {}
    ComPtr(const ComPtr& other) : m_p(other.m_p) {
        if (m_p) {
            m_p->AddRef();
        }
    }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Adds a reference of its own to p.
    static ComPtr AddRefOf(T* p) {
        if (p) {
            p->AddRef();
        }
        return ComPtr(p);
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Releases the held reference and takes over p's.
    void reset(T* p = nullptr) {
        T* old = std::exchange(m_p, p);
        if (old) {
            old->Release();
        }
    }
    // Hands the reference to the caller.
    T* release() { return std::exchange(m_p, nullptr); }
    // For out parameters: releases what is held and gives the slot.
    T** put() {
        reset();
        return &m_p;
    }
    // For out parameters typed void** or IUnknown**.
    template <class U>
    U** put_as() {
        reset();
        return reinterpret_cast<U**>(&m_p);
    }

private:
    T* m_p = nullptr;
};

}  // namespace mapi
