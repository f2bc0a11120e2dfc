// Internal helpers over property values shared by the core's sources.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "mapi/mapidefs.h"

namespace mapi::core {

// Rounds a byte count up to the 8-byte alignment of copied data.
constexpr ULONG AlignUp(ULONG cb) {
    return (cb + 7u) & ~7u;
}

// True for the property types this subsystem knows how to copy.
bool IsKnownPropType(ULONG ulType);

// Copies lpSrc into lpDst; every block the value points to comes from
// allocate(cb), which returns null on failure. Returns S_OK,
// MAPI_E_NOT_ENOUGH_MEMORY or MAPI_E_INVALID_PARAMETER (unknown type, or a
// binary with bytes but no pointer).
template <class Allocate>
SCODE CopyPropValue(SPropValue* lpDst, const SPropValue* lpSrc, Allocate&& allocate);

// Bytes of data outside the SPropValue that CopyPropValue allocates, each
// block rounded by AlignUp; ULONG(-1) for an unknown type.
ULONG ExtraBytes(const SPropValue& value);

// The index key of a value: type and bytes, for hashing. Empty for types
// that cannot serve as an index.
std::string IndexKey(const SPropValue& value);

// The value with the tag in the array (exact tag, or identifier only when
// the tag's type is PT_UNSPECIFIED).
const SPropValue* FindValue(const SPropValue* lpProps, ULONG cValues, ULONG ulPropTag);

// True when a comparison's result (negative, zero or positive, as from
// LPropCompareProp) satisfies the relational operator ulRelOp (RELOP_LT ..
// RELOP_NE); false for any other operator.
bool Relate(LONG cmp, ULONG ulRelOp);

// Implementation of the template.
template <class Allocate>
SCODE CopyPropValue(SPropValue* lpDst, const SPropValue* lpSrc, Allocate&& allocate) {
    *lpDst = *lpSrc;
    const ULONG ulType = PROP_TYPE(lpSrc->ulPropTag);
    if (!IsKnownPropType(ulType)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    auto copyBytes = [&](const void* src, ULONG cb, void** out) -> SCODE {
        *out = nullptr;
        if (cb == 0) {
            return S_OK;
        }
        if (!src) {
            return MAPI_E_INVALID_PARAMETER;
        }
        void* p = allocate(cb);
        if (!p) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        std::memcpy(p, src, cb);
        *out = p;
        return S_OK;
    };
    auto copyString = [&](const char* src, char** out) -> SCODE {
        *out = nullptr;
        if (!src) {
            return S_OK;
        }
        void* p = nullptr;
        SCODE sc = copyBytes(src, static_cast<ULONG>(std::strlen(src) + 1), &p);
        *out = static_cast<char*>(p);
        return sc;
    };
    auto copyWide = [&](const wchar_t* src, wchar_t** out) -> SCODE {
        *out = nullptr;
        if (!src) {
            return S_OK;
        }
        std::size_t n = 0;
        while (src[n]) {
            ++n;
        }
        void* p = nullptr;
        SCODE sc = copyBytes(src, static_cast<ULONG>((n + 1) * sizeof(wchar_t)), &p);
        *out = static_cast<wchar_t*>(p);
        return sc;
    };
    auto copyArray = [&](auto*& elements, ULONG cValues) -> SCODE {
        using Element = std::remove_reference_t<decltype(*elements)>;
        void* p = nullptr;
        SCODE sc = copyBytes(elements, cValues * static_cast<ULONG>(sizeof(Element)), &p);
        elements = static_cast<Element*>(p);
        return sc;
    };
    SCODE sc = S_OK;
    switch (ulType) {
        case PT_STRING8:
            return copyString(lpSrc->Value.lpszA, &lpDst->Value.lpszA);
        case PT_UNICODE:
            return copyWide(lpSrc->Value.lpszW, &lpDst->Value.lpszW);
        case PT_BINARY: {
            void* p = nullptr;
            sc = copyBytes(lpSrc->Value.bin.lpb, lpSrc->Value.bin.cb, &p);
            lpDst->Value.bin.lpb = static_cast<LPBYTE>(p);
            return sc;
        }
        case PT_CLSID: {
            void* p = nullptr;
            if (!lpSrc->Value.lpguid) {
                return S_OK;
            }
            sc = copyBytes(lpSrc->Value.lpguid, sizeof(GUID), &p);
            lpDst->Value.lpguid = static_cast<LPGUID>(p);
            return sc;
        }
        case PT_MV_I2:
            return copyArray(lpDst->Value.MVi.lpi, lpSrc->Value.MVi.cValues);
        case PT_MV_LONG:
            return copyArray(lpDst->Value.MVl.lpl, lpSrc->Value.MVl.cValues);
        case PT_MV_R4:
            return copyArray(lpDst->Value.MVflt.lpflt, lpSrc->Value.MVflt.cValues);
        case PT_MV_DOUBLE:
            return copyArray(lpDst->Value.MVdbl.lpdbl, lpSrc->Value.MVdbl.cValues);
        case PT_MV_CURRENCY:
            return copyArray(lpDst->Value.MVcur.lpcur, lpSrc->Value.MVcur.cValues);
        case PT_MV_APPTIME:
            return copyArray(lpDst->Value.MVat.lpat, lpSrc->Value.MVat.cValues);
        case PT_MV_SYSTIME:
            return copyArray(lpDst->Value.MVft.lpft, lpSrc->Value.MVft.cValues);
        case PT_MV_CLSID:
            return copyArray(lpDst->Value.MVguid.lpguid, lpSrc->Value.MVguid.cValues);
        case PT_MV_I8:
            return copyArray(lpDst->Value.MVli.lpli, lpSrc->Value.MVli.cValues);
        case PT_MV_BINARY: {
            const ULONG n = lpSrc->Value.MVbin.cValues;
            if ((sc = copyArray(lpDst->Value.MVbin.lpbin, n)) != S_OK) {
                return sc;
            }
            for (ULONG i = 0; i < n; ++i) {
                void* p = nullptr;
                const SBinary& src = lpSrc->Value.MVbin.lpbin[i];
                if ((sc = copyBytes(src.lpb, src.cb, &p)) != S_OK) {
                    return sc;
                }
                lpDst->Value.MVbin.lpbin[i].lpb = static_cast<LPBYTE>(p);
            }
            return S_OK;
        }
        case PT_MV_STRING8: {
            const ULONG n = lpSrc->Value.MVszA.cValues;
            if ((sc = copyArray(lpDst->Value.MVszA.lppszA, n)) != S_OK) {
                return sc;
            }
            for (ULONG i = 0; i < n; ++i) {
                if ((sc = copyString(lpSrc->Value.MVszA.lppszA[i],
                                     &lpDst->Value.MVszA.lppszA[i])) != S_OK) {
                    return sc;
                }
            }
            return S_OK;
        }
        case PT_MV_UNICODE: {
            const ULONG n = lpSrc->Value.MVszW.cValues;
            if ((sc = copyArray(lpDst->Value.MVszW.lppszW, n)) != S_OK) {
                return sc;
            }
            for (ULONG i = 0; i < n; ++i) {
                if ((sc = copyWide(lpSrc->Value.MVszW.lppszW[i], &lpDst->Value.MVszW.lppszW[i])) !=
                    S_OK) {
                    return sc;
                }
            }
            return S_OK;
        }
        default:
            return S_OK;  // the value lies inside the SPropValue
    }
}

}  // namespace mapi::core
