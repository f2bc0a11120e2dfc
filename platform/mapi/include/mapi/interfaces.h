// The MAPI interfaces as C++ abstract classes, in MAPI's published slot
// order, together with the entry-point types of provider modules.
//
// Conventions every implementation follows:
//  - Interfaces declare no destructor: an object is destroyed by its own
//    Release when the count reaches 0, never through a base pointer.
//  - Methods return HRESULT (MAPI's codes, mapi/mapicode.h) and never let
//    an exception escape.
//  - Out blocks (property arrays, tag arrays, row sets, errors) are
//    allocated with MAPIAllocateBuffer, nested parts with MAPIAllocateMore
//    on the outer block; the caller frees the outer block with
//    MAPIFreeBuffer (row sets with FreeProws).
//  - Out interface pointers carry one reference for the caller.
//  - ulUIParam is a parent-window value for a renderer (ULONG_PTR so that it
//    can carry a pointer); 0 means none.
#pragma once

#include "mapi/mapidefs.h"
#include "mapi/mapiguid.h"

class IUnknown;
class IMalloc;
class IMAPIProp;
class IMAPIContainer;
class IABContainer;
class IDistList;
class IMailUser;
class IMAPITable;
class IMAPITableData;
class IMAPIPropData;
class IMAPIAdviseSink;
class IMAPIProgress;
class IMAPIStatus;
class IMAPIControl;
class IABProvider;
class IABLogon;
class IMAPISupport;
class IProfSect;
class IProviderAdmin;
class IAddrBook;
// Message-store interfaces appear only in signatures of the support object
// and are not provided here.
class IMessage;
class IMAPIFolder;
class IMsgStore;
class IStream;
class IStorage;

using LPUNKNOWN = IUnknown*;
using LPMALLOC = IMalloc*;
using LPMAPIPROP = IMAPIProp*;
using LPMAPICONTAINER = IMAPIContainer*;
using LPABCONT = IABContainer*;
using LPDISTLIST = IDistList*;
using LPMAILUSER = IMailUser*;
using LPMAPITABLE = IMAPITable*;
using LPTABLEDATA = IMAPITableData*;
using LPPROPDATA = IMAPIPropData*;
using LPMAPIADVISESINK = IMAPIAdviseSink*;
using LPMAPIPROGRESS = IMAPIProgress*;
using LPMAPISTATUS = IMAPIStatus*;
using LPMAPICONTROL = IMAPIControl*;
using LPABPROVIDER = IABProvider*;
using LPABLOGON = IABLogon*;
using LPMAPISUP = IMAPISupport*;
using LPPROFSECT = IProfSect*;
using LPPROVIDERADMIN = IProviderAdmin*;
using LPADRBOOK = IAddrBook*;
using LPMESSAGE = IMessage*;
using LPMAPIFOLDER = IMAPIFolder*;
using LPMDB = IMsgStore*;
using LPSTREAM = IStream*;
using LPSTORAGE = IStorage*;

class IUnknown {
public:
    // On a matching identifier stores the interface through which the
    // object was called in *lppvObj with one more reference; otherwise
    // MAPI_E_INTERFACE_NOT_SUPPORTED with *lppvObj null. A null lppvObj
    // gives MAPI_E_INVALID_PARAMETER.
    virtual HRESULT QueryInterface(REFIID riid, void** lppvObj) = 0;
    // Returns the new count.
    virtual ULONG AddRef() = 0;
    // Returns the new count; at 0 the object destroys itself.
    virtual ULONG Release() = 0;
};

// A reference-counted allocator, handed to providers by their loader. The
// provider may keep it (with a reference) or release it at once.
class IMalloc : public IUnknown {
public:
    virtual void* Alloc(SIZE_T cb) = 0;
    virtual void* Realloc(void* pv, SIZE_T cb) = 0;
    virtual void Free(void* pv) = 0;
    // The size of a block from this allocator; (SIZE_T)-1 for a foreign one.
    virtual SIZE_T GetSize(void* pv) = 0;
    // 1 if the block came from this allocator, 0 if not, -1 if unknown.
    virtual int DidAlloc(void* pv) = 0;
    virtual void HeapMinimize() = 0;
};

class IMAPIAdviseSink : public IUnknown {
public:
    // Receives cNotif notifications; the array belongs to the caller and is
    // valid only during the call. Returns 0, or CALLBACK_DISCONTINUE for
    // synchronous notifications that should stop.
    virtual ULONG OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) = 0;
};
inline constexpr ULONG CALLBACK_DISCONTINUE = 0x80000000;

class IMAPIProgress : public IUnknown {
public:
    virtual HRESULT Progress(ULONG ulValue, ULONG ulCount, ULONG ulTotal) = 0;
    virtual HRESULT GetFlags(ULONG* lpulFlags) = 0;
    virtual HRESULT GetMax(ULONG* lpulMax) = 0;
    virtual HRESULT GetMin(ULONG* lpulMin) = 0;
    virtual HRESULT SetLimits(ULONG* lpulMin, ULONG* lpulMax, ULONG* lpulFlags) = 0;
};

// Slots 3-13 after IUnknown.
class IMAPIProp : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT SaveChanges(ULONG ulFlags) = 0;
    // lpPropTagArray null: every property. Missing tags come back as
    // PT_ERROR values (MAPI_E_NOT_FOUND) and the call answers
    // MAPI_W_ERRORS_RETURNED.
    virtual HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                             LPSPropValue* lppPropArray) = 0;
    virtual HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) = 0;
    virtual HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions,
                                 ULONG ulFlags, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                             LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT DeleteProps(LPSPropTagArray lpPropTagArray,
                                LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT CopyTo(ULONG ciidExclude, LPCIID rgiidExclude, LPSPropTagArray lpExcludeProps,
                           ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress, LPCIID lpInterface,
                           LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT CopyProps(LPSPropTagArray lpIncludeProps, ULONG_PTR ulUIParam,
                              LPMAPIPROGRESS lpProgress, LPCIID lpInterface, LPVOID lpDestObj,
                              ULONG ulFlags, LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT GetNamesFromIDs(LPSPropTagArray* lppPropTags, LPGUID lpPropSetGuid,
                                    ULONG ulFlags, ULONG* lpcPropNames,
                                    LPMAPINAMEID** lpppPropNames) = 0;
    virtual HRESULT GetIDsFromNames(ULONG cPropNames, LPMAPINAMEID* lppPropNames, ULONG ulFlags,
                                    LPSPropTagArray* lppPropTags) = 0;
};

// Slots 14-18.
class IMAPIContainer : public IMAPIProp {
public:
    virtual HRESULT GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT SetSearchCriteria(LPSRestriction lpRestriction, LPENTRYLIST lpContainerList,
                                      ULONG ulSearchFlags) = 0;
    virtual HRESULT GetSearchCriteria(ULONG ulFlags, LPSRestriction* lppRestriction,
                                      LPENTRYLIST* lppContainerList, ULONG* lpulSearchState) = 0;
};

// Slots 19-22. IDistList has the same slots, so one object can answer both.
class IABContainer : public IMAPIContainer {
public:
    virtual HRESULT CreateEntry(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulCreateFlags,
                                LPMAPIPROP* lppMAPIPropEntry) = 0;
    virtual HRESULT CopyEntries(LPENTRYLIST lpEntries, ULONG_PTR ulUIParam,
                                LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
    virtual HRESULT DeleteEntries(LPENTRYLIST lpEntries, ULONG ulFlags) = 0;
    virtual HRESULT ResolveNames(LPSPropTagArray lpPropTagArray, ULONG ulFlags, LPADRLIST lpAdrList,
                                 LPFlagList lpFlagList) = 0;
};

class IDistList : public IMAPIContainer {
public:
    virtual HRESULT CreateEntry(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulCreateFlags,
                                LPMAPIPROP* lppMAPIPropEntry) = 0;
    virtual HRESULT CopyEntries(LPENTRYLIST lpEntries, ULONG_PTR ulUIParam,
                                LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
    virtual HRESULT DeleteEntries(LPENTRYLIST lpEntries, ULONG ulFlags) = 0;
    virtual HRESULT ResolveNames(LPSPropTagArray lpPropTagArray, ULONG ulFlags, LPADRLIST lpAdrList,
                                 LPFlagList lpFlagList) = 0;
};

class IMailUser : public IMAPIProp {};

// A profile section. Not transacted: SetProps persists at once and
// SaveChanges adds nothing.
class IProfSect : public IMAPIProp {};

class IMAPIStatus : public IMAPIProp {
public:
    virtual HRESULT ValidateState(ULONG_PTR ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT SettingsDialog(ULONG_PTR ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT ChangePassword(LPTSTR lpOldPass, LPTSTR lpNewPass, ULONG ulFlags) = 0;
    virtual HRESULT FlushQueues(ULONG_PTR ulUIParam, ULONG cbTargetTransport,
                                LPENTRYID lpTargetTransport, ULONG ulFlags) = 0;
};

// A view of a table, in the published slot order (0-25).
class IMAPITable : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink,
                           ULONG_PTR* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG_PTR ulConnection) = 0;
    virtual HRESULT GetStatus(ULONG* lpulTableStatus, ULONG* lpulTableType) = 0;
    virtual HRESULT SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) = 0;
    virtual HRESULT QueryColumns(ULONG ulFlags, LPSPropTagArray* lpPropTagArray) = 0;
    virtual HRESULT GetRowCount(ULONG ulFlags, ULONG* lpulCount) = 0;
    virtual HRESULT SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) = 0;
    virtual HRESULT SeekRowApprox(ULONG ulNumerator, ULONG ulDenominator) = 0;
    virtual HRESULT QueryPosition(ULONG* lpulRow, ULONG* lpulNumerator, ULONG* lpulDenominator) = 0;
    virtual HRESULT FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) = 0;
    virtual HRESULT Restrict(LPSRestriction lpRestriction, ULONG ulFlags) = 0;
    virtual HRESULT CreateBookmark(BOOKMARK* lpbkPosition) = 0;
    virtual HRESULT FreeBookmark(BOOKMARK bkPosition) = 0;
    virtual HRESULT SortTable(LPSSortOrderSet lpSortCriteria, ULONG ulFlags) = 0;
    virtual HRESULT QuerySortOrder(LPSSortOrderSet* lppSortCriteria) = 0;
    virtual HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ExpandRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulRowCount,
                              ULONG ulFlags, LPSRowSet* lppRows, ULONG* lpulMoreRows) = 0;
    virtual HRESULT CollapseRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulFlags,
                                ULONG* lpulRowCount) = 0;
    virtual HRESULT WaitForCompletion(ULONG ulFlags, ULONG ulTimeout, ULONG* lpulTableStatus) = 0;
    virtual HRESULT GetCollapseState(ULONG ulFlags, ULONG cbInstanceKey, LPBYTE lpbInstanceKey,
                                     ULONG* lpcbCollapseState, LPBYTE* lppbCollapseState) = 0;
    virtual HRESULT SetCollapseState(ULONG ulFlags, ULONG cbCollapseState, LPBYTE pbCollapseState,
                                     BOOKMARK* lpbkLocation) = 0;
};

// Called when a view obtained with a callback is released.
using CALLERRELEASE = void(ULONG_PTR ulCallerData, LPTABLEDATA lpTblData, LPMAPITABLE lpVue);

// The data behind tables (MAPI's ITableData): rows keyed by the index
// column, and views over them that follow every change.
class IMAPITableData : public IUnknown {
public:
    virtual HRESULT HrGetView(LPSSortOrderSet lpSSortOrderSet, CALLERRELEASE* lpfCallerRelease,
                              ULONG_PTR ulCallerData, LPMAPITABLE* lppMAPITable) = 0;
    virtual HRESULT HrModifyRow(LPSRow lpSRow) = 0;
    virtual HRESULT HrDeleteRow(LPSPropValue lpSPropValue) = 0;
    virtual HRESULT HrQueryRow(LPSPropValue lpsPropValue, LPSRow* lppSRow, ULONG* lpuliRow) = 0;
    virtual HRESULT HrEnumRow(ULONG ulRowNumber, LPSRow* lppSRow) = 0;
    virtual HRESULT HrNotify(ULONG ulFlags, ULONG cValues, LPSPropValue lpSPropValue) = 0;
    virtual HRESULT HrInsertRow(ULONG uliRow, LPSRow lpSRow) = 0;
    virtual HRESULT HrModifyRows(ULONG ulFlags, LPSRowSet lpSRowSet) = 0;
    virtual HRESULT HrDeleteRows(ULONG ulFlags, LPSRowSet lprowsetToDelete,
                                 ULONG* cRowsDeleted) = 0;
};

// An in-memory property object (MAPI's IPropData).
class IMAPIPropData : public IMAPIProp {
public:
    virtual HRESULT HrSetObjAccess(ULONG ulAccess) = 0;
    virtual HRESULT HrSetPropAccess(LPSPropTagArray lpPropTagArray, ULONG* rgulAccess) = 0;
    virtual HRESULT HrGetPropAccess(LPSPropTagArray* lppPropTagArray, ULONG** lprgulAccess) = 0;
    virtual HRESULT HrAddObjProps(LPSPropTagArray lppPropTagArray,
                                  LPSPropProblemArray* lprgulAccess) = 0;
};

class IMAPIControl : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT Activate(ULONG ulFlags, ULONG_PTR ulUIParam) = 0;
    virtual HRESULT GetState(ULONG ulFlags, ULONG* lpulState) = 0;
};

class IABProvider : public IUnknown {
public:
    virtual HRESULT Shutdown(ULONG* lpulFlags) = 0;
    virtual HRESULT Logon(LPMAPISUP lpMAPISup, ULONG_PTR ulUIParam, LPTSTR lpszProfileName,
                          ULONG ulFlags, ULONG* lpulcbSecurity, LPBYTE* lppbSecurity,
                          LPMAPIERROR* lppMAPIError, LPABLOGON* lppABLogon) = 0;
};

class IABLogon : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT Logoff(ULONG ulFlags) = 0;
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                                    LPENTRYID lpEntryID2, ULONG ulFlags, ULONG* lpulResult) = 0;
    virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                           LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG_PTR ulConnection) = 0;
    virtual HRESULT OpenStatusEntry(LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType,
                                    LPMAPISTATUS* lppEntry) = 0;
    virtual HRESULT OpenTemplateID(ULONG cbTemplateID, LPENTRYID lpTemplateID,
                                   ULONG ulTemplateFlags, LPMAPIPROP lpMAPIPropData,
                                   LPCIID lpInterface, LPMAPIPROP* lppMAPIPropNew,
                                   LPMAPIPROP lpMAPIPropSibling) = 0;
    virtual HRESULT GetOneOffTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT PrepareRecips(ULONG ulFlags, LPSPropTagArray lpPropTagArray,
                                  LPADRLIST lpRecipList) = 0;
};

// Services the subsystem offers to one provider logon, in the published
// slot order. Methods a provider of this system never calls (message-store
// and transport services) answer MAPI_E_NO_SUPPORT.
class IMAPISupport : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT GetMemAllocRoutines(LPALLOCATEBUFFER* lpAllocateBuffer,
                                        LPALLOCATEMORE* lpAllocateMore,
                                        LPFREEBUFFER* lpFreeBuffer) = 0;
    // The key may have any length; keys are compared whole.
    virtual HRESULT Subscribe(LPNOTIFKEY lpKey, ULONG ulEventMask, ULONG ulFlags,
                              LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) = 0;
    virtual HRESULT Unsubscribe(ULONG_PTR ulConnection) = 0;
    virtual HRESULT Notify(LPNOTIFKEY lpKey, ULONG cNotification, LPNOTIFICATION lpNotifications,
                           ULONG* lpulFlags) = 0;
    virtual HRESULT ModifyStatusRow(ULONG cValues, LPSPropValue lpColumnVals, ULONG ulFlags) = 0;
    // lpUid null: the calling provider's own section.
    virtual HRESULT OpenProfileSection(LPMAPIUID lpUid, ULONG ulFlags,
                                       LPPROFSECT* lppProfileObj) = 0;
    virtual HRESULT RegisterPreprocessor(LPMAPIUID lpMuid, LPTSTR lpszAdrType, LPTSTR lpszDLLName,
                                         LPSTR lpszPreprocess, LPSTR lpszRemovePreprocessInfo,
                                         ULONG ulFlags) = 0;
    virtual HRESULT NewUID(LPMAPIUID lpMuid) = 0;
    virtual HRESULT MakeInvalid(ULONG ulFlags, LPVOID lpObject, ULONG ulRefCount,
                                ULONG cMethods) = 0;
    virtual HRESULT SpoolerYield(ULONG ulFlags) = 0;
    virtual HRESULT SpoolerNotify(ULONG ulFlags, LPVOID lpvData) = 0;
    virtual HRESULT CreateOneOff(LPTSTR lpszName, LPTSTR lpszAdrType, LPTSTR lpszAddress,
                                 ULONG ulFlags, ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    // Entry identifiers whose 16 bytes at offset 4 equal lpProviderID go to
    // the calling logon.
    virtual HRESULT SetProviderUID(LPMAPIUID lpProviderID, ULONG ulFlags) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cbEntry1, LPENTRYID lpEntry1, ULONG cbEntry2,
                                    LPENTRYID lpEntry2, ULONG ulCompareFlags,
                                    ULONG* lpulResult) = 0;
    virtual HRESULT OpenTemplateID(ULONG cbTemplateID, LPENTRYID lpTemplateID,
                                   ULONG ulTemplateFlags, LPMAPIPROP lpMAPIPropData,
                                   LPCIID lpInterface, LPMAPIPROP* lppMAPIPropNew,
                                   LPMAPIPROP lpMAPIPropSibling) = 0;
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulOpenFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT GetOneOffTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT Address(ULONG_PTR* lpulUIParam, LPVOID lpAdrParms, LPADRLIST* lppAdrList) = 0;
    virtual HRESULT Details(ULONG_PTR* lpulUIParam, LPVOID lpfnDismiss, LPVOID lpvDismissContext,
                            ULONG cbEntryID, LPENTRYID lpEntryID, LPVOID lpfButtonCallback,
                            LPVOID lpvButtonContext, LPTSTR lpszButtonText, ULONG ulFlags) = 0;
    virtual HRESULT NewEntry(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG cbEIDContainer,
                             LPENTRYID lpEIDContainer, ULONG cbEIDNewEntryTpl,
                             LPENTRYID lpEIDNewEntryTpl, ULONG* lpcbEIDNewEntry,
                             LPENTRYID* lppEIDNewEntry) = 0;
    // Shows the display table over lpConfigData, modal. S_OK once the user
    // confirms (values already set in lpConfigData); MAPI_E_USER_CANCEL
    // when cancelled, nothing written.
    virtual HRESULT DoConfigPropsheet(ULONG_PTR ulUIParam, ULONG ulFlags, LPTSTR lpszTitle,
                                      LPMAPITABLE lpDisplayTable, LPMAPIPROP lpConfigData,
                                      ULONG ulTopPage) = 0;
    virtual HRESULT CopyMessages(LPCIID lpSrcInterface, LPVOID lpSrcFolder, LPENTRYLIST lpMsgList,
                                 LPCIID lpDestInterface, LPVOID lpDestFolder, ULONG_PTR ulUIParam,
                                 LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
    virtual HRESULT CopyFolder(LPCIID lpSrcInterface, LPVOID lpSrcFolder, ULONG cbEntryID,
                               LPENTRYID lpEntryID, LPCIID lpDestInterface, LPVOID lpDestFolder,
                               LPTSTR lpszNewFolderName, ULONG_PTR ulUIParam,
                               LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
    virtual HRESULT DoCopyTo(LPCIID lpSrcInterface, LPVOID lpSrcObj, ULONG ciidExclude,
                             LPCIID rgiidExclude, LPSPropTagArray lpExcludeProps,
                             ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress, LPCIID lpDestInterface,
                             LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT DoCopyProps(LPCIID lpSrcInterface, LPVOID lpSrcObj,
                                LPSPropTagArray lpIncludeProps, ULONG_PTR ulUIParam,
                                LPMAPIPROGRESS lpProgress, LPCIID lpDestInterface, LPVOID lpDestObj,
                                ULONG ulFlags, LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT DoProgressDialog(ULONG_PTR ulUIParam, ULONG ulFlags,
                                     LPMAPIPROGRESS* lppProgress) = 0;
    virtual HRESULT ReadReceipt(ULONG ulFlags, LPMESSAGE lpReadMessage,
                                LPMESSAGE* lppEmptyMessage) = 0;
    virtual HRESULT PrepareSubmit(LPMESSAGE lpMessage, ULONG* lpulFlags) = 0;
    virtual HRESULT ExpandRecips(LPMESSAGE lpMessage, ULONG* lpulFlags) = 0;
    virtual HRESULT UpdatePAB(ULONG ulFlags, LPMESSAGE lpMessage) = 0;
    virtual HRESULT DoSentMail(ULONG ulFlags, LPMESSAGE lpMessage) = 0;
    virtual HRESULT OpenAddressBook(LPCIID lpInterface, ULONG ulFlags, LPADRBOOK* lppAdrBook) = 0;
    virtual HRESULT Preprocess(ULONG ulFlags, ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT CompleteMsg(ULONG ulFlags, ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT StoreLogoffTransports(ULONG* lpulFlags) = 0;
    virtual HRESULT StatusRecips(LPMESSAGE lpMessage, LPADRLIST lpRecipList) = 0;
    virtual HRESULT WrapStoreEntryID(ULONG cbOrigEntry, LPENTRYID lpOrigEntry,
                                     ULONG* lpcbWrappedEntry, LPENTRYID* lppWrappedEntry) = 0;
    virtual HRESULT ModifyProfile(ULONG ulFlags) = 0;
    virtual HRESULT IStorageFromStream(LPUNKNOWN lpUnkIn, LPCIID lpInterface, ULONG ulFlags,
                                       LPSTORAGE* lppStorageOut) = 0;
    virtual HRESULT GetSvcConfigSupportObj(ULONG ulFlags, LPMAPISUP* lppSvcSupport) = 0;
};

class IProviderAdmin : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // One row per provider of the service, with PR_PROVIDER_UID among the
    // columns.
    virtual HRESULT GetProviderTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT CreateProvider(LPTSTR lpszProvider, ULONG cValues, LPSPropValue lpProps,
                                   ULONG_PTR ulUIParam, ULONG ulFlags, MAPIUID* lpUID) = 0;
    virtual HRESULT DeleteProvider(LPMAPIUID lpUID) = 0;
    // lpUID null: the message service's own section; a provider's UID: the
    // section that provider's logon opens.
    virtual HRESULT OpenProfileSection(LPMAPIUID lpUID, LPCIID lpInterface, ULONG ulFlags,
                                       LPPROFSECT* lppProfSect) = 0;
};

// The address book a client sees over a session, in the published slot
// order after IMAPIProp.
class IAddrBook : public IMAPIProp {
public:
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                                    LPENTRYID lpEntryID2, ULONG ulFlags, ULONG* lpulResult) = 0;
    virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                           LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG_PTR ulConnection) = 0;
    virtual HRESULT CreateOneOff(LPTSTR lpszName, LPTSTR lpszAdrType, LPTSTR lpszAddress,
                                 ULONG ulFlags, ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    virtual HRESULT NewEntry(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG cbEIDContainer,
                             LPENTRYID lpEIDContainer, ULONG cbEIDNewEntryTpl,
                             LPENTRYID lpEIDNewEntryTpl, ULONG* lpcbEIDNewEntry,
                             LPENTRYID* lppEIDNewEntry) = 0;
    virtual HRESULT ResolveName(ULONG_PTR ulUIParam, ULONG ulFlags, LPTSTR lpszNewEntryTitle,
                                LPADRLIST lpAdrList) = 0;
    virtual HRESULT Address(ULONG_PTR* lpulUIParam, LPVOID lpAdrParms, LPADRLIST* lppAdrList) = 0;
    virtual HRESULT Details(ULONG_PTR* lpulUIParam, LPVOID lpfnDismiss, LPVOID lpvDismissContext,
                            ULONG cbEntryID, LPENTRYID lpEntryID, LPVOID lpfButtonCallback,
                            LPVOID lpvButtonContext, LPTSTR lpszButtonText, ULONG ulFlags) = 0;
    virtual HRESULT RecipOptions(ULONG_PTR ulUIParam, ULONG ulFlags, LPADRENTRY lpRecip) = 0;
    virtual HRESULT QueryDefaultRecipOpt(LPTSTR lpszAdrType, ULONG ulFlags, ULONG* lpcValues,
                                         LPSPropValue* lppOptions) = 0;
    virtual HRESULT GetPAB(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    virtual HRESULT SetPAB(ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT GetDefaultDir(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    virtual HRESULT SetDefaultDir(ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT GetSearchPath(ULONG ulFlags, LPSRowSet* lppSearchPath) = 0;
    virtual HRESULT SetSearchPath(ULONG ulFlags, LPSRowSet lpSearchPath) = 0;
    virtual HRESULT PrepareRecips(ULONG ulFlags, LPSPropTagArray lpPropTagArray,
                                  LPADRLIST lpRecipList) = 0;
};

// ---------------------------------------------------------------------------
// Entry points of provider modules. A module exports them with MAPI_EXPORT
// (extern "C", default visibility) under these names.
//
// ABProviderInit: the allocator object comes with one reference that the
// provider owns (it may release it at once). The memory routines are the
// subsystem's MAPIAllocateBuffer, MAPIAllocateMore and MAPIFreeBuffer.
// ulMAPIVer is CURRENT_SPI_VERSION; *lpulProviderVer receives the version
// the provider speaks.
using ABPROVIDERINIT = HRESULT(HINSTANCE hInstance, LPMALLOC lpMalloc,
                               LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
                               LPFREEBUFFER lpFreeBuffer, ULONG ulFlags, ULONG ulMAPIVer,
                               ULONG* lpulProviderVer, LPABPROVIDER* lppABProvider);
using LPABPROVIDERINIT = ABPROVIDERINIT*;
inline constexpr const char* kABProviderInitName = "ABProviderInit";

// ServiceEntry: the allocator object is lent for the call only (the
// service does not release it). ulContext is one of MSG_SERVICE_*; ulFlags
// may hold SERVICE_UI_ALWAYS, SERVICE_UI_ALLOWED, MSG_SERVICE_UI_READ_ONLY;
// cValues/lpProps carry configuration values (a configuration without user
// interface passes them here).
using MSGSERVICEENTRY = HRESULT(HINSTANCE hInstance, LPMALLOC lpMalloc, LPMAPISUP lpMAPISup,
                                ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulContext, ULONG cValues,
                                LPSPropValue lpProps, LPPROVIDERADMIN lpProviderAdmin,
                                LPMAPIERROR* lppMapiError);
using LPMSGSERVICEENTRY = MSGSERVICEENTRY*;
inline constexpr const char* kServiceEntryName = "ServiceEntry";
