// The session object and the support objects it hands its providers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mapi/module.h"
#include "mapi/objectbase.h"
#include "mapi/profilestore.h"
#include "mapi/session.h"
#include "notify.h"

namespace mapi {

class CSession;

// What a support object serves: one provider logon of a session, or one
// ServiceEntry call of profile administration (no session).
struct SupportScope {
    ProfileStore store{""};
    std::string strProfile;
    std::string serviceUid;   // 16 bytes, or empty outside a profile
    std::string providerUid;  // 16 bytes, or empty for a service entry
    std::shared_ptr<CNotificationEngine> notifications;
};

class CMAPISupportImpl : public CObjectBase<IMAPISupport> {
public:
    CMAPISupportImpl(SupportScope scope, CSession* pSession, std::size_t nProvider);

    // The session goes away before the object may: calls that need it answer
    // MAPI_E_END_OF_SESSION afterwards.
    void DetachSession();

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPISup});
    }
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* lppMAPIError) override;
    HRESULT GetMemAllocRoutines(LPALLOCATEBUFFER* lpAllocateBuffer, LPALLOCATEMORE* lpAllocateMore,
                                LPFREEBUFFER* lpFreeBuffer) override;
    HRESULT Subscribe(LPNOTIFKEY lpKey, ULONG ulEventMask, ULONG ulFlags,
                      LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) override;
    HRESULT Unsubscribe(ULONG_PTR ulConnection) override;
    HRESULT Notify(LPNOTIFKEY lpKey, ULONG cNotification, LPNOTIFICATION lpNotifications,
                   ULONG* lpulFlags) override;
    HRESULT ModifyStatusRow(ULONG cValues, LPSPropValue lpColumnVals, ULONG ulFlags) override;
    HRESULT OpenProfileSection(LPMAPIUID lpUid, ULONG ulFlags, LPPROFSECT* lppProfileObj) override;
    HRESULT RegisterPreprocessor(LPMAPIUID, LPTSTR, LPTSTR, LPSTR, LPSTR, ULONG) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT NewUID(LPMAPIUID lpMuid) override;
    HRESULT MakeInvalid(ULONG, LPVOID, ULONG, ULONG) override { return MAPI_E_NO_SUPPORT; }
    HRESULT SpoolerYield(ULONG) override { return MAPI_E_NO_SUPPORT; }
    HRESULT SpoolerNotify(ULONG, LPVOID) override { return MAPI_E_NO_SUPPORT; }
    HRESULT CreateOneOff(LPTSTR, LPTSTR, LPTSTR, ULONG, ULONG*, LPENTRYID*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT SetProviderUID(LPMAPIUID lpProviderID, ULONG ulFlags) override;
    HRESULT CompareEntryIDs(ULONG cbEntry1, LPENTRYID lpEntry1, ULONG cbEntry2, LPENTRYID lpEntry2,
                            ULONG ulCompareFlags, ULONG* lpulResult) override;
    HRESULT OpenTemplateID(ULONG, LPENTRYID, ULONG, LPMAPIPROP, LPCIID, LPMAPIPROP*,
                           LPMAPIPROP) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulOpenFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override;
    HRESULT GetOneOffTable(ULONG, LPMAPITABLE*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT Address(ULONG_PTR*, LPVOID, LPADRLIST*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT Details(ULONG_PTR* lpulUIParam, LPVOID lpfnDismiss, LPVOID lpvDismissContext,
                    ULONG cbEntryID, LPENTRYID lpEntryID, LPVOID lpfButtonCallback,
                    LPVOID lpvButtonContext, LPTSTR lpszButtonText, ULONG ulFlags) override;
    HRESULT NewEntry(ULONG_PTR, ULONG, ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG*,
                     LPENTRYID*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DoConfigPropsheet(ULONG_PTR ulUIParam, ULONG ulFlags, LPTSTR lpszTitle,
                              LPMAPITABLE lpDisplayTable, LPMAPIPROP lpConfigData,
                              ULONG ulTopPage) override;
    HRESULT CopyMessages(LPCIID, LPVOID, LPENTRYLIST, LPCIID, LPVOID, ULONG_PTR, LPMAPIPROGRESS,
                         ULONG) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT CopyFolder(LPCIID, LPVOID, ULONG, LPENTRYID, LPCIID, LPVOID, LPTSTR, ULONG_PTR,
                       LPMAPIPROGRESS, ULONG) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DoCopyTo(LPCIID, LPVOID, ULONG, LPCIID, LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS,
                     LPCIID, LPVOID, ULONG, LPSPropProblemArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DoCopyProps(LPCIID, LPVOID, LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID,
                        ULONG, LPSPropProblemArray*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT DoProgressDialog(ULONG_PTR, ULONG, LPMAPIPROGRESS*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT ReadReceipt(ULONG, LPMESSAGE, LPMESSAGE*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT PrepareSubmit(LPMESSAGE, ULONG*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT ExpandRecips(LPMESSAGE, ULONG*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT UpdatePAB(ULONG, LPMESSAGE) override { return MAPI_E_NO_SUPPORT; }
    HRESULT DoSentMail(ULONG, LPMESSAGE) override { return MAPI_E_NO_SUPPORT; }
    HRESULT OpenAddressBook(LPCIID lpInterface, ULONG ulFlags, LPADRBOOK* lppAdrBook) override;
    HRESULT Preprocess(ULONG, ULONG, LPENTRYID) override { return MAPI_E_NO_SUPPORT; }
    HRESULT CompleteMsg(ULONG, ULONG, LPENTRYID) override { return MAPI_E_NO_SUPPORT; }
    HRESULT StoreLogoffTransports(ULONG*) override { return MAPI_E_NO_SUPPORT; }
    HRESULT StatusRecips(LPMESSAGE, LPADRLIST) override { return MAPI_E_NO_SUPPORT; }
    HRESULT WrapStoreEntryID(ULONG, LPENTRYID, ULONG*, LPENTRYID*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT ModifyProfile(ULONG) override { return MAPI_E_NO_SUPPORT; }
    HRESULT IStorageFromStream(LPUNKNOWN, LPCIID, ULONG, LPSTORAGE*) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetSvcConfigSupportObj(ULONG, LPMAPISUP*) override { return MAPI_E_NO_SUPPORT; }

private:
    // The session with one reference, or null after DetachSession.
    CSession* AcquireSession();

    SupportScope m_scope;
    std::mutex m_mutex;
    CSession* m_pSession;  // not counted: the session detaches before it goes
    std::size_t m_nProvider;
};

// One provider of a session.
struct ProviderSlot {
    std::string strName;      // display name, for messages
    std::string providerUid;  // 16 bytes: the profile's provider UID
    std::string serviceUid;
    std::shared_ptr<ProviderModule> module;
    ComPtr<IABProvider> provider;
    ComPtr<IABLogon> logon;  // null when logon failed
    ComPtr<CMAPISupportImpl> support;
};

class CSession : public CObjectBase<CMAPISession> {
public:
    CSession(ProfileStore store, std::string profile);
    ~CSession() override;

    // Loads and logs on every address-book provider of the profile.
    HRESULT LogonProviders(ULONG_PTR ulUIParam, ULONG ulFlags);

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPISession});
    }
    HRESULT OpenAddressBook(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags,
                            LPADRBOOK* lppAdrBook) override;
    HRESULT GetStatusTable(ULONG ulFlags, LPMAPITABLE* lppTable) override;
    HRESULT Logoff(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulReserved) override;
    std::vector<std::string> ProviderErrors() override;
    HRESULT GetABLogons(std::vector<LPABLOGON>* pLogons) override;
    const std::string& ProfileName() const override { return m_strProfile; }

    // Support services.
    HRESULT AddRoute(std::size_t nProvider, const MAPIUID& uid);
    HRESULT ModifyStatusRow(std::size_t nProvider, ULONG cValues, LPSPropValue lpColumnVals,
                            ULONG ulFlags);
    // The logon whose UID the entry identifier carries, with one reference;
    // MAPI_E_UNKNOWN_ENTRYID when no logon registered it, MAPI_E_INVALID_ENTRYID
    // for an identifier too short to carry one.
    HRESULT LogonForEntryID(ULONG cbEntryID, LPENTRYID lpEntryID, LPABLOGON* lppLogon);

private:
    // Loads, initialises and logs on one provider into m_providers[nProvider].
    // Returns why the provider is left out, or an empty string when it
    // logged on. Running out of memory throws (LogonProviders' guard answers).
    std::string LogonProvider(const ProviderRecord& record, std::size_t nProvider,
                              ULONG_PTR ulUIParam, ULONG ulFlags);
    void RemoveRoutes(std::size_t nProvider);

    ProfileStore m_store;
    std::string m_strProfile;
    std::shared_ptr<CNotificationEngine> m_notifications;

    std::mutex m_mutex;
    bool m_bLoggedOff = false;
    std::vector<ProviderSlot> m_providers;
    std::vector<std::string> m_errors;
    struct Route {
        std::string uid;
        std::size_t nProvider;
    };
    std::vector<Route> m_routes;
    ComPtr<IMAPITableData> m_statusData;
    // Modules stay loaded until the session object goes, so that objects a
    // client still holds (an address book holds the session) keep their
    // code; they are kept, and unloaded, in reverse profile order.
    std::vector<std::shared_ptr<ProviderModule>> m_modules;
};

// The address book over a session (addrbook.cpp), with one reference.
HRESULT HrCreateAddressBook(CSession* pSession, LPADRBOOK* lppAdrBook);

}  // namespace mapi
