/*
 * Converts property values between SPropValue, which points to memory held elsewhere, and
 * StoredProp, which owns its data. StoredFromProp copies a value in; PropFromStored builds it
 * again, with variable-sized data allocated under a parent buffer so that freeing the parent frees
 * it all. Integers, booleans, error codes and times share lValue, doubles use dValue, strings,
 * binaries and GUIDs use strBytes, and multi-valued types use multiValues. The type in the tag
 * alone decides which field counts, so the switches in both functions must agree.
 */
#include "propconv.h"

#include <cstring>

#include "mapi/memory.h"

namespace mapi {
namespace {

// GUIDs are kept as 16 bytes in little-endian field order.
std::string PackGuid(const GUID& guid) {
    unsigned char bytes[16];
    // Shifting makes the result independent of the machine's byte order: a Data1 of 0x01020304
    // becomes the bytes 04 03 02 01. Data4 is already a byte array and is copied as it is.
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(guid.Data1 >> (8 * i));
    }
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<unsigned char>(guid.Data2 >> (8 * i));
    }
    for (int i = 0; i < 2; ++i) {
        bytes[6 + i] = static_cast<unsigned char>(guid.Data3 >> (8 * i));
    }
    std::memcpy(bytes + 8, guid.Data4, 8);
    return std::string(reinterpret_cast<char*>(bytes), 16);
}

// Reverses PackGuid, reading the 16 bytes it writes. The fields start at zero because the loops OR
// each byte into place.
GUID UnpackGuid(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    GUID guid{};
    for (int i = 0; i < 4; ++i) {
        guid.Data1 |= static_cast<ULONG>(bytes[i]) << (8 * i);
    }
    for (int i = 0; i < 2; ++i) {
        guid.Data2 |= static_cast<USHORT>(bytes[4 + i] << (8 * i));
    }
    for (int i = 0; i < 2; ++i) {
        guid.Data3 |= static_cast<USHORT>(bytes[6 + i] << (8 * i));
    }
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

// Copies bytes into memory chained to lpParent, which the caller frees as a whole. With terminate
// set, "ab" takes 3 bytes and an empty string still gets 1, so a string pointer is never null on
// success.
HRESULT CopyBytes(const std::string& bytes, bool terminate, LPVOID lpParent, void** ppOut) {
    ULONG cb = static_cast<ULONG>(bytes.size() + (terminate ? 1 : 0));
    // Only an empty value without a terminator gets here. It is represented by a null pointer,
    // with no allocation.
    if (cb == 0) {
        *ppOut = nullptr;
        return S_OK;
    }
    if (FAILED(MAPIAllocateMore(cb, lpParent, ppOut))) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    std::memcpy(*ppOut, bytes.data(), bytes.size());
    if (terminate) {
        static_cast<char*>(*ppOut)[bytes.size()] = '\0';
    }
    return S_OK;
}

// Joins the halves into one 64-bit number: high 1 and low 2 give 4294967298. The high part is
// widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::int64_t FileTimeValue(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

}  // namespace

// Accepts any length: shorter input leaves the remaining bytes zero, and anything past 16 bytes is
// ignored.
MAPIUID UidFromBytes(const std::string& bytes) {
    MAPIUID uid{};
    std::memcpy(uid.ab, bytes.data(), bytes.size() < 16 ? bytes.size() : 16);
    return uid;
}

// Deep-copies the value, so the caller may free its memory afterwards. *pStored is assigned only
// on success. The two error codes matter to SetProps: MAPI_E_INVALID_TYPE becomes a problem entry
// for one value, while MAPI_E_INVALID_PARAMETER ends the whole call.
HRESULT StoredFromProp(const SPropValue& prop, StoredProp* pStored) {
    ULONG type = PROP_TYPE(prop.ulPropTag);
    if (!IsStorableType(type)) {
        return MAPI_E_INVALID_TYPE;
    }
    StoredProp stored;
    stored.ulTag = prop.ulPropTag;
    // There is no default case, so each type IsStorableType accepts needs a case here; otherwise
    // its tag would be stored without its value.
    switch (type) {
        case PT_I2:
            stored.lValue = prop.Value.i;
            break;
        case PT_LONG:
            stored.lValue = prop.Value.l;
            break;
        case PT_ERROR:
            stored.lValue = prop.Value.err;
            break;
        case PT_BOOLEAN:
            // Any nonzero input is stored as 1.
            stored.lValue = prop.Value.b ? 1 : 0;
            break;
        case PT_DOUBLE:
            stored.dValue = prop.Value.dbl;
            break;
        case PT_I8:
            stored.lValue = prop.Value.li.QuadPart;
            break;
        case PT_SYSTIME:
            stored.lValue = FileTimeValue(prop.Value.ft);
            break;
        case PT_STRING8:
            if (!prop.Value.lpszA) {
                return MAPI_E_INVALID_PARAMETER;
            }
            stored.strBytes = prop.Value.lpszA;
            break;
        case PT_BINARY:
            // A null pointer is valid for an empty binary, but not when cb promises data. The
            // multi-valued cases apply the same test to the array and then check each element.
            if (prop.Value.bin.cb && !prop.Value.bin.lpb) {
                return MAPI_E_INVALID_PARAMETER;
            }
            stored.strBytes.assign(reinterpret_cast<const char*>(prop.Value.bin.lpb),
                                   prop.Value.bin.cb);
            break;
        case PT_CLSID:
            if (!prop.Value.lpguid) {
                return MAPI_E_INVALID_PARAMETER;
            }
            stored.strBytes = PackGuid(*prop.Value.lpguid);
            break;
        case PT_MV_STRING8:
            if (prop.Value.MVszA.cValues && !prop.Value.MVszA.lppszA) {
                return MAPI_E_INVALID_PARAMETER;
            }
            for (ULONG i = 0; i < prop.Value.MVszA.cValues; ++i) {
                if (!prop.Value.MVszA.lppszA[i]) {
                    return MAPI_E_INVALID_PARAMETER;
                }
                stored.multiValues.emplace_back(prop.Value.MVszA.lppszA[i]);
            }
            break;
        case PT_MV_BINARY:
            if (prop.Value.MVbin.cValues && !prop.Value.MVbin.lpbin) {
                return MAPI_E_INVALID_PARAMETER;
            }
            for (ULONG i = 0; i < prop.Value.MVbin.cValues; ++i) {
                const SBinary& bin = prop.Value.MVbin.lpbin[i];
                if (bin.cb && !bin.lpb) {
                    return MAPI_E_INVALID_PARAMETER;
                }
                stored.multiValues.emplace_back(reinterpret_cast<const char*>(bin.lpb), bin.cb);
            }
            break;
    }
    *pStored = std::move(stored);
    return S_OK;
}

// lpParent must come from MAPIAllocateBuffer, as extra data is attached to it with
// MAPIAllocateMore. On failure *pProp is unchanged, but pieces already attached remain until the
// caller frees the parent, as GetProps and SetIfAbsent do.
HRESULT PropFromStored(const StoredProp& stored, LPVOID lpParent, SPropValue* pProp) {
    SPropValue prop{};
    prop.ulPropTag = stored.ulTag;
    void* block = nullptr;
    HRESULT hr = S_OK;
    switch (PROP_TYPE(stored.ulTag)) {
        case PT_I2:
            prop.Value.i = static_cast<short>(stored.lValue);
            break;
        case PT_LONG:
            prop.Value.l = static_cast<LONG>(stored.lValue);
            break;
        case PT_ERROR:
            prop.Value.err = static_cast<SCODE>(stored.lValue);
            break;
        case PT_BOOLEAN:
            prop.Value.b = stored.lValue ? 1 : 0;
            break;
        case PT_DOUBLE:
            prop.Value.dbl = stored.dValue;
            break;
        case PT_I8:
            prop.Value.li.QuadPart = stored.lValue;
            break;
        case PT_SYSTIME:
            // Splits the number as FileTimeValue joined it: 4294967298 gives low 2 and high 1. The
            // cast to unsigned keeps the sign bit from spreading during the shift.
            prop.Value.ft.dwLowDateTime = static_cast<DWORD>(stored.lValue);
            prop.Value.ft.dwHighDateTime =
                static_cast<DWORD>(static_cast<ULONGLONG>(stored.lValue) >> 32);
            break;
        case PT_STRING8:
            hr = CopyBytes(stored.strBytes, true, lpParent, &block);
            prop.Value.lpszA = static_cast<LPSTR>(block);
            break;
        case PT_BINARY:
            hr = CopyBytes(stored.strBytes, false, lpParent, &block);
            prop.Value.bin.cb = static_cast<ULONG>(stored.strBytes.size());
            prop.Value.bin.lpb = static_cast<LPBYTE>(block);
            break;
        case PT_CLSID:
            if (FAILED(MAPIAllocateMore(sizeof(GUID), lpParent, &block))) {
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            *static_cast<GUID*>(block) = UnpackGuid(stored.strBytes);
            prop.Value.lpguid = static_cast<LPGUID>(block);
            break;
        case PT_MV_STRING8: {
            ULONG count = static_cast<ULONG>(stored.multiValues.size());
            // An empty list allocates nothing and ends up with a count of 0 and a null array.
            if (count && FAILED(MAPIAllocateMore(count * sizeof(LPSTR), lpParent, &block))) {
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            auto* strings = static_cast<LPSTR*>(block);
            // Stops at the first failed copy. Later slots are then unset, which does no harm
            // because the check after the switch returns before the array is handed out.
            for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) {
                void* text = nullptr;
                hr = CopyBytes(stored.multiValues[i], true, lpParent, &text);
                strings[i] = static_cast<LPSTR>(text);
            }
            prop.Value.MVszA.cValues = count;
            prop.Value.MVszA.lppszA = strings;
            break;
        }
        case PT_MV_BINARY: {
            ULONG count = static_cast<ULONG>(stored.multiValues.size());
            if (count && FAILED(MAPIAllocateMore(count * sizeof(SBinary), lpParent, &block))) {
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            auto* bins = static_cast<SBinary*>(block);
            for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) {
                void* bytes = nullptr;
                hr = CopyBytes(stored.multiValues[i], false, lpParent, &bytes);
                bins[i].cb = static_cast<ULONG>(stored.multiValues[i].size());
                bins[i].lpb = static_cast<LPBYTE>(bytes);
            }
            prop.Value.MVbin.cValues = count;
            prop.Value.MVbin.lpbin = bins;
            break;
        }
        default:
            return MAPI_E_INVALID_TYPE;
    }
    // Failures from CopyBytes meet here, before the half-built value can reach *pProp.
    if (FAILED(hr)) {
        return hr;
    }
    *pProp = prop;
    return S_OK;
}

}  // namespace mapi
