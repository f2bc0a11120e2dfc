// Restrictions compiled for repeated evaluation: the restriction is
// checked and copied once, string patterns are case-folded once, regular
// expressions are compiled once; each row's string values are folded at
// most once per evaluation, into buffers kept from one row to the next, so
// that testing row after row allocates nothing once the buffers have grown
// to the longest value. For that reason one compiled restriction is used by
// one thread at a time (views evaluate theirs under their table's lock).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapi/mapidefs.h"
#include "mapi/memory.h"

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
    // Folding buffers reused from row to row: the string each folded.
    struct Scratch {
        std::vector<std::pair<const char*, std::string>> folded;
    };
    ~CRestriction();

private:
    CRestriction();
    MAPIBlock<SRestriction> m_lpOriginal;
    std::unique_ptr<Node> m_root;
    mutable Scratch m_scratch;
};

// Copies a restriction into one block from MAPIAllocateBuffer.
HRESULT DupRestriction(const SRestriction* lpRes, LPSRestriction* lppCopy);

}  // namespace mapi::core
