// Finding, sizing, copying and comparing property values.
#include "propvalue.h"

#include <cstring>
#include <cwchar>

#include "mapi/memory.h"
#include "mapi/textfold.h"
#include "mapi/util.h"

namespace mapi::core {

// Works on SPropValue arrays, with the type half of each tag deciding which union member is read.
// Copying takes two passes: ScCountProps adds up ExtraBytes per property, the caller or
// ScDupPropset supplies one block of that size, and ScCopyProps fills it through CopyPropValue.
// Both passes must therefore round each block alike. Comparing goes through LPropCompareProp,
// whose sign Relate turns into a yes or no for FPropCompareProp. IsKnownPropType gates sizing and
// copying, so a new type that points to data must be added here, in ExtraBytes and in
// CopyPropValue. No state is kept between calls.
bool IsKnownPropType(ULONG ulType) {
    switch (ulType) {
        case PT_UNSPECIFIED:
        case PT_NULL:
        case PT_I2:
        case PT_LONG:
        case PT_R4:
        case PT_DOUBLE:
        case PT_CURRENCY:
        case PT_APPTIME:
        case PT_ERROR:
        case PT_BOOLEAN:
        case PT_OBJECT:
        case PT_I8:
        case PT_STRING8:
        case PT_UNICODE:
        case PT_SYSTIME:
        case PT_CLSID:
        case PT_BINARY:
        case PT_MV_I2:
        case PT_MV_LONG:
        case PT_MV_R4:
        case PT_MV_DOUBLE:
        case PT_MV_CURRENCY:
        case PT_MV_APPTIME:
        case PT_MV_SYSTIME:
        case PT_MV_STRING8:
        case PT_MV_BINARY:
        case PT_MV_UNICODE:
        case PT_MV_CLSID:
        case PT_MV_I8:
            return true;
        default:
            return false;
    }
}

// Must mirror CopyPropValue block for block: ScCopyProps writes without a bounds check, so a case
// that counts too little here makes the copy run past its buffer.
ULONG ExtraBytes(const SPropValue& value) {
    ULONG cb = 0;
    const ULONG ulType = PROP_TYPE(value.ulPropTag);
    if (!IsKnownPropType(ulType)) {
        return static_cast<ULONG>(-1);
    }
    // Counts the terminator, because the copy includes it. L"ab" with a 2-byte wchar_t is (2 + 1)
    // * 2 = 6 bytes, which AlignUp makes 8. A null string needs no block and counts 0.
    auto wideBytes = [](const wchar_t* s) -> ULONG {
        return s ? static_cast<ULONG>((std::wcslen(s) + 1) * sizeof(wchar_t)) : 0;
    };
    switch (ulType) {
        case PT_STRING8:
            return value.Value.lpszA
                       ? AlignUp(static_cast<ULONG>(std::strlen(value.Value.lpszA) + 1))
                       : 0;
        case PT_UNICODE:
            return AlignUp(wideBytes(value.Value.lpszW));
        // The length counts even when lpb is null; CopyPropValue then refuses such a value, so the
        // error surfaces in the copy and not here.
        case PT_BINARY:
            return AlignUp(value.Value.bin.cb);
        case PT_CLSID:
            return value.Value.lpguid ? AlignUp(sizeof(GUID)) : 0;
        case PT_MV_I2:
            return AlignUp(value.Value.MVi.cValues * sizeof(short));
        case PT_MV_LONG:
            return AlignUp(value.Value.MVl.cValues * sizeof(LONG));
        case PT_MV_R4:
            return AlignUp(value.Value.MVflt.cValues * sizeof(float));
        case PT_MV_DOUBLE:
        case PT_MV_APPTIME:
            return AlignUp(value.Value.MVdbl.cValues * sizeof(double));
        case PT_MV_CURRENCY:
            return AlignUp(value.Value.MVcur.cValues * sizeof(CURRENCY));
        case PT_MV_SYSTIME:
            return AlignUp(value.Value.MVft.cValues * sizeof(FILETIME));
        case PT_MV_CLSID:
            return AlignUp(value.Value.MVguid.cValues * sizeof(GUID));
        case PT_MV_I8:
            return AlignUp(value.Value.MVli.cValues * sizeof(LARGE_INTEGER));
        // The element array and each element's bytes are separate blocks, so each is rounded on
        // its own. With a 16-byte SBinary, two entries of 3 and 9 bytes take 32 + 8 + 16 = 56.
        case PT_MV_BINARY:
            cb = AlignUp(value.Value.MVbin.cValues * sizeof(SBinary));
            for (ULONG i = 0; i < value.Value.MVbin.cValues; ++i) {
                cb += AlignUp(value.Value.MVbin.lpbin[i].cb);
            }
            return cb;
        case PT_MV_STRING8:
            cb = AlignUp(value.Value.MVszA.cValues * sizeof(LPSTR));
            for (ULONG i = 0; i < value.Value.MVszA.cValues; ++i) {
                const char* s = value.Value.MVszA.lppszA[i];
                // A null entry keeps its slot in the pointer array but has no text block, matching
                // the copy, which leaves that pointer null.
                if (s) {
                    cb += AlignUp(static_cast<ULONG>(std::strlen(s) + 1));
                }
            }
            return cb;
        case PT_MV_UNICODE:
            cb = AlignUp(value.Value.MVszW.cValues * sizeof(LPWSTR));
            for (ULONG i = 0; i < value.Value.MVszW.cValues; ++i) {
                cb += AlignUp(wideBytes(value.Value.MVszW.lppszW[i]));
            }
            return cb;
        // Known types that reach this point hold their value inside the SPropValue, or have none,
        // so nothing follows it.
        default:
            return 0;
    }
}

// The type comes first in the key, so equal bytes under different types give different keys. An
// empty string or zero-length binary still yields the type bytes, which keeps it distinct from the
// empty result that means "no key". Text goes in as it stands, so "ABC" and "abc" get different
// keys although LPropCompareProp ignores case for PT_STRING8.
std::string IndexKey(const SPropValue& value) {
    const ULONG ulType = PROP_TYPE(value.ulPropTag);
    auto raw = [&](const void* p, std::size_t cb) {
        std::string key(reinterpret_cast<const char*>(&ulType), sizeof(ulType));
        if (cb) {
            key.append(static_cast<const char*>(p), cb);
        }
        return key;
    };
    switch (ulType) {
        case PT_BINARY:
            if (value.Value.bin.cb && !value.Value.bin.lpb) {
                return {};
            }
            return raw(value.Value.bin.lpb, value.Value.bin.cb);
        case PT_STRING8:
            if (!value.Value.lpszA) {
                return {};
            }
            return raw(value.Value.lpszA, std::strlen(value.Value.lpszA));
        case PT_UNICODE:
            if (!value.Value.lpszW) {
                return {};
            }
            return raw(value.Value.lpszW, std::wcslen(value.Value.lpszW) * sizeof(wchar_t));
        case PT_LONG:
            return raw(&value.Value.l, sizeof(LONG));
        case PT_I2:
            return raw(&value.Value.i, sizeof(short));
        case PT_BOOLEAN: {
            // Any non-zero boolean becomes 1, so 1 and 0xFFFF share a key, just as
            // LPropCompareProp calls them equal.
            USHORT b = value.Value.b ? 1 : 0;
            return raw(&b, sizeof(b));
        }
        case PT_I8:
            return raw(&value.Value.li, sizeof(LARGE_INTEGER));
        case PT_SYSTIME:
            return raw(&value.Value.ft, sizeof(FILETIME));
        case PT_CLSID:
            if (!value.Value.lpguid) {
                return {};
            }
            return raw(value.Value.lpguid, sizeof(GUID));
        default:
            return {};
    }
}

const SPropValue* FindValue(const SPropValue* lpProps, ULONG cValues, ULONG ulPropTag) {
    if (!lpProps) {
        return nullptr;
    }
    // Without a type, the first entry with the same identifier wins, whatever its type. That also
    // finds an entry whose type is PT_ERROR, which a search by the exact tag would pass over.
    if (PROP_TYPE(ulPropTag) == PT_UNSPECIFIED) {
        const ULONG ulId = PROP_ID(ulPropTag);
        for (ULONG i = 0; i < cValues; ++i) {
            if (PROP_ID(lpProps[i].ulPropTag) == ulId) {
                return &lpProps[i];
            }
        }
        return nullptr;
    }
    for (ULONG i = 0; i < cValues; ++i) {
        if (lpProps[i].ulPropTag == ulPropTag) {
            return &lpProps[i];
        }
    }
    return nullptr;
}

// Only the sign of cmp matters, not its size.
bool Relate(LONG cmp, ULONG ulRelOp) {
    switch (ulRelOp) {
        case RELOP_LT:
            return cmp < 0;
        case RELOP_LE:
            return cmp <= 0;
        case RELOP_GT:
            return cmp > 0;
        case RELOP_GE:
            return cmp >= 0;
        case RELOP_EQ:
            return cmp == 0;
        case RELOP_NE:
            return cmp != 0;
        default:
            return false;
    }
}

}  // namespace mapi::core

using namespace mapi::core;

LPSPropValue PpropFindProp(LPSPropValue lpPropArray, ULONG cValues, ULONG ulPropTag) {
    // The cast merely restores the non-const access the caller already had to its own array.
    return const_cast<LPSPropValue>(FindValue(lpPropArray, cValues, ulPropTag));
}

SCODE ScCountProps(int cValues, LPSPropValue lpPropArray, ULONG* lpcb) {
    // A null array is accepted when cValues is 0; the size is then 0.
    if (cValues < 0 || (cValues > 0 && !lpPropArray)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // The sum is kept in 64 bits so that adding many properties cannot wrap before the limit check
    // below. One PT_STRING8 "hello" adds 6 bytes rounded to 8 to its SPropValue.
    std::uint64_t cb = static_cast<std::uint64_t>(cValues) * sizeof(SPropValue);
    for (int i = 0; i < cValues; ++i) {
        ULONG extra = ExtraBytes(lpPropArray[i]);
        // The marker must be caught before the addition, or an unknown type would count as nearly
        // 4 GB of data.
        if (extra == static_cast<ULONG>(-1)) {
            return MAPI_E_INVALID_PARAMETER;
        }
        cb += extra;
    }
    if (cb > 0xFFFFFFFFu) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    if (lpcb) {
        *lpcb = static_cast<ULONG>(cb);
    }
    return S_OK;
}

// Lays out the SPropValue array first and the data it points to right behind. The buffer must hold
// at least the size ScCountProps reports for the same values, since nothing here checks its end.
// The copied pointers are absolute addresses into that buffer, so its bytes cannot simply be moved
// elsewhere. On failure lpcb is not written and the buffer is only partly filled.
SCODE ScCopyProps(int cValues, LPSPropValue lpPropArray, LPVOID lpvDst, ULONG* lpcb) {
    if (cValues < 0 || (cValues > 0 && (!lpPropArray || !lpvDst))) {
        return MAPI_E_INVALID_PARAMETER;
    }
    auto* lpDst = static_cast<LPSPropValue>(lpvDst);
    auto* next = reinterpret_cast<unsigned char*>(lpDst + cValues);
    auto bump = [&next](std::size_t cb) -> void* {
        void* p = next;
        // Advances by the rounded size, as ExtraBytes counts it: a 6-byte string moves next by 8.
        // This keeps later blocks at multiples of 8 from the start of the data.
        next += AlignUp(static_cast<ULONG>(cb));
        return p;
    };
    for (int i = 0; i < cValues; ++i) {
        SCODE sc = CopyPropValue(&lpDst[i], &lpPropArray[i], bump);
        if (sc != S_OK) {
            return sc;
        }
    }
    // The distance from the start covers the array and all data blocks, padding included.
    if (lpcb) {
        *lpcb = static_cast<ULONG>(next - static_cast<unsigned char*>(lpvDst));
    }
    return S_OK;
}

// Copies one value, taking each outside block from lpfAllocMore linked to lpvObject. Blocks
// obtained before a failure are not released here; they stay tied to lpvObject and go when it is
// freed.
SCODE PropCopyMore(LPSPropValue lpDst, LPSPropValue lpSrc, LPALLOCATEMORE lpfAllocMore,
                   LPVOID lpvObject) {
    if (!lpDst || !lpSrc || !lpfAllocMore || !lpvObject) {
        return MAPI_E_INVALID_PARAMETER;
    }
    SCODE scAlloc = S_OK;
    // CopyPropValue learns only of a null pointer, so the allocator's own code is remembered in
    // scAlloc for the return below.
    auto more = [&](std::size_t cb) -> void* {
        void* p = nullptr;
        scAlloc = lpfAllocMore(static_cast<ULONG>(cb), lpvObject, &p);
        return scAlloc == S_OK ? p : nullptr;
    };
    SCODE sc = CopyPropValue(lpDst, lpSrc, more);
    // Prefers the allocator's specific error to the generic one. A refusal of the value itself,
    // MAPI_E_INVALID_PARAMETER, passes through unchanged.
    return sc == MAPI_E_NOT_ENOUGH_MEMORY && scAlloc != S_OK ? scAlloc : sc;
}

// Puts the whole copy into a single block, so the caller releases the array and its data together
// with one free. The output is cleared before any work, so a later failure leaves it null.
SCODE ScDupPropset(int cValues, LPSPropValue lpPropArray, LPALLOCATEBUFFER lpfAllocBuffer,
                   LPSPropValue* lppPropArray) {
    if (!lppPropArray || !lpfAllocBuffer) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppPropArray = nullptr;
    ULONG cb = 0;
    SCODE sc = ScCountProps(cValues, lpPropArray, &cb);
    if (sc != S_OK) {
        return sc;
    }
    LPVOID block = nullptr;
    // Zero properties need zero bytes; asking for 1 still gives the caller a block to receive and
    // free.
    sc = lpfAllocBuffer(cb ? cb : 1, &block);
    if (sc != S_OK) {
        return sc;
    }
    sc = ScCopyProps(cValues, lpPropArray, block, nullptr);
    if (sc != S_OK) {
        MAPIFreeBuffer(block);
        return sc;
    }
    *lppPropArray = static_cast<LPSPropValue>(block);
    return S_OK;
}

// Gives the unrounded size of a single value, unlike ExtraBytes: "hello" is 6 here and 8 there.
// Fixed-size types report their width even though they need no outside block.
ULONG UlPropSize(LPSPropValue lpProp) {
    if (!lpProp) {
        return 0;
    }
    switch (PROP_TYPE(lpProp->ulPropTag)) {
        case PT_I2:
            return sizeof(short);
        case PT_LONG:
        case PT_ERROR:
            return sizeof(LONG);
        case PT_R4:
            return sizeof(float);
        case PT_DOUBLE:
        case PT_APPTIME:
            return sizeof(double);
        case PT_CURRENCY:
        case PT_I8:
        case PT_SYSTIME:
            return 8;
        case PT_BOOLEAN:
            return sizeof(USHORT);
        case PT_CLSID:
            return sizeof(GUID);
        case PT_STRING8:
            return lpProp->Value.lpszA ? static_cast<ULONG>(std::strlen(lpProp->Value.lpszA) + 1)
                                       : 0;
        case PT_UNICODE:
            return lpProp->Value.lpszW ? static_cast<ULONG>((std::wcslen(lpProp->Value.lpszW) + 1) *
                                                            sizeof(wchar_t))
                                       : 0;
        case PT_BINARY:
            return lpProp->Value.bin.cb;
        default: {
            // Multi-valued sizes come from ExtraBytes and so are rounded and include any pointer
            // array: three shorts give 8, not 6. An unknown multi-valued type gives 0 instead of
            // the marker.
            if (PROP_TYPE(lpProp->ulPropTag) & MV_FLAG) {
                ULONG extra = ExtraBytes(*lpProp);
                return extra == static_cast<ULONG>(-1) ? 0 : extra;
            }
            return 0;
        }
    }
}

namespace {

// Uses only operator< and never subtracts, so extreme integers cannot overflow. A NaN is less than
// nothing and nothing is less than it, so it yields 0 against any number.
template <class T>
LONG Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

LONG CompareBytes(const void* a, ULONG cbA, const void* b, ULONG cbB) {
    ULONG n = cbA < cbB ? cbA : cbB;
    // memcmp is skipped for a zero length, where the pointers may be null.
    int cmp = n ? std::memcmp(a, b, n) : 0;
    if (cmp) {
        return cmp < 0 ? -1 : 1;
    }
    // With a common prefix the shorter run sorts first: 01 02 against 01 02 00 agrees over 2
    // bytes, then Order(2, 3) gives -1.
    return Order(cbA, cbB);
}

LONG CompareStrings(const char* a, const char* b) {
    // Null is treated as empty text, so the two compare equal.
    return mapi::CompareIgnoreCase(a ? a : "", b ? b : "");
}

// Unlike CompareStrings, this is case-sensitive. The result is reduced to -1, 0 or 1, because
// wcscmp promises only a sign.
LONG CompareWide(const wchar_t* a, const wchar_t* b) {
    int cmp = std::wcscmp(a ? a : L"", b ? b : L"");
    return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}

ULONGLONG FileTime64(const FILETIME& ft) {
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. High
    // 1, low 0 becomes 4294967296, just above high 0, low 0xFFFFFFFF.
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The first differing element decides, and the count matters only when the shared part is equal:
// {1, 5} sorts after {1, 2, 3}, but {1, 2} before it.
template <class Element, class Compare>
LONG CompareArrays(const Element* a, ULONG cA, const Element* b, ULONG cB, Compare compare) {
    ULONG n = cA < cB ? cA : cB;
    for (ULONG i = 0; i < n; ++i) {
        if (LONG c = compare(a[i], b[i])) {
            return c;
        }
    }
    return Order(cA, cB);
}

}  // namespace

// Compares type and value but not the property identifier, so values of two different properties
// can be equal.
LONG LPropCompareProp(LPSPropValue lpPropA, LPSPropValue lpPropB) {
    if (!lpPropA || !lpPropB) {
        // A missing property sorts before a present one, and two missing ones are equal.
        return Order(lpPropA != nullptr, lpPropB != nullptr);
    }
    const ULONG ulTypeA = PROP_TYPE(lpPropA->ulPropTag);
    const ULONG ulTypeB = PROP_TYPE(lpPropB->ulPropTag);
    if (ulTypeA != ulTypeB) {
        // Values of different types are never converted; the numeric type code alone orders them.
        return Order(ulTypeA, ulTypeB);
    }
    const _PV& a = lpPropA->Value;
    const _PV& b = lpPropB->Value;
    switch (ulTypeA) {
        case PT_I2:
            return Order(a.i, b.i);
        case PT_LONG:
            return Order(a.l, b.l);
        case PT_ERROR:
            // Compared unsigned, so failure codes, which have the top bit set, sort above S_OK; as
            // signed numbers they would be negative and sort below it.
            return Order(static_cast<ULONG>(a.err), static_cast<ULONG>(b.err));
        case PT_BOOLEAN:
            return Order(a.b != 0, b.b != 0);
        case PT_R4:
            return Order(a.flt, b.flt);
        case PT_DOUBLE:
        case PT_APPTIME:
            return Order(a.dbl, b.dbl);
        case PT_CURRENCY:
            return Order(a.cur.int64, b.cur.int64);
        case PT_I8:
            return Order(a.li.QuadPart, b.li.QuadPart);
        case PT_SYSTIME:
            return Order(FileTime64(a.ft), FileTime64(b.ft));
        case PT_STRING8:
            return CompareStrings(a.lpszA, b.lpszA);
        case PT_UNICODE:
            return CompareWide(a.lpszW, b.lpszW);
        case PT_BINARY:
            return CompareBytes(a.bin.lpb, a.bin.cb, b.bin.lpb, b.bin.cb);
        case PT_CLSID:
            if (!a.lpguid || !b.lpguid) {
                return Order(a.lpguid != nullptr, b.lpguid != nullptr);
            }
            // Orders by the bytes in memory, which need not match the order of the GUIDs' printed
            // form.
            return CompareBytes(a.lpguid, sizeof(GUID), b.lpguid, sizeof(GUID));
        case PT_MV_I2:
            return CompareArrays(a.MVi.lpi, a.MVi.cValues, b.MVi.lpi, b.MVi.cValues, Order<short>);
        case PT_MV_LONG:
            return CompareArrays(a.MVl.lpl, a.MVl.cValues, b.MVl.lpl, b.MVl.cValues, Order<LONG>);
        case PT_MV_R4:
            return CompareArrays(a.MVflt.lpflt, a.MVflt.cValues, b.MVflt.lpflt, b.MVflt.cValues,
                                 Order<float>);
        case PT_MV_DOUBLE:
        case PT_MV_APPTIME:
            return CompareArrays(a.MVdbl.lpdbl, a.MVdbl.cValues, b.MVdbl.lpdbl, b.MVdbl.cValues,
                                 Order<double>);
        case PT_MV_CURRENCY:
            return CompareArrays(
                a.MVcur.lpcur, a.MVcur.cValues, b.MVcur.lpcur, b.MVcur.cValues,
                [](const CURRENCY& x, const CURRENCY& y) { return Order(x.int64, y.int64); });
        case PT_MV_SYSTIME:
            return CompareArrays(a.MVft.lpft, a.MVft.cValues, b.MVft.lpft, b.MVft.cValues,
                                 [](const FILETIME& x, const FILETIME& y) {
                                     return Order(FileTime64(x), FileTime64(y));
                                 });
        case PT_MV_I8:
            return CompareArrays(a.MVli.lpli, a.MVli.cValues, b.MVli.lpli, b.MVli.cValues,
                                 [](const LARGE_INTEGER& x, const LARGE_INTEGER& y) {
                                     return Order(x.QuadPart, y.QuadPart);
                                 });
        case PT_MV_CLSID:
            return CompareArrays(a.MVguid.lpguid, a.MVguid.cValues, b.MVguid.lpguid,
                                 b.MVguid.cValues, [](const GUID& x, const GUID& y) {
                                     return CompareBytes(&x, sizeof(GUID), &y, sizeof(GUID));
                                 });
        case PT_MV_BINARY:
            return CompareArrays(a.MVbin.lpbin, a.MVbin.cValues, b.MVbin.lpbin, b.MVbin.cValues,
                                 [](const SBinary& x, const SBinary& y) {
                                     return CompareBytes(x.lpb, x.cb, y.lpb, y.cb);
                                 });
        case PT_MV_STRING8:
            return CompareArrays(a.MVszA.lppszA, a.MVszA.cValues, b.MVszA.lppszA, b.MVszA.cValues,
                                 CompareStrings);
        case PT_MV_UNICODE:
            return CompareArrays(a.MVszW.lppszW, a.MVszW.cValues, b.MVszW.lppszW, b.MVszW.cValues,
                                 CompareWide);
        default:
            return 0;  // PT_NULL, PT_OBJECT: no value to order
    }
}

// A null argument or differing types give FALSE for every operator, RELOP_NE included, so FALSE
// for RELOP_EQ does not imply TRUE for RELOP_NE.
BOOL FPropCompareProp(LPSPropValue lpProp1, ULONG ulRelOp, LPSPropValue lpProp2) {
    if (!lpProp1 || !lpProp2) {
        return FALSE;
    }
    if (PROP_TYPE(lpProp1->ulPropTag) != PROP_TYPE(lpProp2->ulPropTag)) {
        return FALSE;
    }
    return Relate(LPropCompareProp(lpProp1, lpProp2), ulRelOp);
}

BOOL FPropContainsProp(LPSPropValue lpPropSrc, LPSPropValue lpPropPattern, ULONG ulFuzzyLevel) {
    if (!lpPropSrc || !lpPropPattern) {
        return FALSE;
    }
    const ULONG ulType = PROP_TYPE(lpPropSrc->ulPropTag);
    if (ulType != PROP_TYPE(lpPropPattern->ulPropTag)) {
        return FALSE;
    }
    // The low 16 bits select one match mode and the high bits carry flags: 0x00010001 leaves 1,
    // FL_SUBSTRING, with FL_IGNORECASE set.
    const ULONG ulMatch = ulFuzzyLevel & 0xFFFF;
    if (ulType == PT_STRING8) {
        std::string_view text = lpPropSrc->Value.lpszA ? lpPropSrc->Value.lpszA : "";
        std::string_view pattern = lpPropPattern->Value.lpszA ? lpPropPattern->Value.lpszA : "";
        // These strings own the folded text that the views are pointed at below, so they must be
        // declared outside the if block to outlive it.
        std::string folded, foldedPattern;
        if (ulFuzzyLevel & (FL_IGNORECASE | FL_LOOSE)) {
            folded = mapi::FoldCase(text);
            foldedPattern = mapi::FoldCase(pattern);
            text = folded;
            pattern = foldedPattern;
        }
        switch (ulMatch) {
            case FL_FULLSTRING:
                return text == pattern;
            // An empty or null pattern is found in any text, as a substring and as a prefix alike.
            case FL_SUBSTRING:
                return text.find(pattern) != std::string_view::npos;
            case FL_PREFIX:
                return text.starts_with(pattern);
            default:
                return FALSE;
        }
    }
    if (ulType == PT_BINARY) {
        const SBinary& bin = lpPropSrc->Value.bin;
        const SBinary& pat = lpPropPattern->Value.bin;
        // A null pointer makes the view empty whatever cb says. The case flags play no part for
        // binary data.
        std::string_view text(reinterpret_cast<const char*>(bin.lpb), bin.lpb ? bin.cb : 0);
        std::string_view pattern(reinterpret_cast<const char*>(pat.lpb), pat.lpb ? pat.cb : 0);
        switch (ulMatch) {
            case FL_FULLSTRING:
                return text == pattern;
            case FL_SUBSTRING:
                return text.find(pattern) != std::string_view::npos;
            case FL_PREFIX:
                return text.starts_with(pattern);
            default:
                return FALSE;
        }
    }
    return FALSE;
}
