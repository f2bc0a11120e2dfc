// The data types of the MAPI subsystem: scalar types, property types and
// tags, property values and arrays, rows, sort orders, restrictions, entry
// identifiers, address lists, notifications, and the published flags.
//
// Layouts follow MAPI's published structures so that provider code reads
// as it does on the original platform. Variable-length structures end in
// an array of MAPI_DIM elements; their real size comes from the CbNew...
// helpers below, and they are allocated with MAPIAllocateBuffer.
//
// Byte structures that travel outside a process (entry identifiers, keys)
// are packed explicitly, byte by byte in little-endian order, by the code
// that builds them; never by casting one of these structures.
//
// Strings are 8-bit (PT_STRING8) in the process locale's code page, UTF-8
// on these machines. Flags containing MAPI_UNICODE are refused with
// MAPI_E_BAD_CHARWIDTH wherever a method takes string flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mapi/mapicode.h"

namespace res {
class ResourceModule;
}

// ---------------------------------------------------------------------------
// Scalar types
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using BOOL = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
// Wide enough for a pointer: window handles (ulUIParam), connection
// numbers, bookmarks and caller data.
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using LPVOID = void*;
using LPBYTE = BYTE*;
using LPULONG = ULONG*;
using LPLONG = LONG*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = char*;  // 8-bit text throughout
using LPCTSTR = const char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// The module instance handle given to a provider's entry points: the
// module's resources (dialog templates, strings) are found through it.
using HINSTANCE = const res::ResourceModule*;

// Trailing-array dimension of variable-length structures.
inline constexpr ULONG MAPI_DIM = 1;

struct GUID {
    ULONG Data1;
    USHORT Data2;
    USHORT Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCIID = const IID*;
using REFIID = const IID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    return a == b;
}
inline bool IsEqualIID(const IID& a, const IID& b) {
    return a == b;
}

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

// Fixed-point currency, 4 decimal places.
struct CURRENCY {
    LONGLONG int64;
};

struct LARGE_INTEGER {
    LONGLONG QuadPart;
};

// A 16-byte identifier: provider UIDs, section UIDs.
struct MAPIUID {
    BYTE ab[16];
};
using LPMAPIUID = MAPIUID*;

// An entry identifier: 4 flag bytes, then provider-defined bytes.
struct ENTRYID {
    BYTE abFlags[4];
    BYTE ab[MAPI_DIM];
};
using LPENTRYID = ENTRYID*;
constexpr ULONG CbNewENTRYID(ULONG cb) {
    return offsetof(ENTRYID, ab) + cb;
}

// ---------------------------------------------------------------------------
// Property types and tags
inline constexpr ULONG PT_UNSPECIFIED = 0x0000;
inline constexpr ULONG PT_NULL = 0x0001;
inline constexpr ULONG PT_I2 = 0x0002;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_R4 = 0x0004;
inline constexpr ULONG PT_DOUBLE = 0x0005;
inline constexpr ULONG PT_CURRENCY = 0x0006;
inline constexpr ULONG PT_APPTIME = 0x0007;
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_OBJECT = 0x000D;
inline constexpr ULONG PT_I8 = 0x0014;
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_SYSTIME = 0x0040;
inline constexpr ULONG PT_CLSID = 0x0048;
inline constexpr ULONG PT_BINARY = 0x0102;
inline constexpr ULONG PT_SHORT = PT_I2;
inline constexpr ULONG PT_I4 = PT_LONG;
inline constexpr ULONG PT_FLOAT = PT_R4;
inline constexpr ULONG PT_R8 = PT_DOUBLE;
inline constexpr ULONG PT_LONGLONG = PT_I8;
inline constexpr ULONG PT_TSTRING = PT_STRING8;

inline constexpr ULONG MV_FLAG = 0x1000;
inline constexpr ULONG PT_MV_I2 = MV_FLAG | PT_I2;
inline constexpr ULONG PT_MV_LONG = MV_FLAG | PT_LONG;
inline constexpr ULONG PT_MV_R4 = MV_FLAG | PT_R4;
inline constexpr ULONG PT_MV_DOUBLE = MV_FLAG | PT_DOUBLE;
inline constexpr ULONG PT_MV_CURRENCY = MV_FLAG | PT_CURRENCY;
inline constexpr ULONG PT_MV_APPTIME = MV_FLAG | PT_APPTIME;
inline constexpr ULONG PT_MV_SYSTIME = MV_FLAG | PT_SYSTIME;
inline constexpr ULONG PT_MV_STRING8 = MV_FLAG | PT_STRING8;
inline constexpr ULONG PT_MV_BINARY = MV_FLAG | PT_BINARY;
inline constexpr ULONG PT_MV_UNICODE = MV_FLAG | PT_UNICODE;
inline constexpr ULONG PT_MV_CLSID = MV_FLAG | PT_CLSID;
inline constexpr ULONG PT_MV_I8 = MV_FLAG | PT_I8;
inline constexpr ULONG PT_MV_TSTRING = PT_MV_STRING8;

inline constexpr ULONG PROP_TYPE_MASK = 0x0000FFFF;
constexpr ULONG PROP_TYPE(ULONG ulPropTag) {
    return ulPropTag & PROP_TYPE_MASK;
}
constexpr ULONG PROP_ID(ULONG ulPropTag) {
    return ulPropTag >> 16;
}
constexpr ULONG PROP_TAG(ULONG ulPropType, ULONG ulPropID) {
    return (ulPropID << 16) | ulPropType;
}
constexpr ULONG CHANGE_PROP_TYPE(ULONG ulPropTag, ULONG ulPropType) {
    return (ulPropTag & 0xFFFF0000u) | ulPropType;
}
inline constexpr ULONG PROP_ID_NULL = 0;
inline constexpr ULONG PROP_ID_INVALID = 0xFFFF;
inline constexpr ULONG PR_NULL = PROP_TAG(PT_NULL, PROP_ID_NULL);

// Secure profile properties: identifiers 0x67F0 to 0x67FF.
inline constexpr ULONG PROP_ID_SECURE_MIN = 0x67F0;
inline constexpr ULONG PROP_ID_SECURE_MAX = 0x67FF;

// ---------------------------------------------------------------------------
// Property values
struct SBinary {
    ULONG cb;
    LPBYTE lpb;
};
using LPSBinary = SBinary*;

struct SShortArray {
    ULONG cValues;
    short* lpi;
};
struct SLongArray {
    ULONG cValues;
    LONG* lpl;
};
struct SRealArray {
    ULONG cValues;
    float* lpflt;
};
struct SDoubleArray {
    ULONG cValues;
    double* lpdbl;
};
struct SCurrencyArray {
    ULONG cValues;
    CURRENCY* lpcur;
};
struct SAppTimeArray {
    ULONG cValues;
    double* lpat;
};
struct SDateTimeArray {
    ULONG cValues;
    FILETIME* lpft;
};
struct SBinaryArray {
    ULONG cValues;
    SBinary* lpbin;
};
struct SLPSTRArray {
    ULONG cValues;
    LPSTR* lppszA;
};
struct SWStringArray {
    ULONG cValues;
    LPWSTR* lppszW;
};
struct SGuidArray {
    ULONG cValues;
    GUID* lpguid;
};
struct SLargeIntegerArray {
    ULONG cValues;
    LARGE_INTEGER* lpli;
};
// A list of entry identifiers.
using ENTRYLIST = SBinaryArray;
using LPENTRYLIST = ENTRYLIST*;

union _PV {
    short i;           // PT_I2
    LONG l;            // PT_LONG
    ULONG ul;          // PT_LONG, unsigned view
    float flt;         // PT_R4
    double dbl;        // PT_DOUBLE
    USHORT b;          // PT_BOOLEAN
    CURRENCY cur;      // PT_CURRENCY
    double at;         // PT_APPTIME
    FILETIME ft;       // PT_SYSTIME
    LPSTR lpszA;       // PT_STRING8
    SBinary bin;       // PT_BINARY
    LPWSTR lpszW;      // PT_UNICODE
    LPGUID lpguid;     // PT_CLSID
    LARGE_INTEGER li;  // PT_I8
    SShortArray MVi;
    SLongArray MVl;
    SRealArray MVflt;
    SDoubleArray MVdbl;
    SCurrencyArray MVcur;
    SAppTimeArray MVat;
    SDateTimeArray MVft;
    SBinaryArray MVbin;
    SLPSTRArray MVszA;
    SWStringArray MVszW;
    SGuidArray MVguid;
    SLargeIntegerArray MVli;
    SCODE err;  // PT_ERROR
    LONG x;     // PT_NULL, PT_OBJECT: no meaningful value
};

struct SPropValue {
    ULONG ulPropTag;
    ULONG dwAlignPad;
    union _PV Value;
};
using LPSPropValue = SPropValue*;

struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[MAPI_DIM];
};
using LPSPropTagArray = SPropTagArray*;
constexpr ULONG CbNewSPropTagArray(ULONG cTags) {
    return offsetof(SPropTagArray, aulPropTag) + cTags * sizeof(ULONG);
}
constexpr ULONG CbSPropTagArray(const SPropTagArray* lpTags) {
    return CbNewSPropTagArray(lpTags->cValues);
}
// A tag array of fixed size for constant column sets:
//   static const SizedSPropTagArray<2> kCols = {2, {PR_ENTRYID, PR_DISPLAY_NAME}};
//   HrQueryAllRows(lpTable, kCols.get(), ...);
template <ULONG N>
struct SizedSPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[N];
    LPSPropTagArray get() const {
        return reinterpret_cast<LPSPropTagArray>(const_cast<SizedSPropTagArray*>(this));
    }
};

struct SPropProblem {
    ULONG ulIndex;
    ULONG ulPropTag;
    SCODE scode;
};
using LPSPropProblem = SPropProblem*;
struct SPropProblemArray {
    ULONG cProblem;
    SPropProblem aProblem[MAPI_DIM];
};
using LPSPropProblemArray = SPropProblemArray*;
constexpr ULONG CbNewSPropProblemArray(ULONG cProblems) {
    return offsetof(SPropProblemArray, aProblem) + cProblems * sizeof(SPropProblem);
}

// ---------------------------------------------------------------------------
// Rows and address lists
struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    LPSPropValue lpProps;
};
using LPSRow = SRow*;

struct SRowSet {
    ULONG cRows;
    SRow aRow[MAPI_DIM];
};
using LPSRowSet = SRowSet*;
constexpr ULONG CbNewSRowSet(ULONG cRows) {
    return offsetof(SRowSet, aRow) + cRows * sizeof(SRow);
}

struct ADRENTRY {
    ULONG ulReserved1;
    ULONG cValues;
    LPSPropValue rgPropVals;
};
using LPADRENTRY = ADRENTRY*;

struct ADRLIST {
    ULONG cEntries;
    ADRENTRY aEntries[MAPI_DIM];
};
using LPADRLIST = ADRLIST*;
constexpr ULONG CbNewADRLIST(ULONG cEntries) {
    return offsetof(ADRLIST, aEntries) + cEntries * sizeof(ADRENTRY);
}

// One resolution flag per address-list entry.
struct FlagList {
    ULONG cFlags;
    ULONG ulFlag[MAPI_DIM];
};
using LPFlagList = FlagList*;
constexpr ULONG CbNewFlagList(ULONG cFlags) {
    return offsetof(FlagList, ulFlag) + cFlags * sizeof(ULONG);
}
inline constexpr ULONG MAPI_UNRESOLVED = 0x00000000;
inline constexpr ULONG MAPI_AMBIGUOUS = 0x00000001;
inline constexpr ULONG MAPI_RESOLVED = 0x00000002;

// ---------------------------------------------------------------------------
// Sort orders
struct SSortOrder {
    ULONG ulPropTag;
    ULONG ulOrder;
};
using LPSSortOrder = SSortOrder*;

struct SSortOrderSet {
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder aSort[MAPI_DIM];
};
using LPSSortOrderSet = SSortOrderSet*;
constexpr ULONG CbNewSSortOrderSet(ULONG cSorts) {
    return offsetof(SSortOrderSet, aSort) + cSorts * sizeof(SSortOrder);
}
template <ULONG N>
struct SizedSSortOrderSet {
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder aSort[N];
    LPSSortOrderSet get() const {
        return reinterpret_cast<LPSSortOrderSet>(const_cast<SizedSSortOrderSet*>(this));
    }
};

inline constexpr ULONG TABLE_SORT_ASCEND = 0x00000000;
inline constexpr ULONG TABLE_SORT_DESCEND = 0x00000001;
inline constexpr ULONG TABLE_SORT_COMBINE = 0x00000002;
inline constexpr ULONG TABLE_SORT_CATEG_MAX = 0x00000004;
inline constexpr ULONG TABLE_SORT_CATEG_MIN = 0x00000008;

// ---------------------------------------------------------------------------
// Restrictions
inline constexpr ULONG RES_AND = 0x00000000;
inline constexpr ULONG RES_OR = 0x00000001;
inline constexpr ULONG RES_NOT = 0x00000002;
inline constexpr ULONG RES_CONTENT = 0x00000003;
inline constexpr ULONG RES_PROPERTY = 0x00000004;
inline constexpr ULONG RES_COMPAREPROPS = 0x00000005;
inline constexpr ULONG RES_BITMASK = 0x00000006;
inline constexpr ULONG RES_SIZE = 0x00000007;
inline constexpr ULONG RES_EXIST = 0x00000008;
inline constexpr ULONG RES_SUBRESTRICTION = 0x00000009;
inline constexpr ULONG RES_COMMENT = 0x0000000A;

// Fuzzy levels of RES_CONTENT: the low word picks the match, the high word
// adds options.
inline constexpr ULONG FL_FULLSTRING = 0x00000000;
inline constexpr ULONG FL_SUBSTRING = 0x00000001;
inline constexpr ULONG FL_PREFIX = 0x00000002;
inline constexpr ULONG FL_IGNORECASE = 0x00010000;
inline constexpr ULONG FL_IGNORENONSPACE = 0x00020000;
inline constexpr ULONG FL_LOOSE = 0x00040000;

inline constexpr ULONG RELOP_LT = 0;
inline constexpr ULONG RELOP_LE = 1;
inline constexpr ULONG RELOP_GT = 2;
inline constexpr ULONG RELOP_GE = 3;
inline constexpr ULONG RELOP_EQ = 4;
inline constexpr ULONG RELOP_NE = 5;
inline constexpr ULONG RELOP_RE = 6;

inline constexpr ULONG BMR_EQZ = 0;
inline constexpr ULONG BMR_NEZ = 1;

struct SRestriction;
using LPSRestriction = SRestriction*;

struct SAndRestriction {
    ULONG cRes;
    LPSRestriction lpRes;
};
struct SOrRestriction {
    ULONG cRes;
    LPSRestriction lpRes;
};
struct SNotRestriction {
    ULONG ulReserved;
    LPSRestriction lpRes;
};
struct SContentRestriction {
    ULONG ulFuzzyLevel;
    ULONG ulPropTag;
    LPSPropValue lpProp;
};
struct SPropertyRestriction {
    ULONG relop;
    ULONG ulPropTag;
    LPSPropValue lpProp;
};
struct SComparePropsRestriction {
    ULONG relop;
    ULONG ulPropTag1;
    ULONG ulPropTag2;
};
struct SBitMaskRestriction {
    ULONG relBMR;
    ULONG ulPropTag;
    ULONG ulMask;
};
struct SSizeRestriction {
    ULONG relop;
    ULONG ulPropTag;
    ULONG cb;
};
struct SExistRestriction {
    ULONG ulReserved1;
    ULONG ulPropTag;
    ULONG ulReserved2;
};
struct SSubRestriction {
    ULONG ulSubObject;
    LPSRestriction lpRes;
};
struct SCommentRestriction {
    ULONG cValues;
    LPSRestriction lpRes;
    LPSPropValue lpProp;
};

struct SRestriction {
    ULONG rt;
    union {
        SComparePropsRestriction resCompareProps;
        SAndRestriction resAnd;
        SOrRestriction resOr;
        SNotRestriction resNot;
        SContentRestriction resContent;
        SPropertyRestriction resProperty;
        SBitMaskRestriction resBitMask;
        SSizeRestriction resSize;
        SExistRestriction resExist;
        SSubRestriction resSub;
        SCommentRestriction resComment;
    } res;
};

// ---------------------------------------------------------------------------
// Named properties
inline constexpr ULONG MNID_ID = 0;
inline constexpr ULONG MNID_STRING = 1;
struct MAPINAMEID {
    LPGUID lpguid;
    ULONG ulKind;
    union {
        LONG lID;
        LPWSTR lpwstrName;
    } Kind;
};
using LPMAPINAMEID = MAPINAMEID*;

// ---------------------------------------------------------------------------
// Extended error information
inline constexpr ULONG MAPI_ERROR_VERSION = 0x00000000;
struct MAPIERROR {
    ULONG ulVersion;
    LPTSTR lpszError;
    LPTSTR lpszComponent;
    ULONG ulLowLevelError;
    ULONG ulContext;
};
using LPMAPIERROR = MAPIERROR*;

// ---------------------------------------------------------------------------
// Notifications
inline constexpr ULONG fnevCriticalError = 0x00000001;
inline constexpr ULONG fnevNewMail = 0x00000002;
inline constexpr ULONG fnevObjectCreated = 0x00000004;
inline constexpr ULONG fnevObjectDeleted = 0x00000008;
inline constexpr ULONG fnevObjectModified = 0x00000010;
inline constexpr ULONG fnevObjectMoved = 0x00000020;
inline constexpr ULONG fnevObjectCopied = 0x00000040;
inline constexpr ULONG fnevSearchComplete = 0x00000080;
inline constexpr ULONG fnevTableModified = 0x00000100;
inline constexpr ULONG fnevStatusObjectModified = 0x00000200;
inline constexpr ULONG fnevReservedForMapi = 0x40000000;
inline constexpr ULONG fnevExtended = 0x80000000;

// Table events (TABLE_NOTIFICATION::ulTableEvent).
inline constexpr ULONG TABLE_CHANGED = 1;
inline constexpr ULONG TABLE_ERROR = 2;
inline constexpr ULONG TABLE_ROW_ADDED = 3;
inline constexpr ULONG TABLE_ROW_DELETED = 4;
inline constexpr ULONG TABLE_ROW_MODIFIED = 5;
inline constexpr ULONG TABLE_SORT_DONE = 6;
inline constexpr ULONG TABLE_RESTRICT_DONE = 7;
inline constexpr ULONG TABLE_SETCOL_DONE = 8;
inline constexpr ULONG TABLE_RELOAD = 9;

struct ERROR_NOTIFICATION {
    ULONG cbEntryID;
    LPENTRYID lpEntryID;
    SCODE scode;
    ULONG ulFlags;
    LPMAPIERROR lpMAPIError;
};
struct NEWMAIL_NOTIFICATION {
    ULONG cbEntryID;
    LPENTRYID lpEntryID;
    ULONG cbParentID;
    LPENTRYID lpParentID;
    ULONG ulFlags;
    LPTSTR lpszMessageClass;
    ULONG ulMessageFlags;
};
struct OBJECT_NOTIFICATION {
    ULONG cbEntryID;
    LPENTRYID lpEntryID;
    ULONG ulObjType;
    ULONG cbParentID;
    LPENTRYID lpParentID;
    ULONG cbOldID;
    LPENTRYID lpOldID;
    ULONG cbOldParentID;
    LPENTRYID lpOldParentID;
    LPSPropTagArray lpPropTagArray;
};
// propIndex: the changed row's index column value; propPrior: the index
// value of the row before it in the view (PR_NULL when it is the first);
// row: the row's values in the view's columns (added and modified rows).
struct TABLE_NOTIFICATION {
    ULONG ulTableEvent;
    HRESULT hResult;
    SPropValue propIndex;
    SPropValue propPrior;
    SRow row;
    ULONG ulPad;
};
struct EXTENDED_NOTIFICATION {
    ULONG ulEvent;
    ULONG cb;
    LPBYTE pbEventParameters;
};
struct STATUS_OBJECT_NOTIFICATION {
    ULONG cbEntryID;
    LPENTRYID lpEntryID;
    ULONG cValues;
    LPSPropValue lpPropVals;
};

struct NOTIFICATION {
    ULONG ulEventType;
    ULONG ulAlignPad;
    union {
        ERROR_NOTIFICATION err;
        NEWMAIL_NOTIFICATION newmail;
        OBJECT_NOTIFICATION obj;
        TABLE_NOTIFICATION tab;
        EXTENDED_NOTIFICATION ext;
        STATUS_OBJECT_NOTIFICATION statobj;
    } info;
};
using LPNOTIFICATION = NOTIFICATION*;

// A notification key: any number of bytes, compared whole.
struct NOTIFKEY {
    ULONG cb;
    BYTE ab[MAPI_DIM];
};
using LPNOTIFKEY = NOTIFKEY*;
constexpr ULONG CbNewNOTIFKEY(ULONG cb) {
    return offsetof(NOTIFKEY, ab) + cb;
}

// Flags of IMAPISupport::Notify (out) and Subscribe.
inline constexpr ULONG NOTIFY_SYNC = 0x40000000;
inline constexpr ULONG NOTIFY_CANCELED = 0x80000000;
inline constexpr ULONG NOTIFY_CANCEL_MESSAGE = 0x80000000;

// Callback of HrAllocAdviseSink.
using NOTIFCALLBACK = LONG(LPVOID lpvContext, ULONG cNotification, LPNOTIFICATION lpNotifications);
using LPNOTIFCALLBACK = NOTIFCALLBACK*;

// ---------------------------------------------------------------------------
// Memory routines handed to providers
using ALLOCATEBUFFER = SCODE(ULONG cbSize, LPVOID* lppBuffer);
using ALLOCATEMORE = SCODE(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);
using FREEBUFFER = ULONG(LPVOID lpBuffer);
using LPALLOCATEBUFFER = ALLOCATEBUFFER*;
using LPALLOCATEMORE = ALLOCATEMORE*;
using LPFREEBUFFER = FREEBUFFER*;

// Functions a shared object exports for the subsystem to find.
#define MAPI_EXPORT extern "C" __attribute__((visibility("default")))

#include "mapi/mapiflags.h"
#include "mapi/mapitags.h"
