/*
 * Checks the arguments of property, table and container calls without carrying the calls out or
 * changing anything. Each public function returns S_OK, MAPI_E_INVALID_PARAMETER for a missing or
 * malformed argument, or MAPI_E_UNKNOWN_FLAGS for a flag outside its set. The helpers at the top
 * hold the shared rules for flags, tag arrays, entry lists and restriction trees. No state is
 * kept, so calls may come in any order.
 */
#include "mapi/validate.h"

namespace {

// True when no bit remains after removing the known ones. MAPI_UNICODE is accepted for every
// caller, so with ulKnown 0 both 0 and MAPI_UNICODE alone pass.
bool FlagsWithin(ULONG ulFlags, ULONG ulKnown) {
    return (ulFlags & ~(ulKnown | MAPI_UNICODE)) == 0;
}

// Demands at least one tag. Functions for which a null array is acceptable make their own test
// instead.
bool TagArrayValid(LPSPropTagArray lpTags) {
    return lpTags && lpTags->cValues > 0;
}

bool EntryListValid(LPENTRYLIST lpList) {
    if (!lpList) {
        return false;
    }
    // An empty list is valid even without an array.
    if (lpList->cValues && !lpList->lpbin) {
        return false;
    }
    for (ULONG i = 0; i < lpList->cValues; ++i) {
        // Every entry ID needs both a length and a pointer; one bad entry rejects the whole list.
        if (lpList->lpbin[i].cb == 0 || !lpList->lpbin[i].lpb) {
            return false;
        }
    }
    return true;
}

// A value fits a tag when its type is the tag's (or the tag leaves the type
// open); multi-valued tags take single values of their base type.
bool ValueFits(ULONG ulPropTag, LPSPropValue lpProp) {
    if (!lpProp) {
        return false;
    }
    ULONG want = PROP_TYPE(ulPropTag), have = PROP_TYPE(lpProp->ulPropTag);
    if (want == PT_UNSPECIFIED) {
        return true;
    }
    // For a PT_MV_STRING8 tag, 0x101E, clearing MV_FLAG gives 0x001E, so a PT_STRING8 value fits,
    // as does one of the full multi-valued type. For a single-valued tag both comparisons are the
    // same.
    if (have == want || have == (want & ~MV_FLAG)) {
        if (have == PT_STRING8 && !lpProp->Value.lpszA) {
            return false;
        }
        // A binary value of length zero may have a null pointer, whereas a string has no length to
        // excuse one and must point somewhere.
        if (have == PT_BINARY && lpProp->Value.bin.cb && !lpProp->Value.bin.lpb) {
            return false;
        }
        return true;
    }
    return false;
}

// Walks the restriction tree and fails at the first bad node. The root has depth 0 and a node at
// depth 65 is refused, which bounds the stack and also ends the walk through a tree that refers
// back to itself.
bool RestrictionValid(const SRestriction* lpRes, int depth) {
    // Testing for null here covers the children too, so the cases below pass their pointers on
    // unchecked.
    if (!lpRes || depth > 64) {
        return false;
    }
    switch (lpRes->rt) {
        case RES_AND:
        case RES_OR: {
            // AND and OR restrictions have the same layout, a count and an array, so one view
            // serves both. A group with no members is valid.
            const SAndRestriction& group = lpRes->res.resAnd;
            if (group.cRes && !group.lpRes) {
                return false;
            }
            for (ULONG i = 0; i < group.cRes; ++i) {
                if (!RestrictionValid(&group.lpRes[i], depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case RES_NOT:
            return RestrictionValid(lpRes->res.resNot.lpRes, depth + 1);
        case RES_CONTENT: {
            const SContentRestriction& content = lpRes->res.resContent;
            // Multi-valued strings and binaries are allowed, hence the cleared flag. A tag with an
            // open type is refused here, although ValueFits would accept it.
            ULONG type = PROP_TYPE(content.ulPropTag) & ~MV_FLAG;
            if (type != PT_STRING8 && type != PT_BINARY) {
                return false;
            }
            return ValueFits(content.ulPropTag, content.lpProp);
        }
        case RES_PROPERTY: {
            const SPropertyRestriction& property = lpRes->res.resProperty;
            // A pattern match, RELOP_RE, is allowed only here, where a value can supply the
            // pattern; comparing properties or sizes stops at RELOP_NE.
            if (property.relop > RELOP_RE) {
                return false;
            }
            return ValueFits(property.ulPropTag, property.lpProp);
        }
        case RES_COMPAREPROPS:
            return lpRes->res.resCompareProps.relop <= RELOP_NE &&
                   PROP_TYPE(lpRes->res.resCompareProps.ulPropTag1) ==
                       PROP_TYPE(lpRes->res.resCompareProps.ulPropTag2);
        case RES_BITMASK:
            return lpRes->res.resBitMask.relBMR <= BMR_NEZ &&
                   PROP_TYPE(lpRes->res.resBitMask.ulPropTag) == PT_LONG;
        case RES_SIZE:
            // A size can be taken of any property, so the tag is not checked.
            return lpRes->res.resSize.relop <= RELOP_NE;
        case RES_EXIST:
            return true;
        case RES_SUBRESTRICTION:
            // Only the inner restriction is checked, not which subobject it applies to; a null one
            // fails.
            return RestrictionValid(lpRes->res.resSub.lpRes, depth + 1);
        case RES_COMMENT:
            if (lpRes->res.resComment.cValues && !lpRes->res.resComment.lpProp) {
                return false;
            }
            // The inner restriction of a comment is optional, unlike that of RES_NOT or
            // RES_SUBRESTRICTION.
            return !lpRes->res.resComment.lpRes ||
                   RestrictionValid(lpRes->res.resComment.lpRes, depth + 1);
        default:
            // Unknown kinds are refused, so a new restriction type must be added here before it
            // can pass.
            return false;
    }
}

}  // namespace

HRESULT Validate_GetLastError(HRESULT, ULONG ulFlags, LPMAPIERROR* lppMAPIError) {
    if (!lppMAPIError) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, 0) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIProp_SaveChanges(ULONG ulFlags) {
    return FlagsWithin(ulFlags,
                       KEEP_OPEN_READONLY | KEEP_OPEN_READWRITE | FORCE_SAVE | MAPI_DEFERRED_ERRORS)
               ? S_OK
               : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIProp_GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                                    LPSPropValue* lppPropArray) {
    if (!lpcValues || !lppPropArray) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // A null array is valid and stands for all properties, but an array that is present must name
    // at least one.
    if (lpPropTagArray && lpPropTagArray->cValues == 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, 0) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIProp_GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) {
    if (!lppPropTagArray) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, 0) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIProp_OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG, ULONG ulFlags,
                                        LPUNKNOWN* lppUnk) {
    // Property ID 0 names no property. The interface options are not checked.
    if (!lpiid || !lppUnk || PROP_ID(ulPropTag) == PROP_ID_NULL) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, MAPI_CREATE | MAPI_MODIFY | MAPI_DEFERRED_ERRORS | MAPI_BEST_ACCESS)
               ? S_OK
               : MAPI_E_UNKNOWN_FLAGS;
}

// At least one value is required. The problem array is optional for the caller and therefore not
// looked at.
HRESULT Validate_IMAPIProp_SetProps(ULONG cValues, LPSPropValue lpPropArray, LPSPropProblemArray*) {
    return cValues && lpPropArray ? S_OK : MAPI_E_INVALID_PARAMETER;
}

HRESULT Validate_IMAPIProp_DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray*) {
    return TagArrayValid(lpPropTagArray) ? S_OK : MAPI_E_INVALID_PARAMETER;
}

HRESULT Validate_IMAPIProp_CopyTo(ULONG ciidExclude, LPCIID rgiidExclude, LPSPropTagArray,
                                  ULONG_PTR, LPMAPIPROGRESS, LPCIID lpInterface, LPVOID lpDestObj,
                                  ULONG ulFlags, LPSPropProblemArray*) {
    // An exclusion count needs its array; with a count of 0 a null array passes.
    if ((ciidExclude && !rgiidExclude) || !lpDestObj) {
        return MAPI_E_INVALID_PARAMETER;
    }
    (void)lpInterface;
    return FlagsWithin(ulFlags, MAPI_MOVE | MAPI_NOREPLACE | MAPI_DIALOG | MAPI_DECLINE_OK)
               ? S_OK
               : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIProp_CopyProps(LPSPropTagArray lpIncludeProps, ULONG_PTR, LPMAPIPROGRESS,
                                     LPCIID, LPVOID lpDestObj, ULONG ulFlags,
                                     LPSPropProblemArray*) {
    // Here the tags say what to copy, so an empty list is an error, while CopyTo takes its tags as
    // exclusions and leaves them unchecked.
    if (!TagArrayValid(lpIncludeProps) || !lpDestObj) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, MAPI_MOVE | MAPI_NOREPLACE | MAPI_DIALOG | MAPI_DECLINE_OK)
               ? S_OK
               : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIProp_GetNamesFromIDs(LPSPropTagArray* lppPropTags, LPGUID, ULONG ulFlags,
                                           ULONG* lpcPropNames, LPMAPINAMEID** lpppPropNames) {
    // The property set GUID is an optional filter and is not checked.
    if (!lppPropTags || !lpcPropNames || !lpppPropNames) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, MAPI_NO_STRINGS | MAPI_NO_IDS) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIProp_GetIDsFromNames(ULONG cPropNames, LPMAPINAMEID* lppPropNames,
                                           ULONG ulFlags, LPSPropTagArray* lppPropTags) {
    if (!lppPropTags || (cPropNames && !lppPropNames)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // With a count of 0 the loop is skipped and a null array passes. Otherwise one null name
    // rejects the whole call.
    for (ULONG i = 0; i < cPropNames; ++i) {
        if (!lppPropNames[i]) {
            return MAPI_E_INVALID_PARAMETER;
        }
    }
    return FlagsWithin(ulFlags, MAPI_CREATE) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPITable_Restrict(LPSRestriction lpRestriction, ULONG ulFlags) {
    // Flags come first here, so a call with both a bad flag and a bad restriction gets
    // MAPI_E_UNKNOWN_FLAGS; the other functions report the bad argument.
    if (!FlagsWithin(ulFlags, TBL_ASYNC | TBL_BATCH)) {
        return MAPI_E_UNKNOWN_FLAGS;
    }
    // A null restriction is valid, since that is how a caller removes the one in force.
    if (lpRestriction && !RestrictionValid(lpRestriction, 0)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return S_OK;
}

HRESULT Validate_IMAPIContainer_GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) {
    if (!lppTable) {
        return MAPI_E_INVALID_PARAMETER;
    }
    constexpr ULONG kKnown = 0x00000040 /* MAPI_ASSOCIATED */ | MAPI_DEFERRED_ERRORS;
    return FlagsWithin(ulFlags, kKnown) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIContainer_GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) {
    if (!lppTable) {
        return MAPI_E_INVALID_PARAMETER;
    }
    constexpr ULONG kKnown = 0x00000001 /* CONVENIENT_DEPTH */ | MAPI_DEFERRED_ERRORS;
    return FlagsWithin(ulFlags, kKnown) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IMAPIContainer_OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID,
                                          ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
    // Length 0 with a null pointer passes, so the entry ID may be left out. Both results are
    // required.
    if ((cbEntryID && !lpEntryID) || !lpulObjType || !lppUnk) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, MAPI_MODIFY | MAPI_DEFERRED_ERRORS | MAPI_BEST_ACCESS)
               ? S_OK
               : MAPI_E_UNKNOWN_FLAGS;
}

// Either argument may be null, and so may both. What is present must be well formed; the flags are
// not checked.
HRESULT Validate_IMAPIContainer_SetSearchCriteria(LPSRestriction lpRestriction,
                                                  LPENTRYLIST lpContainerList, ULONG) {
    if (lpRestriction && !RestrictionValid(lpRestriction, 0)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (lpContainerList && !EntryListValid(lpContainerList)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return S_OK;
}

HRESULT Validate_IMAPIContainer_GetSearchCriteria(ULONG ulFlags, LPSRestriction* lppRestriction,
                                                  LPENTRYLIST* lppContainerList, ULONG*) {
    // The caller may ask for one of the two results, but asking for neither is an error.
    if (!lppRestriction && !lppContainerList) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, 0) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IABContainer_CreateEntry(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG,
                                          LPMAPIPROP* lppMAPIPropEntry) {
    // The entry ID is mandatory here, unlike in OpenEntry.
    if (!cbEntryID || !lpEntryID || !lppMAPIPropEntry) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return S_OK;
}

HRESULT Validate_IABContainer_CopyEntries(LPENTRYLIST lpEntries, ULONG_PTR, LPMAPIPROGRESS, ULONG) {
    // The list itself is required but may be empty.
    return EntryListValid(lpEntries) ? S_OK : MAPI_E_INVALID_PARAMETER;
}

HRESULT Validate_IABContainer_DeleteEntries(LPENTRYLIST lpEntries, ULONG ulFlags) {
    if (!EntryListValid(lpEntries)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    return FlagsWithin(ulFlags, 0) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}

HRESULT Validate_IABContainer_ResolveNames(LPSPropTagArray lpPropTagArray, ULONG ulFlags,
                                           LPADRLIST lpAdrList, LPFlagList lpFlagList) {
    if (!lpAdrList || !lpFlagList) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // As in GetProps, null is allowed and an empty array is not.
    if (lpPropTagArray && lpPropTagArray->cValues == 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // The flag list runs parallel to the address list, one flag for each entry, so unequal counts
    // would send later code past the end of the shorter one.
    if (lpFlagList->cFlags != lpAdrList->cEntries) {
        return MAPI_E_INVALID_PARAMETER;
    }
    for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
        // An entry without properties needs no array.
        if (lpAdrList->aEntries[i].cValues && !lpAdrList->aEntries[i].rgPropVals) {
            return MAPI_E_INVALID_PARAMETER;
        }
    }
    constexpr ULONG kKnown = 0x00000001 /* EMS_AB_ADDRESS_LOOKUP */;
    return FlagsWithin(ulFlags, kKnown) ? S_OK : MAPI_E_UNKNOWN_FLAGS;
}
