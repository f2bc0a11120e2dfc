// Interface identifiers with MAPI's published values. An object answers
// QueryInterface by comparing the requested identifier with its own list
// (IsEqualIID).
#pragma once

#include "mapi/mapidefs.h"

namespace mapi_detail {
// MAPI's identifiers share the OLE form {l-0000-0000-C000-000000000046}.
constexpr IID OleGuid(ULONG l) {
    // Only the first field varies; the two 16-bit fields are zero and the last eight bytes are
    // fixed. OleGuid(0x00020303) gives {00020303-0000-0000-C000-000000000046}, so two identifiers
    // made here are equal exactly when their l values are.
    return IID{l, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}
}  // namespace mapi_detail

// This and IID_IMalloc are COM's own identifiers, outside the 0x000203xx range that the MAPI
// interfaces use.
inline constexpr IID IID_IUnknown = mapi_detail::OleGuid(0x00000000);
inline constexpr IID IID_IMalloc = mapi_detail::OleGuid(0x00000002);
inline constexpr IID IID_IMAPISession = mapi_detail::OleGuid(0x00020300);
inline constexpr IID IID_IMAPITable = mapi_detail::OleGuid(0x00020301);
inline constexpr IID IID_IMAPIAdviseSink = mapi_detail::OleGuid(0x00020302);
// Matching is by exact value and knows nothing of inheritance. An object whose interface derives
// from IMAPIProp must list this identifier beside its own in CObjectBase::AnswerInterface, or a
// request for the base interface fails.
inline constexpr IID IID_IMAPIProp = mapi_detail::OleGuid(0x00020303);
inline constexpr IID IID_IProfSect = mapi_detail::OleGuid(0x00020304);
inline constexpr IID IID_IMAPIStatus = mapi_detail::OleGuid(0x00020305);
inline constexpr IID IID_IMsgStore = mapi_detail::OleGuid(0x00020306);
inline constexpr IID IID_IMessage = mapi_detail::OleGuid(0x00020307);
inline constexpr IID IID_IAttachment = mapi_detail::OleGuid(0x00020308);
inline constexpr IID IID_IAddrBook = mapi_detail::OleGuid(0x00020309);
inline constexpr IID IID_IMailUser = mapi_detail::OleGuid(0x0002030A);
inline constexpr IID IID_IMAPIContainer = mapi_detail::OleGuid(0x0002030B);
inline constexpr IID IID_IMAPIFolder = mapi_detail::OleGuid(0x0002030C);
inline constexpr IID IID_IABContainer = mapi_detail::OleGuid(0x0002030D);
inline constexpr IID IID_IDistList = mapi_detail::OleGuid(0x0002030E);
inline constexpr IID IID_IMAPISup = mapi_detail::OleGuid(0x0002030F);
// A second name for the same value, so an object that lists either one answers requests made with
// both.
inline constexpr IID IID_IMAPISupport = IID_IMAPISup;
inline constexpr IID IID_IMSProvider = mapi_detail::OleGuid(0x00020310);
inline constexpr IID IID_IABProvider = mapi_detail::OleGuid(0x00020311);
inline constexpr IID IID_IXPProvider = mapi_detail::OleGuid(0x00020312);
inline constexpr IID IID_IMSLogon = mapi_detail::OleGuid(0x00020313);
inline constexpr IID IID_IABLogon = mapi_detail::OleGuid(0x00020314);
inline constexpr IID IID_IXPLogon = mapi_detail::OleGuid(0x00020315);
inline constexpr IID IID_IMAPITableData = mapi_detail::OleGuid(0x00020316);
// The numbers are not continuous: they jump here from 0x16 to 0x1A, and later skip 0x1E and 0x20
// to 0x24. An added identifier needs its published value, not the next number in line.
inline constexpr IID IID_IMAPIPropData = mapi_detail::OleGuid(0x0002031A);
inline constexpr IID IID_IMAPIControl = mapi_detail::OleGuid(0x0002031B);
inline constexpr IID IID_IProfAdmin = mapi_detail::OleGuid(0x0002031C);
inline constexpr IID IID_IMsgServiceAdmin = mapi_detail::OleGuid(0x0002031D);
inline constexpr IID IID_IMAPIProgress = mapi_detail::OleGuid(0x0002031F);
inline constexpr IID IID_IProviderAdmin = mapi_detail::OleGuid(0x00020325);
