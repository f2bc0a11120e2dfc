// CMailUser: one row of a container's statement, identified by position
// (item = the row's index, context = the container). It keeps no data:
// every GetProps runs the container's statement again and reads the row
// that stands at that position now.
#pragma once

#include "ABObject.h"

namespace mtadbk {

class CMailUser : public CABObject<IMailUser> {
public:
    CMailUser(CABLogon* pLogon, const ABEntryID* pId, CABContainer* pTopLevel)
        : CABObject(pLogon, pId, pTopLevel) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp, IID_IMailUser});
    }
    // PR_DETAILS_TABLE as IID_IMAPITable: the three details pages.
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override;

private:
    ~CMailUser() override;
};

}  // namespace mtadbk
