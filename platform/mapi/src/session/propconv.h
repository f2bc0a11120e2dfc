// Conversions between MAPI property values and the profile store's values.
#pragma once

#include "mapi/interfaces.h"
#include "mapi/profilestore.h"

namespace mapi {

// Fills *pStored from lpProp. MAPI_E_INVALID_TYPE for types the store does
// not keep (mapi::IsStorableType), MAPI_E_INVALID_PARAMETER for a string or
// array pointer that is null while its count says otherwise.
HRESULT StoredFromProp(const SPropValue& prop, StoredProp* pStored);

// Fills *pProp from stored; strings and arrays are allocated with
// MAPIAllocateMore on lpParent.
HRESULT PropFromStored(const StoredProp& stored, LPVOID lpParent, SPropValue* pProp);

// 16 raw bytes of a MAPIUID and back.
inline std::string UidBytes(const MAPIUID& uid) {
    return std::string(reinterpret_cast<const char*>(uid.ab), sizeof uid.ab);
}
MAPIUID UidFromBytes(const std::string& bytes);

}  // namespace mapi
