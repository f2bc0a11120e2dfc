// PrepareRecips: each of this provider's recipients gets its own values
// again in a freshly allocated array; the requested tags are not added.
#include <climits>
#include <memory>

#include "ABLogon.h"
#include "Conventions.h"
#include "mapi/util.h"

namespace mtadbk {

// A failing entry keeps its old values and the loop goes on, so the caller gets the last failure
// recorded. A missing or empty entry identifier is such a failure, while one that CheckEntryID
// does not report as a mail user or distribution list is passed over without an error.
HRESULT CABLogon::PrepareRecips(ULONG, LPSPropTagArray lpPropTagArray, LPADRLIST lpRecipList) {
    if (!lpPropTagArray || !lpRecipList) {
        return S_OK;
    }
    return mapi::Guarded([&]() -> HRESULT {
        HRESULT result = S_OK;
        for (ULONG i = 0; i < lpRecipList->cEntries; ++i) {
            ADRENTRY& entry = lpRecipList->aEntries[i];
            if (!entry.rgPropVals || entry.cValues == 0) {
                continue;
            }
            LPSPropValue entryId = PpropFindProp(entry.rgPropVals, entry.cValues, PR_ENTRYID);
            if (!entryId || entryId->Value.bin.cb == 0 || !entryId->Value.bin.lpb) {
                result = MAPI_E_INVALID_ENTRYID;
                continue;
            }
            ULONG ulObjType = 0;
            if (FAILED(CheckEntryID(entryId->Value.bin.cb,
                                    reinterpret_cast<LPENTRYID>(entryId->Value.bin.lpb),
                                    &ulObjType)) ||
                (ulObjType != MAPI_MAILUSER && ulObjType != MAPI_DISTLIST)) {
                continue;
            }
            // The block has room for the requested tags too: 5 values and 3 tags give 8 slots, of
            // which the first 5 are filled, and cValues stays 5. The size in bytes must fit a
            // ULONG.
            const std::size_t count =
                static_cast<std::size_t>(lpPropTagArray->cValues) + entry.cValues;
            if (count > ULONG_MAX / sizeof(SPropValue)) {
                result = MAPI_E_INVALID_PARAMETER;
                continue;
            }
            LPVOID block = nullptr;
            if (HRESULT hr = AllocateBuffer(count * sizeof(SPropValue), &block); FAILED(hr)) {
                result = hr;
                continue;
            }
            std::unique_ptr<SPropValue, MapiBlockDeleter> copy(static_cast<LPSPropValue>(block));
            HRESULT hr = S_OK;
            // Strings and binaries are allocated as part of the new block, so one free releases
            // them with it, even when the copying stops halfway.
            for (ULONG v = 0; v < entry.cValues && SUCCEEDED(hr); ++v) {
                if (FAILED(PropCopyMore(&copy.get()[v], &entry.rgPropVals[v], AllocateMoreRoutine(),
                                        copy.get()))) {
                    hr = MAPI_E_NOT_ENOUGH_MEMORY;
                }
            }
            if (FAILED(hr)) {
                result = hr;
                continue;
            }
            // The old array may go only now that each value has been copied from it; release then
            // hands the new one to the recipient list.
            FreeBuffer(entry.rgPropVals);
            entry.rgPropVals = copy.release();
        }
        return result;
    });
}

}  // namespace mtadbk
