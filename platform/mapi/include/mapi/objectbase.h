// Reference counting and interface answering for objects that implement
// MAPI interfaces: the subsystem's own and those of the providers it loads.
// An object starts at count 0; its creator takes the first reference. The
// count is atomic, so references may be taken and dropped on any thread.
// The virtual destructor lives here, after the interface's slots, so it
// never shifts the interface's slot order.
#pragma once

#include <atomic>
#include <initializer_list>
#include <new>

#include "mapi/comptr.h"
#include "mapi/interfaces.h"

namespace mapi {

template <class Interface>
class CObjectBase : public Interface {
public:
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override {
        ULONG count = --m_cRef;
        if (count == 0) {
            delete this;
        }
        return count;
    }

protected:
    CObjectBase() = default;
    virtual ~CObjectBase() = default;

    // QueryInterface over a short list of identifiers.
    HRESULT AnswerInterface(REFIID riid, void** lppvObj, std::initializer_list<IID> accepted) {
        if (!lppvObj) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppvObj = nullptr;
        for (const IID& iid : accepted) {
            if (riid == iid) {
                AddRef();
                *lppvObj = static_cast<Interface*>(this);
                return S_OK;
            }
        }
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }

private:
    std::atomic<ULONG> m_cRef{0};
};

// Runs body and turns an escaping exception into MAPI's code, so that none
// crosses an interface: MAPI_E_NOT_ENOUGH_MEMORY for std::bad_alloc,
// MAPI_E_CALL_FAILED for anything else.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return MAPI_E_CALL_FAILED;
    }
}

}  // namespace mapi
