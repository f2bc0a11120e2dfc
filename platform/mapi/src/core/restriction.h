// Restrictions compiled for repeated evaluation: the restriction is
// checked and copied once, string patterns are case-folded once, regular
// expressions are compiled once; each row's string values are folded at
// most once per evaluation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapi/mapidefs.h"

namespace mapi::core {

class CRestriction {
public:
    // Checks and copies lpRes. MAPI_E_TOO_COMPLEX (with a reason in
    // *lpstrError) for a malformed or unsupported restriction,
    // MAPI_E_NOT_ENOUGH_MEMORY when copying fails.
    static HRESULT Compile(const SRestriction* lpRes, std::unique_ptr<CRestriction>* lppOut,
                           std::string* lpstrError);

    // True when the row's values pass.
    bool Matches(const SPropValue* lpProps, ULONG cValues) const;

    // The restriction as the caller gave it (a copy in one block).
    const SRestriction* Original() const { return m_lpOriginal.get(); }

    struct Node;
    ~CRestriction();

private:
    CRestriction();
    struct BlockDeleter {
        void operator()(void* p) const;
    };
    std::unique_ptr<SRestriction, BlockDeleter> m_lpOriginal;
    std::unique_ptr<Node> m_root;
};

// Copies a restriction into one block from MAPIAllocateBuffer.
HRESULT DupRestriction(const SRestriction* lpRes, LPSRestriction* lppCopy);

}  // namespace mapi::core
