/*
 * Wraps a table view so that ambiguous-name restrictions reach it as ordinary content restrictions
 * on the display name. CTableView forwards its calls to the wrapped view; Restrict first validates
 * the caller's tree, then has RestrictionCopy build a rewritten one and passes that on. The
 * caller's restriction is never modified. The rewritten tree points partly into the copy's own
 * storage and partly into the caller's data, so both must outlive the forwarded call.
 * WrapTableView is the way in and settles who owns the view's reference.
 */
#include "TableView.h"

#include <deque>
#include <string>

#include "Conventions.h"
#include "NameMatch.h"
#include "mapi/validate.h"

namespace mtadbk {
namespace {

// A rewritten copy of a restriction, owning every node and value it made.
class RestrictionCopy {
public:
    // Copies lpRes with every PR_ANR property restriction replaced;
    // MAPI_E_INVALID_PARAMETER for one whose value is not an 8-bit string.
    HRESULT Copy(const SRestriction* lpRes, SRestriction* pOut) {
        *pOut = *lpRes;
        // The assignment above is shallow: counts, tags and pointers are taken over as they are,
        // and the cases below replace just the pointers that lead to rewritten nodes. Whatever
        // isn't replaced still points into the caller's restriction.
        switch (lpRes->rt) {
            case RES_AND:
                return CopyList(lpRes->res.resAnd.cRes, lpRes->res.resAnd.lpRes,
                                &pOut->res.resAnd.lpRes);
            case RES_OR:
                return CopyList(lpRes->res.resOr.cRes, lpRes->res.resOr.lpRes,
                                &pOut->res.resOr.lpRes);
            case RES_NOT: {
                // A NOT node has a single child, so one node is enough. On failure the half-built
                // tree is left behind, which does no harm because Restrict then drops it.
                SRestriction* child = NewNodes(1);
                pOut->res.resNot.lpRes = child;
                return Copy(lpRes->res.resNot.lpRes, child);
            }
            case RES_PROPERTY:
                // Compares identifiers, not full tags, so that a PR_ANR of another type, such as
                // Unicode, also arrives in RewriteAnr and is refused there instead of slipping
                // through to the view.
                if (PROP_ID(lpRes->res.resProperty.ulPropTag) == PROP_ID(PR_ANR)) {
                    return RewriteAnr(lpRes->res.resProperty, pOut);
                }
                return S_OK;
            // Other kinds go through as shallow copies. Nothing below them is looked at, so a
            // PR_ANR nested in a sub-object restriction would stay as it is.
            default:
                return S_OK;
        }
    }

private:
    // Copies a list's children into one contiguous block, as the restriction structures require,
    // and recurses through Copy for each. An AND of two terms, one of them an OR of three, makes a
    // block of two and a block of three.
    HRESULT CopyList(ULONG cRes, const SRestriction* lpRes, LPSRestriction* lppOut) {
        SRestriction* children = NewNodes(cRes);
        for (ULONG i = 0; i < cRes; ++i) {
            if (HRESULT hr = Copy(&lpRes[i], &children[i]); FAILED(hr)) {
                return hr;
            }
        }
        *lppOut = children;
        // The output pointer is set only once all children are copied; after a failure it still
        // has the value from the shallow copy.
        return S_OK;
    }
    // The returned pointer stays good while more nodes are added: growing a deque at its end
    // doesn't move the vectors in it, and each vector keeps its size once made.
    SRestriction* NewNodes(ULONG count) {
        // An empty list still gets one node, so the pointer handed out is never null.
        m_nodes.emplace_back(count ? count : 1);
        return m_nodes.back().data();
    }
    // Turns the node into a content match. `anr` lies in the caller's node and not in *pOut, which
    // matters because the property and content forms share a union and writing one destroys the
    // other.
    HRESULT RewriteAnr(const SPropertyRestriction& anr, SRestriction* pOut) {
        const SPropValue* value = anr.lpProp;
        // The tag stands both in the restriction and in its value, and the two can disagree, so
        // both must be the 8-bit form before lpszA may be read.
        if (anr.ulPropTag != PR_ANR_STRING8 || !value || value->ulPropTag != PR_ANR_STRING8 ||
            !value->Value.lpszA) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // The word has to be stored before the pattern can point at it.
        m_words.push_back(FirstWord(value->Value.lpszA));
        SPropValue& pattern = m_values.emplace_back();
        pattern.ulPropTag = PR_DISPLAY_NAME;
        // Points into the string kept in m_words. In a vector, a later push_back could move a
        // short string together with its characters and leave this pointer dangling; a deque
        // leaves its elements in place.
        pattern.Value.lpszA = m_words.back().data();
        pOut->rt = RES_CONTENT;
        pOut->res.resContent.ulFuzzyLevel = FL_SUBSTRING | FL_IGNORECASE;
        pOut->res.resContent.ulPropTag = PR_DISPLAY_NAME;
        pOut->res.resContent.lpProp = &pattern;
        return S_OK;
    }

    // Deques, because nodes and patterns hold raw pointers to elements of these containers. They
    // must only ever grow while a copy is in use.
    std::deque<std::vector<SRestriction>> m_nodes;
    std::deque<SPropValue> m_values;
    std::deque<std::string> m_words;
};

// Owns one reference to the wrapped view. Methods that only forward add no checks of their own and
// return the view's result as it comes.
class CTableView : public mapi::CObjectBase<IMAPITable> {
public:
    CTableView(LPMAPITABLE lpView, ULONG ulItem) : m_view(lpView), m_ulItem(ulItem) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        // Answers with the wrapper itself, not with the wrapped view, so that a caller cannot get
        // round the rewriting in Restrict by asking for the interface again.
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPITable});
    }
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_view->GetLastError(hResult, ulFlags, lppMAPIError);
    }
    HRESULT Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink,
                   ULONG_PTR* lpulConnection) override {
        return m_view->Advise(ulEventMask, lpAdviseSink, lpulConnection);
    }
    HRESULT Unadvise(ULONG_PTR ulConnection) override { return m_view->Unadvise(ulConnection); }
    HRESULT GetStatus(ULONG* lpulTableStatus, ULONG* lpulTableType) override {
        return m_view->GetStatus(lpulTableStatus, lpulTableType);
    }
    HRESULT SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) override {
        return m_view->SetColumns(lpPropTagArray, ulFlags);
    }
    HRESULT QueryColumns(ULONG ulFlags, LPSPropTagArray* lpPropTagArray) override {
        return m_view->QueryColumns(ulFlags, lpPropTagArray);
    }
    HRESULT GetRowCount(ULONG ulFlags, ULONG* lpulCount) override {
        return m_view->GetRowCount(ulFlags, lpulCount);
    }
    HRESULT SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) override {
        return m_view->SeekRow(bkOrigin, lRowCount, lplRowsSought);
    }
    HRESULT SeekRowApprox(ULONG ulNumerator, ULONG ulDenominator) override {
        return m_view->SeekRowApprox(ulNumerator, ulDenominator);
    }
    HRESULT QueryPosition(ULONG* lpulRow, ULONG* lpulNumerator, ULONG* lpulDenominator) override {
        return m_view->QueryPosition(lpulRow, lpulNumerator, lpulDenominator);
    }
    HRESULT FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) override {
        // Passed on without rewriting: a PR_ANR restriction given here reaches the view as it
        // stands.
        return m_view->FindRow(lpRestriction, bkOrigin, ulFlags);
    }
    HRESULT Restrict(LPSRestriction lpRestriction, ULONG ulFlags) override {
        // Has to come first, since RestrictionCopy follows the nested pointers without testing
        // them.
        if (HRESULT hr = Validate_IMAPITable_Restrict(lpRestriction, ulFlags); FAILED(hr)) {
            return hr;
        }
        if (!lpRestriction) {
            // A null restriction lifts the current one, so there is no tree to copy.
            return m_view->Restrict(nullptr, ulFlags);
        }
        return mapi::Guarded([&] {
            // Declared inside the lambda so that its nodes, patterns and words last until the
            // wrapped view's Restrict has returned.
            RestrictionCopy copy;
            SRestriction rewritten{};
            // A refused restriction returns here before the view is touched, so the earlier
            // restriction stays in force.
            if (HRESULT hr = copy.Copy(lpRestriction, &rewritten); FAILED(hr)) {
                return hr;
            }
            return m_view->Restrict(&rewritten, ulFlags);
        });
    }
    HRESULT CreateBookmark(BOOKMARK* lpbkPosition) override {
        return m_view->CreateBookmark(lpbkPosition);
    }
    HRESULT FreeBookmark(BOOKMARK bkPosition) override { return m_view->FreeBookmark(bkPosition); }
    HRESULT SortTable(LPSSortOrderSet lpSortCriteria, ULONG ulFlags) override {
        return m_view->SortTable(lpSortCriteria, ulFlags);
    }
    HRESULT QuerySortOrder(LPSSortOrderSet* lppSortCriteria) override {
        return m_view->QuerySortOrder(lppSortCriteria);
    }
    HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) override {
        return m_view->QueryRows(lRowCount, ulFlags, lppRows);
    }
    HRESULT Abort() override { return m_view->Abort(); }
    HRESULT ExpandRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulRowCount, ULONG ulFlags,
                      LPSRowSet* lppRows, ULONG* lpulMoreRows) override {
        return m_view->ExpandRow(cbInstanceKey, pbInstanceKey, ulRowCount, ulFlags, lppRows,
                                 lpulMoreRows);
    }
    HRESULT CollapseRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulFlags,
                        ULONG* lpulRowCount) override {
        return m_view->CollapseRow(cbInstanceKey, pbInstanceKey, ulFlags, lpulRowCount);
    }
    HRESULT WaitForCompletion(ULONG ulFlags, ULONG ulTimeout, ULONG* lpulTableStatus) override {
        return m_view->WaitForCompletion(ulFlags, ulTimeout, lpulTableStatus);
    }
    HRESULT GetCollapseState(ULONG ulFlags, ULONG cbInstanceKey, LPBYTE lpbInstanceKey,
                             ULONG* lpcbCollapseState, LPBYTE* lppbCollapseState) override {
        return m_view->GetCollapseState(ulFlags, cbInstanceKey, lpbInstanceKey, lpcbCollapseState,
                                        lppbCollapseState);
    }
    HRESULT SetCollapseState(ULONG ulFlags, ULONG cbCollapseState, LPBYTE pbCollapseState,
                             BOOKMARK* lpbkLocation) override {
        return m_view->SetCollapseState(ulFlags, cbCollapseState, pbCollapseState, lpbkLocation);
    }

private:
    // Private, so the object can't be put on the stack or deleted from outside; it goes away
    // through its reference count.
    ~CTableView() override = default;

    mapi::ComPtr<IMAPITable> m_view;
    ULONG m_ulItem;  // the container that made the view; kept for debugging
};

}  // namespace

HRESULT WrapTableView(LPMAPITABLE lpView, ULONG ulItem, LPMAPITABLE* lppTable) {
    // Takes the caller's reference at once, so it is given back if the allocation below fails.
    // Callers must not release lpView after either outcome.
    mapi::ComPtr<IMAPITable> view(lpView);
    *lppTable = nullptr;
    auto* wrapper = new (std::nothrow) CTableView(view.get(), ulItem);
    if (!wrapper) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // The wrapper's m_view now holds that same reference; without this call it would be released
    // twice.
    view.release();
    // Gives the caller its one reference; the constructor does not supply it.
    wrapper->AddRef();
    *lppTable = wrapper;
    return S_OK;
}

}  // namespace mtadbk
