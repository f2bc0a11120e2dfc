// The parameter-validation service. MAPI's own service takes a method
// identifier and the address of the method's first argument and reads the
// arguments off the stack; arguments are not on a stack here, so each
// identifier has a typed checker that takes the method's actual arguments:
//
//   HRESULT CContainer::GetProps(LPSPropTagArray lpTags, ULONG ulFlags,
//                                ULONG* lpcValues, LPSPropValue* lppValues) {
//       if (HRESULT hr = Validate_IMAPIProp_GetProps(lpTags, ulFlags, lpcValues, lppValues);
//           FAILED(hr))
//           return hr;
//       ...
//
// Each checker answers S_OK, MAPI_E_INVALID_PARAMETER (a null pointer the
// method needs, a count that disagrees with its array, a malformed
// restriction) or MAPI_E_UNKNOWN_FLAGS (a flag the method does not know).
// MAPI_UNICODE always counts as known, so the method itself can answer
// MAPI_E_BAD_CHARWIDTH. Nothing probes memory: a bad non-null pointer cannot
// be detected here. The kValidate... constants are MAPI's method
// identifiers, for reference. All checkers are pure and thread-safe.
#pragma once

#include "mapi/interfaces.h"

inline constexpr ULONG kValidateGetLastErrorContainer = 3;
inline constexpr ULONG kValidateSaveChanges = 4;
inline constexpr ULONG kValidateGetProps = 5;
inline constexpr ULONG kValidateGetPropList = 6;
inline constexpr ULONG kValidateOpenProperty = 7;
inline constexpr ULONG kValidateSetProps = 8;
inline constexpr ULONG kValidateDeleteProps = 9;
inline constexpr ULONG kValidateCopyTo = 10;
inline constexpr ULONG kValidateCopyProps = 11;
inline constexpr ULONG kValidateGetNamesFromIDs = 12;
inline constexpr ULONG kValidateGetIDsFromNames = 13;
inline constexpr ULONG kValidateRestrict = 25;
inline constexpr ULONG kValidateGetContentsTable = 37;
inline constexpr ULONG kValidateGetHierarchyTable = 38;
inline constexpr ULONG kValidateOpenEntry = 39;
inline constexpr ULONG kValidateSetSearchCriteria = 40;
inline constexpr ULONG kValidateGetSearchCriteria = 41;
inline constexpr ULONG kValidateCreateEntry = 42;
inline constexpr ULONG kValidateCopyEntries = 43;
inline constexpr ULONG kValidateDeleteEntries = 44;
inline constexpr ULONG kValidateResolveNames = 45;
inline constexpr ULONG kValidateGetLastErrorMailUser = 84;
inline constexpr ULONG kValidateGetLastErrorControl = 119;

// 3, 84, 119: GetLastError of a container, a mail user, a control.
MAPI_EXPORT HRESULT Validate_GetLastError(HRESULT hResult, ULONG ulFlags,
                                          LPMAPIERROR* lppMAPIError);
// 4
MAPI_EXPORT HRESULT Validate_IMAPIProp_SaveChanges(ULONG ulFlags);
// 5
MAPI_EXPORT HRESULT Validate_IMAPIProp_GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags,
                                                ULONG* lpcValues, LPSPropValue* lppPropArray);
// 6
MAPI_EXPORT HRESULT Validate_IMAPIProp_GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray);
// 7
MAPI_EXPORT HRESULT Validate_IMAPIProp_OpenProperty(ULONG ulPropTag, LPCIID lpiid,
                                                    ULONG ulInterfaceOptions, ULONG ulFlags,
                                                    LPUNKNOWN* lppUnk);
// 8
MAPI_EXPORT HRESULT Validate_IMAPIProp_SetProps(ULONG cValues, LPSPropValue lpPropArray,
                                                LPSPropProblemArray* lppProblems);
// 9
MAPI_EXPORT HRESULT Validate_IMAPIProp_DeleteProps(LPSPropTagArray lpPropTagArray,
                                                   LPSPropProblemArray* lppProblems);
// 10
MAPI_EXPORT HRESULT Validate_IMAPIProp_CopyTo(ULONG ciidExclude, LPCIID rgiidExclude,
                                              LPSPropTagArray lpExcludeProps, ULONG_PTR ulUIParam,
                                              LPMAPIPROGRESS lpProgress, LPCIID lpInterface,
                                              LPVOID lpDestObj, ULONG ulFlags,
                                              LPSPropProblemArray* lppProblems);
// 11
MAPI_EXPORT HRESULT Validate_IMAPIProp_CopyProps(LPSPropTagArray lpIncludeProps,
                                                 ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                                                 LPCIID lpInterface, LPVOID lpDestObj,
                                                 ULONG ulFlags, LPSPropProblemArray* lppProblems);
// 12
MAPI_EXPORT HRESULT Validate_IMAPIProp_GetNamesFromIDs(LPSPropTagArray* lppPropTags,
                                                       LPGUID lpPropSetGuid, ULONG ulFlags,
                                                       ULONG* lpcPropNames,
                                                       LPMAPINAMEID** lpppPropNames);
// 13
MAPI_EXPORT HRESULT Validate_IMAPIProp_GetIDsFromNames(ULONG cPropNames, LPMAPINAMEID* lppPropNames,
                                                       ULONG ulFlags, LPSPropTagArray* lppPropTags);
// 25: also checks the restriction's structure: null sub-restrictions or
// values, unknown kinds or operators, and a value whose type differs from
// the restriction's property type.
MAPI_EXPORT HRESULT Validate_IMAPITable_Restrict(LPSRestriction lpRestriction, ULONG ulFlags);
// 37, 38
MAPI_EXPORT HRESULT Validate_IMAPIContainer_GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable);
MAPI_EXPORT HRESULT Validate_IMAPIContainer_GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable);
// 39
MAPI_EXPORT HRESULT Validate_IMAPIContainer_OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID,
                                                      LPCIID lpInterface, ULONG ulFlags,
                                                      ULONG* lpulObjType, LPUNKNOWN* lppUnk);
// 40, 41
MAPI_EXPORT HRESULT Validate_IMAPIContainer_SetSearchCriteria(LPSRestriction lpRestriction,
                                                              LPENTRYLIST lpContainerList,
                                                              ULONG ulSearchFlags);
MAPI_EXPORT HRESULT Validate_IMAPIContainer_GetSearchCriteria(ULONG ulFlags,
                                                              LPSRestriction* lppRestriction,
                                                              LPENTRYLIST* lppContainerList,
                                                              ULONG* lpulSearchState);
// 42, 43, 44
MAPI_EXPORT HRESULT Validate_IABContainer_CreateEntry(ULONG cbEntryID, LPENTRYID lpEntryID,
                                                      ULONG ulCreateFlags,
                                                      LPMAPIPROP* lppMAPIPropEntry);
MAPI_EXPORT HRESULT Validate_IABContainer_CopyEntries(LPENTRYLIST lpEntries, ULONG_PTR ulUIParam,
                                                      LPMAPIPROGRESS lpProgress, ULONG ulFlags);
MAPI_EXPORT HRESULT Validate_IABContainer_DeleteEntries(LPENTRYLIST lpEntries, ULONG ulFlags);
// 45: the flag list must have one flag per address-list entry.
MAPI_EXPORT HRESULT Validate_IABContainer_ResolveNames(LPSPropTagArray lpPropTagArray,
                                                       ULONG ulFlags, LPADRLIST lpAdrList,
                                                       LPFlagList lpFlagList);
