// Result codes of the MAPI subsystem: HRESULT, SCODE and MAPI's published
// error and warning values. Every interface method and service of the
// subsystem answers one of these; none throws.
#pragma once

#include <cstdint>

using HRESULT = std::int32_t;
using SCODE = std::int32_t;

// True for S_OK and for the warnings (severity bit clear).
constexpr bool SUCCEEDED(HRESULT hr) {
    // The severity bit is the sign bit of the signed 32-bit value, so one sign test classifies a
    // code. MAPI_W_ERRORS_RETURNED (0x00040380) is 263040 and passes, while MAPI_E_CALL_FAILED
    // (0x80004005) is negative and does not.
    return hr >= 0;
}
// Exact complement of SUCCEEDED, so warnings count as not failed. A caller that must react to a
// warning has to compare with that code before or besides this test.
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// The SCODE inside an HRESULT; the two are the same here.
constexpr SCODE GetScode(HRESULT hr) {
    // No bits are masked or shifted, so severity survives and the result can be compared with the
    // same constants as the HRESULT.
    return hr;
}
// Inverse of GetScode, also an identity. It marks where an SCODE, such as the one an
// ALLOCATEBUFFER routine returns or SPropProblem::scode holds, becomes a method's result.
constexpr HRESULT ResultFromScode(SCODE sc) {
    return sc;
}

namespace mapi_detail {
// Takes the code unsigned because a literal such as 0x80004005 does not fit a signed 32-bit
// integer. The cast keeps the bit pattern, which turns it into -2147467259, and that negative sign
// is what FAILED relies on. Being constexpr, it lets the codes serve as case labels.
constexpr HRESULT Code(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}
}  // namespace mapi_detail

// Zero is the only value meaning success without qualification; comparing with S_OK is stricter
// than SUCCEEDED, which also accepts S_FALSE and the warnings.
inline constexpr HRESULT S_OK = 0;
// A success code despite its name, and nonzero, so testing a result as a plain truth value would
// lump it together with the failures.
inline constexpr HRESULT S_FALSE = 1;

// Codes shared with the component object model.
inline constexpr HRESULT MAPI_E_CALL_FAILED = mapi_detail::Code(0x80004005);
// Codes in this group begin with 0x8000 or 0x8007 rather than 0x8004, so a test on the upper half
// for 0x8004 would not recognise them.
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = mapi_detail::Code(0x8007000E);
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = mapi_detail::Code(0x80070057);
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = mapi_detail::Code(0x80004002);
inline constexpr HRESULT MAPI_E_NO_ACCESS = mapi_detail::Code(0x80070005);
// These E_ names are aliases with equal values, not further codes. A switch that lists both
// E_NOINTERFACE and MAPI_E_INTERFACE_NOT_SUPPORTED as cases does not compile.
inline constexpr HRESULT E_NOINTERFACE = MAPI_E_INTERFACE_NOT_SUPPORTED;
inline constexpr HRESULT E_INVALIDARG = MAPI_E_INVALID_PARAMETER;
inline constexpr HRESULT E_OUTOFMEMORY = MAPI_E_NOT_ENOUGH_MEMORY;
inline constexpr HRESULT E_FAIL = MAPI_E_CALL_FAILED;

// General errors.
inline constexpr HRESULT MAPI_E_NO_SUPPORT = mapi_detail::Code(0x80040102);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = mapi_detail::Code(0x80040103);
// The numbering has gaps, here from 0x0103 to 0x0105, so a value cannot be derived from a
// constant's position in the list.
inline constexpr HRESULT MAPI_E_STRING_TOO_LONG = mapi_detail::Code(0x80040105);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = mapi_detail::Code(0x80040106);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = mapi_detail::Code(0x80040107);
inline constexpr HRESULT MAPI_E_INVALID_OBJECT = mapi_detail::Code(0x80040108);
inline constexpr HRESULT MAPI_E_OBJECT_CHANGED = mapi_detail::Code(0x80040109);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = mapi_detail::Code(0x8004010A);
inline constexpr HRESULT MAPI_E_BUSY = mapi_detail::Code(0x8004010B);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_DISK = mapi_detail::Code(0x8004010D);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_RESOURCES = mapi_detail::Code(0x8004010E);
inline constexpr HRESULT MAPI_E_NOT_FOUND = mapi_detail::Code(0x8004010F);
inline constexpr HRESULT MAPI_E_VERSION = mapi_detail::Code(0x80040110);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = mapi_detail::Code(0x80040111);
inline constexpr HRESULT MAPI_E_SESSION_LIMIT = mapi_detail::Code(0x80040112);
inline constexpr HRESULT MAPI_E_USER_CANCEL = mapi_detail::Code(0x80040113);
inline constexpr HRESULT MAPI_E_UNABLE_TO_ABORT = mapi_detail::Code(0x80040114);
inline constexpr HRESULT MAPI_E_NETWORK_ERROR = mapi_detail::Code(0x80040115);
inline constexpr HRESULT MAPI_E_DISK_ERROR = mapi_detail::Code(0x80040116);
inline constexpr HRESULT MAPI_E_TOO_COMPLEX = mapi_detail::Code(0x80040117);
inline constexpr HRESULT MAPI_E_BAD_COLUMN = mapi_detail::Code(0x80040118);
inline constexpr HRESULT MAPI_E_EXTENDED_ERROR = mapi_detail::Code(0x80040119);
inline constexpr HRESULT MAPI_E_COMPUTED = mapi_detail::Code(0x8004011A);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = mapi_detail::Code(0x8004011B);
inline constexpr HRESULT MAPI_E_UNCONFIGURED = mapi_detail::Code(0x8004011C);
inline constexpr HRESULT MAPI_E_FAILONEPROVIDER = mapi_detail::Code(0x8004011D);
inline constexpr HRESULT MAPI_E_UNKNOWN_CPID = mapi_detail::Code(0x8004011E);
inline constexpr HRESULT MAPI_E_UNKNOWN_LCID = mapi_detail::Code(0x8004011F);
inline constexpr HRESULT MAPI_E_PASSWORD_CHANGE_REQUIRED = mapi_detail::Code(0x80040120);
inline constexpr HRESULT MAPI_E_PASSWORD_EXPIRED = mapi_detail::Code(0x80040121);
inline constexpr HRESULT MAPI_E_INVALID_WORKSTATION_ACCOUNT = mapi_detail::Code(0x80040122);
inline constexpr HRESULT MAPI_E_INVALID_ACCESS_TIME = mapi_detail::Code(0x80040123);
inline constexpr HRESULT MAPI_E_ACCOUNT_DISABLED = mapi_detail::Code(0x80040124);

// Session and provider errors.
inline constexpr HRESULT MAPI_E_END_OF_SESSION = mapi_detail::Code(0x80040200);
// Distinct from MAPI_E_INVALID_ENTRYID (0x80040107); a caller that handles both conditions alike
// must test for both.
inline constexpr HRESULT MAPI_E_UNKNOWN_ENTRYID = mapi_detail::Code(0x80040201);
inline constexpr HRESULT MAPI_E_MISSING_REQUIRED_COLUMN = mapi_detail::Code(0x80040202);
// The top digit is 0 instead of 8, so this code is positive and SUCCEEDED accepts it, although it
// sits among the errors.
inline constexpr HRESULT MAPI_W_NO_SERVICE = mapi_detail::Code(0x00040203);

// Property errors.
inline constexpr HRESULT MAPI_E_BAD_VALUE = mapi_detail::Code(0x80040301);
inline constexpr HRESULT MAPI_E_INVALID_TYPE = mapi_detail::Code(0x80040302);
inline constexpr HRESULT MAPI_E_TYPE_NO_SUPPORT = mapi_detail::Code(0x80040303);
inline constexpr HRESULT MAPI_E_UNEXPECTED_TYPE = mapi_detail::Code(0x80040304);
inline constexpr HRESULT MAPI_E_TOO_BIG = mapi_detail::Code(0x80040305);
inline constexpr HRESULT MAPI_E_DECLINE_COPY = mapi_detail::Code(0x80040306);
inline constexpr HRESULT MAPI_E_UNEXPECTED_ID = mapi_detail::Code(0x80040307);
// Passes SUCCEEDED even though some properties may have failed; callers that need every value must
// look at the individual results as well.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = mapi_detail::Code(0x00040380);

// Table errors.
inline constexpr HRESULT MAPI_E_UNABLE_TO_COMPLETE = mapi_detail::Code(0x80040400);
inline constexpr HRESULT MAPI_E_TIMEOUT = mapi_detail::Code(0x80040401);
inline constexpr HRESULT MAPI_E_TABLE_EMPTY = mapi_detail::Code(0x80040402);
inline constexpr HRESULT MAPI_E_TABLE_TOO_BIG = mapi_detail::Code(0x80040403);
inline constexpr HRESULT MAPI_E_INVALID_BOOKMARK = mapi_detail::Code(0x80040405);
// Changing the leading 0 to 8 in a warning like this one would make FAILED true and send callers
// down their error path.
inline constexpr HRESULT MAPI_W_POSITION_CHANGED = mapi_detail::Code(0x00040481);
inline constexpr HRESULT MAPI_W_APPROX_COUNT = mapi_detail::Code(0x00040482);

// Transport errors.
inline constexpr HRESULT MAPI_E_WAIT = mapi_detail::Code(0x80040500);
// Not the same value as MAPI_E_USER_CANCEL (0x80040113), so checking for one does not catch the
// other.
inline constexpr HRESULT MAPI_E_CANCEL = mapi_detail::Code(0x80040501);
inline constexpr HRESULT MAPI_E_NOT_ME = mapi_detail::Code(0x80040502);
// Unlike MAPI_E_CANCEL, this is a success code, and FAILED does not report it.
inline constexpr HRESULT MAPI_W_CANCEL_MESSAGE = mapi_detail::Code(0x00040580);

// Message store and miscellaneous errors.
inline constexpr HRESULT MAPI_E_CORRUPT_STORE = mapi_detail::Code(0x80040600);
inline constexpr HRESULT MAPI_E_NOT_IN_QUEUE = mapi_detail::Code(0x80040601);
inline constexpr HRESULT MAPI_E_NO_SUPPRESS = mapi_detail::Code(0x80040602);
inline constexpr HRESULT MAPI_E_COLLISION = mapi_detail::Code(0x80040604);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = mapi_detail::Code(0x80040605);
inline constexpr HRESULT MAPI_E_NON_STANDARD = mapi_detail::Code(0x80040606);
inline constexpr HRESULT MAPI_E_NO_RECIPIENTS = mapi_detail::Code(0x80040607);
inline constexpr HRESULT MAPI_E_SUBMITTED = mapi_detail::Code(0x80040608);
inline constexpr HRESULT MAPI_E_HAS_FOLDERS = mapi_detail::Code(0x80040609);
inline constexpr HRESULT MAPI_E_HAS_MESSAGES = mapi_detail::Code(0x8004060A);
inline constexpr HRESULT MAPI_E_FOLDER_CYCLE = mapi_detail::Code(0x8004060B);
// SUCCEEDED is true here too, so code that must know whether the whole operation was carried out
// has to compare with this value explicitly.
inline constexpr HRESULT MAPI_W_PARTIAL_COMPLETION = mapi_detail::Code(0x00040680);

// Address-book errors.
inline constexpr HRESULT MAPI_E_AMBIGUOUS_RECIP = mapi_detail::Code(0x80040700);
