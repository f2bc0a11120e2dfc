// In-memory property objects. Values are kept by property identifier, each
// in its own block; every call copies in and out.
#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/objectbase.h"
#include "mapi/prop.h"
#include "mapi/util.h"
#include "propvalue.h"
#include "tableimpl.h"

namespace mapi::core {
namespace {

// Keeps property values in a map behind one mutex and hands callers copies made with their own
// allocator. Writes go through StoreLocked, which duplicates the value and marks it dirty; reads
// gather the stored values and copy them into a single block while the lock is held. Object
// properties have no storable value, so they exist only as tags in a separate list. Failures of
// single properties are collected as problems and reported beside a successful result, while an
// object-wide refusal fails the whole call. CopyTo builds on CopyProps, which in turn uses
// GetProps, the destination's SetProps and DeleteProps.
bool IsStorableType(ULONG ulType) {
    return IsKnownPropType(ulType) && ulType != PT_UNSPECIFIED && ulType != PT_NULL &&
           ulType != PT_ERROR && ulType != PT_OBJECT;
}

// The mutex guards the map, the object tags and the object access. It is not recursive: a method
// that takes it must not be called while it is held, and the methods ending in Locked expect the
// caller to hold it.
class CPropData final : public CObjectBase<IMAPIPropData> {
public:
    CPropData(LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore)
        : m_lpAllocateBuffer(lpAllocateBuffer), m_lpAllocateMore(lpAllocateMore) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp, IID_IMAPIPropData});
    }

    // No error details are kept, so a valid call gives a null error with S_OK, whatever HRESULT is
    // passed in.
    HRESULT GetLastError(HRESULT, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        if (!lppMAPIError) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppMAPIError = nullptr;
        return (ulFlags & MAPI_UNICODE) ? MAPI_E_BAD_CHARWIDTH : S_OK;
    }

    // Only turns dirty marks into clean ones; the values are already in place since SetProps. The
    // read-only and read-write bits stay as they were.
    HRESULT SaveChanges(ULONG) override {
        std::lock_guard lock(m_mutex);
        for (auto& [id, prop] : m_props) {
            prop.ulAccess = (prop.ulAccess & ~IPROP_DIRTY) | IPROP_CLEAN;
        }
        return S_OK;
    }

    // With a tag array, the result has one entry per tag in the same order. With null, it has
    // every stored value in identifier order, without the object tags that GetPropList also lists.
    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override {
        if (!lpcValues || !lppPropArray) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpcValues = 0;
        *lppPropArray = nullptr;
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        if (lpPropTagArray && lpPropTagArray->cValues == 0) {
            return MAPI_E_INVALID_PARAMETER;
        }
        return Guarded([&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            std::vector<SPropValue> values;
            bool bErrors = false;
            if (!lpPropTagArray) {
                for (auto& [id, prop] : m_props) {
                    values.push_back(*prop.lpValue);
                }
            } else {
                for (ULONG i = 0; i < lpPropTagArray->cValues; ++i) {
                    const ULONG tag = lpPropTagArray->aulPropTag[i];
                    // The lookup is by identifier, then the type must agree unless the caller left
                    // it unspecified. If 0x3001001E is stored, 0x30010000 finds it, but 0x3001001F
                    // gets an error entry.
                    auto it = m_props.find(PROP_ID(tag));
                    if (it != m_props.end() && (PROP_TYPE(tag) == PT_UNSPECIFIED ||
                                                it->second.lpValue->ulPropTag == tag)) {
                        // This copies the structure only; strings and arrays still point into the
                        // stored block. The lock must therefore last until ScCopyProps has
                        // finished.
                        values.push_back(*it->second.lpValue);
                        continue;
                    }
                    // A miss still takes its slot, so entry i keeps answering tag i. For
                    // 0x3001001F the entry's tag becomes 0x3001000A, the same identifier with type
                    // PT_ERROR.
                    SPropValue error{};
                    error.ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
                    error.Value.err = MAPI_E_NOT_FOUND;
                    values.push_back(error);
                    bErrors = true;
                }
            }
            ULONG cb = 0;
            SCODE sc = ScCountProps(static_cast<int>(values.size()), values.data(), &cb);
            if (sc != S_OK) {
                return sc;
            }
            LPVOID block = nullptr;
            // An object without values needs 0 bytes; asking for 1 instead still gives the caller
            // a block to free.
            if ((sc = m_lpAllocateBuffer(cb ? cb : 1, &block)) != S_OK) {
                return sc;
            }
            if ((sc = ScCopyProps(static_cast<int>(values.size()), values.data(), block,
                                  nullptr)) != S_OK) {
                MAPIFreeBuffer(block);
                return sc;
            }
            *lpcValues = static_cast<ULONG>(values.size());
            *lppPropArray = static_cast<LPSPropValue>(block);
            // The warning is a success code, so a caller testing FAILED goes on and has to look
            // for PT_ERROR entries itself, as CopyProps does.
            return bErrors ? MAPI_W_ERRORS_RETURNED : S_OK;
        });
    }

    // Lists stored values and declared object tags. An empty object gives an array with cValues 0,
    // not an error.
    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override {
        if (!lppPropTagArray) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppPropTagArray = nullptr;
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        return Guarded([&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            std::vector<ULONG> tags = AllTagsLocked();
            return NewTagArray(tags, lppPropTagArray);
        });
    }

    HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* lppUnk) override {
        if (lppUnk) {
            *lppUnk = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }

    // Each value is judged on its own: a bad one becomes a problem with its index and the rest are
    // still stored. S_OK therefore does not mean that everything was stored; the caller has to
    // look at lppProblems.
    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override {
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        if (cValues == 0 || !lpPropArray) {
            return MAPI_E_INVALID_PARAMETER;
        }
        return Guarded([&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            if (m_ulObjAccess == IPROP_READONLY) {
                return MAPI_E_NO_ACCESS;
            }
            // An object value cannot be set this way: refuse the call before
            // anything changes.
            for (ULONG i = 0; i < cValues; ++i) {
                if (PROP_TYPE(lpPropArray[i].ulPropTag) == PT_OBJECT) {
                    return MAPI_E_INVALID_PARAMETER;
                }
            }
            std::vector<SPropProblem> problems;
            for (ULONG i = 0; i < cValues; ++i) {
                const SPropValue& value = lpPropArray[i];
                // PR_NULL and error values say nothing to store.
                if (value.ulPropTag == PR_NULL || PROP_TYPE(value.ulPropTag) == PT_ERROR) {
                    continue;
                }
                const ULONG id = PROP_ID(value.ulPropTag);
                SCODE sc = S_OK;
                if (id == PROP_ID_NULL || id == PROP_ID_INVALID) {
                    sc = MAPI_E_INVALID_PARAMETER;
                } else if (!IsStorableType(PROP_TYPE(value.ulPropTag))) {
                    sc = MAPI_E_INVALID_TYPE;
                } else {
                    sc = StoreLocked(value);
                }
                // Lack of memory ends the call instead of becoming a problem. Values stored
                // earlier in this loop stay stored.
                if (sc == MAPI_E_NOT_ENOUGH_MEMORY) {
                    return sc;
                }
                if (sc != S_OK) {
                    problems.push_back(SPropProblem{i, value.ulPropTag, sc});
                }
            }
            return ReportProblems(problems, lppProblems);
        });
    }

    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override {
        return EditEachTag(lpPropTagArray, lppProblems, [&](ULONG tag) -> SCODE {
            // A stored value is found by identifier alone, so the type in the tag does not matter
            // here.
            auto it = m_props.find(PROP_ID(tag));
            if (it == m_props.end()) {
                // Without a stored value the tag may still be a declared object property. That
                // list is matched on the whole tag, type included.
                m_objectTags.erase(std::remove(m_objectTags.begin(), m_objectTags.end(), tag),
                                   m_objectTags.end());
                return S_OK;  // deleting what is not there is no problem
            }
            // EditEachTag turns this into a problem for the one tag and goes on with the next.
            if (it->second.ulAccess & IPROP_READONLY) {
                return MAPI_E_NO_ACCESS;
            }
            m_props.erase(it);
            return S_OK;
        });
    }

    // Collects the tags that are not excluded and leaves the copying to CopyProps. The lock is
    // dropped in between, since GetProps takes it again; a property deleted in that gap comes back
    // as an error entry and is skipped.
    HRESULT CopyTo(ULONG ciidExclude, LPCIID rgiidExclude, LPSPropTagArray lpExcludeProps,
                   ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress, LPCIID lpInterface,
                   LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems) override {
        if (ciidExclude > 0 && !rgiidExclude) {
            return MAPI_E_INVALID_PARAMETER;
        }
        for (ULONG i = 0; i < ciidExclude; ++i) {
            if (rgiidExclude[i] == IID_IMAPIProp) {
                return S_OK;  // nothing to copy
            }
        }
        std::vector<ULONG> tags;
        HRESULT hr = Guarded([&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            for (auto& [id, prop] : m_props) {
                const ULONG tag = prop.lpValue->ulPropTag;
                bool bExcluded = false;
                if (lpExcludeProps) {
                    for (ULONG k = 0; k < lpExcludeProps->cValues; ++k) {
                        // Exclusion goes by identifier, so an excluded tag of any type keeps the
                        // property out.
                        if (PROP_ID(lpExcludeProps->aulPropTag[k]) == PROP_ID(tag)) {
                            bExcluded = true;
                        }
                    }
                }
                if (!bExcluded) {
                    tags.push_back(tag);
                }
            }
            return S_OK;
        });
        if (FAILED(hr)) {
            return hr;
        }
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        // Must return here: GetProps refuses a tag array with no entries, so copying an empty
        // object would otherwise fail.
        if (tags.empty()) {
            return S_OK;
        }
        LPSPropTagArray lpTags = nullptr;
        if (FAILED(hr = NewTagArray(tags, &lpTags))) {
            return hr;
        }
        hr = CopyProps(lpTags, ulUIParam, lpProgress, lpInterface, lpDestObj, ulFlags, lppProblems);
        MAPIFreeBuffer(lpTags);
        return hr;
    }

    // Reads through GetProps and writes through the destination's SetProps, holding no lock of its
    // own across the calls. Two of these objects copying to each other thus never wait while
    // holding their own mutex.
    HRESULT CopyProps(LPSPropTagArray lpIncludeProps, ULONG_PTR, LPMAPIPROGRESS, LPCIID lpInterface,
                      LPVOID lpDestObj, ULONG ulFlags, LPSPropProblemArray* lppProblems) override {
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        if (!lpIncludeProps || !lpDestObj) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        if (lpInterface && !(*lpInterface == IID_IMAPIProp) &&
            !(*lpInterface == IID_IMAPIPropData)) {
            return MAPI_E_INTERFACE_NOT_SUPPORTED;
        }
        // Copying an object onto itself is refused before anything is read.
        if (lpDestObj == static_cast<IMAPIProp*>(this)) {
            return MAPI_E_NO_ACCESS;
        }
        // The void pointer is taken as an IMAPIProp pointer without any query, so the caller must
        // pass exactly that interface.
        auto* lpDest = static_cast<LPMAPIPROP>(lpDestObj);
        ULONG cValues = 0;
        LPSPropValue lpValues = nullptr;
        HRESULT hr = GetProps(lpIncludeProps, 0, &cValues, &lpValues);
        if (FAILED(hr)) {
            return hr;
        }
        // Only the values this object has go across.
        std::vector<SPropValue> present;
        for (ULONG i = 0; i < cValues; ++i) {
            if (PROP_TYPE(lpValues[i].ulPropTag) == PT_ERROR) {
                continue;
            }
            // With MAPI_NOREPLACE, what the destination already has is left alone there, and with
            // MAPI_MOVE it also stays in this object, since it never enters the present list.
            if ((ulFlags & MAPI_NOREPLACE) && FPropExists(lpDest, lpValues[i].ulPropTag)) {
                continue;
            }
            // A shallow copy: its pointers lead into the lpValues block, which must not be freed
            // before SetProps has run.
            present.push_back(lpValues[i]);
        }
        hr = S_OK;
        // SetProps rejects a count of 0, so a copy that finds nothing to send skips it and
        // succeeds.
        if (!present.empty()) {
            hr = lpDest->SetProps(static_cast<ULONG>(present.size()), present.data(), lppProblems);
        }
        if (SUCCEEDED(hr) && (ulFlags & MAPI_MOVE)) {
            SizedSPropTagArray<1> one = {1, {0}};
            for (const SPropValue& v : present) {
                one.aulPropTag[0] = v.ulPropTag;
                DeleteProps(one.get(), nullptr);
            }
        }
        MAPIFreeBuffer(lpValues);
        return hr;
    }

    HRESULT GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG* lpcPropNames,
                            LPMAPINAMEID** lpppPropNames) override {
        if (lpcPropNames) {
            *lpcPropNames = 0;
        }
        if (lpppPropNames) {
            *lpppPropNames = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }

    HRESULT GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray* lppPropTags) override {
        if (lppPropTags) {
            *lppPropTags = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }

    // Read-only makes SetProps, DeleteProps and HrAddObjProps answer MAPI_E_NO_ACCESS. SaveChanges
    // and HrSetPropAccess do not look at it.
    HRESULT HrSetObjAccess(ULONG ulAccess) override {
        if (ulAccess != IPROP_READONLY && ulAccess != IPROP_READWRITE) {
            return MAPI_E_INVALID_PARAMETER;
        }
        std::lock_guard lock(m_mutex);
        m_ulObjAccess = ulAccess;
        return S_OK;
    }

    // rgulAccess must hold one word for each tag. All words are checked before the first is
    // applied, so a bad one leaves every property unchanged.
    HRESULT HrSetPropAccess(LPSPropTagArray lpPropTagArray, ULONG* rgulAccess) override {
        if (!lpPropTagArray || !rgulAccess) {
            return MAPI_E_INVALID_PARAMETER;
        }
        for (ULONG i = 0; i < lpPropTagArray->cValues; ++i) {
            const ULONG a = rgulAccess[i];
            const bool bRw = (a & IPROP_READONLY) != 0, bWr = (a & IPROP_READWRITE) != 0;
            const bool bClean = (a & IPROP_CLEAN) != 0, bDirty = (a & IPROP_DIRTY) != 0;
            // Exactly one bit of each pair must be set, and no other bits. IPROP_READWRITE |
            // IPROP_CLEAN passes; IPROP_READWRITE alone fails, because bClean and bDirty are then
            // both false.
            if (bRw == bWr || bClean == bDirty ||
                (a & ~(IPROP_READONLY | IPROP_READWRITE | IPROP_CLEAN | IPROP_DIRTY))) {
                return MAPI_E_INVALID_PARAMETER;
            }
        }
        std::lock_guard lock(m_mutex);
        for (ULONG i = 0; i < lpPropTagArray->cValues; ++i) {
            auto it = m_props.find(PROP_ID(lpPropTagArray->aulPropTag[i]));
            // A tag without a stored value is passed over silently, and this includes declared
            // object tags.
            if (it != m_props.end()) {
                it->second.ulAccess = rgulAccess[i];
            }
        }
        return S_OK;
    }

    // Returns two arrays of equal length, where access word i belongs to tag i. They are separate
    // blocks, each to be freed by the caller. Object tags carry no access word and are not listed.
    HRESULT HrGetPropAccess(LPSPropTagArray* lppPropTagArray, ULONG** lprgulAccess) override {
        if (!lppPropTagArray || !lprgulAccess) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppPropTagArray = nullptr;
        *lprgulAccess = nullptr;
        return Guarded([&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            std::vector<ULONG> tags, access;
            for (auto& [id, prop] : m_props) {
                tags.push_back(prop.lpValue->ulPropTag);
                access.push_back(prop.ulAccess);
            }
            LPSPropTagArray lpTags = nullptr;
            HRESULT hr = NewTagArray(tags, &lpTags);
            if (FAILED(hr)) {
                return hr;
            }
            LPVOID block = nullptr;
            // Asks for room for at least one word, so an object without values does not request 0
            // bytes.
            SCODE sc = m_lpAllocateBuffer(
                static_cast<ULONG>(std::max<std::size_t>(1, access.size()) * sizeof(ULONG)),
                &block);
            if (sc != S_OK) {
                MAPIFreeBuffer(lpTags);
                return sc;
            }
            // The output pointers are set only after both allocations have succeeded, so a failed
            // call leaves them null.
            std::copy(access.begin(), access.end(), static_cast<ULONG*>(block));
            *lppPropTagArray = lpTags;
            *lprgulAccess = static_cast<ULONG*>(block);
            return S_OK;
        });
    }

    // Declares object properties by tag alone, so that GetPropList names them; no value is
    // attached and GetProps still reports them as not found. Declaring a tag twice has no further
    // effect.
    HRESULT HrAddObjProps(LPSPropTagArray lpPropTagArray,
                          LPSPropProblemArray* lppProblems) override {
        return EditEachTag(lpPropTagArray, lppProblems, [&](ULONG tag) -> SCODE {
            if (PROP_TYPE(tag) != PT_OBJECT) {
                return MAPI_E_INVALID_TYPE;
            }
            if (std::find(m_objectTags.begin(), m_objectTags.end(), tag) == m_objectTags.end()) {
                m_objectTags.push_back(tag);
            }
            return S_OK;
        });
    }

private:
    // Owns the block of one value. It can be moved but not copied, so the block has one owner and
    // is freed once.
    struct Stored {
        LPSPropValue lpValue = nullptr;  // one block
        ULONG ulAccess = IPROP_READWRITE | IPROP_CLEAN;
        Stored() = default;
        Stored(Stored&& other) noexcept
            : lpValue(std::exchange(other.lpValue, nullptr)), ulAccess(other.ulAccess) {}
        Stored& operator=(Stored&& other) noexcept {
            // The swap hands the old block to other, whose destructor frees it.
            std::swap(lpValue, other.lpValue);
            ulAccess = other.ulAccess;
            return *this;
        }
        ~Stored() { MAPIFreeBuffer(lpValue); }
    };

    // Private, so outside code can neither delete the object nor put it on the stack; its life is
    // governed by its references.
    ~CPropData() = default;

    // Applies edit(tag) to each tag of lpTags under the lock, unless the
    // object is read-only; a tag for which edit returns an error becomes a
    // problem with that code, and the others go on.
    template <class Edit>
    HRESULT EditEachTag(LPSPropTagArray lpTags, LPSPropProblemArray* lppProblems, Edit&& edit) {
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        if (!lpTags) {
            return MAPI_E_INVALID_PARAMETER;
        }
        return Guarded([&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            if (m_ulObjAccess == IPROP_READONLY) {
                return MAPI_E_NO_ACCESS;
            }
            std::vector<SPropProblem> problems;
            for (ULONG i = 0; i < lpTags->cValues; ++i) {
                const ULONG tag = lpTags->aulPropTag[i];
                // edit runs with the mutex held, so it may touch the members directly but must not
                // call a method that locks.
                if (SCODE sc = edit(tag); sc != S_OK) {
                    problems.push_back(SPropProblem{i, tag, sc});
                }
            }
            return ReportProblems(problems, lppProblems);
        });
    }

    // Stores a copy of value under its identifier, replacing what was there even if the type
    // differs: storing 0x3001001F removes a 0x3001001E. The caller holds the mutex and has already
    // checked the identifier and the type.
    SCODE StoreLocked(const SPropValue& value) {
        auto it = m_props.find(PROP_ID(value.ulPropTag));
        if (it != m_props.end() && (it->second.ulAccess & IPROP_READONLY)) {
            return MAPI_E_NO_ACCESS;
        }
        LPSPropValue lpCopy = nullptr;
        // The copy is made before the old value is touched, so when memory runs out the old value
        // survives. It uses MAPIAllocateBuffer, not the caller's allocator, because Stored frees
        // its block with MAPIFreeBuffer.
        SCODE sc = ScDupPropset(1, const_cast<LPSPropValue>(&value), MAPIAllocateBuffer, &lpCopy);
        if (sc != S_OK) {
            return sc;
        }
        // A new identifier gets an entry with a null value here, which MAPIFreeBuffer accepts.
        Stored& slot = m_props[PROP_ID(value.ulPropTag)];
        MAPIFreeBuffer(slot.lpValue);
        slot.lpValue = lpCopy;
        // Changes only the clean and dirty pair. A new entry goes from read-write and clean to
        // read-write and dirty.
        slot.ulAccess = (slot.ulAccess & ~IPROP_CLEAN) | IPROP_DIRTY;
        return S_OK;
    }

    // Stored values come first, in identifier order, then object tags in the order they were
    // declared. An object tag whose identifier also has a stored value is left out, so an
    // identifier is not listed for both.
    std::vector<ULONG> AllTagsLocked() const {
        std::vector<ULONG> tags;
        for (auto& [id, prop] : m_props) {
            tags.push_back(prop.lpValue->ulPropTag);
        }
        for (ULONG tag : m_objectTags) {
            if (!m_props.count(PROP_ID(tag))) {
                tags.push_back(tag);
            }
        }
        return tags;
    }

    // Builds the array in one block from the caller's allocator. It reads no guarded state, so it
    // works with or without the lock; CopyTo calls it without.
    HRESULT NewTagArray(const std::vector<ULONG>& tags, LPSPropTagArray* lppTags) const {
        LPVOID block = nullptr;
        SCODE sc = m_lpAllocateBuffer(CbNewSPropTagArray(static_cast<ULONG>(tags.size())), &block);
        if (sc != S_OK) {
            return sc;
        }
        auto* lpTags = static_cast<LPSPropTagArray>(block);
        lpTags->cValues = static_cast<ULONG>(tags.size());
        std::copy(tags.begin(), tags.end(), lpTags->aulPropTag);
        *lppTags = lpTags;
        return S_OK;
    }

    // Gives S_OK even when there are problems; they show only in the array. If the caller passed
    // no lppProblems, they are dropped. A failed allocation here returns its error although the
    // edits before it have been made.
    HRESULT ReportProblems(const std::vector<SPropProblem>& problems,
                           LPSPropProblemArray* lppProblems) const {
        if (problems.empty() || !lppProblems) {
            return S_OK;
        }
        LPVOID block = nullptr;
        SCODE sc =
            m_lpAllocateBuffer(CbNewSPropProblemArray(static_cast<ULONG>(problems.size())), &block);
        if (sc != S_OK) {
            return sc;
        }
        auto* lpProblems = static_cast<LPSPropProblemArray>(block);
        lpProblems->cProblem = static_cast<ULONG>(problems.size());
        std::copy(problems.begin(), problems.end(), lpProblems->aProblem);
        *lppProblems = lpProblems;
        return S_OK;
    }

    std::mutex m_mutex;
    // Used for the blocks handed to callers; stored values do not come from it.
    LPALLOCATEBUFFER m_lpAllocateBuffer;
    LPALLOCATEMORE m_lpAllocateMore;
    // Applies to the object as a whole and is checked before the access word of a single property.
    ULONG m_ulObjAccess = IPROP_READWRITE;
    std::map<ULONG, Stored> m_props;  // by property identifier
    // Full tags of type PT_OBJECT, without duplicates.
    std::vector<ULONG> m_objectTags;
};

}  // namespace
}  // namespace mapi::core

// Accepts a null interface or IID_IMAPIPropData. The three memory functions are all required, and
// the output is null on each failure once lppPropData itself has been checked.
SCODE CreateIProp(LPCIID lpInterface, LPALLOCATEBUFFER lpAllocateBuffer,
                  LPALLOCATEMORE lpAllocateMore, LPFREEBUFFER lpFreeBuffer, LPVOID,
                  LPPROPDATA* lppPropData) {
    if (!lppPropData) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lppPropData = nullptr;
    if (lpInterface && !(*lpInterface == IID_IMAPIPropData)) {
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    if (!lpAllocateBuffer || !lpAllocateMore || !lpFreeBuffer) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // The nothrow form returns null when memory is short, which becomes an error code instead of
    // an exception leaving this function.
    auto* object = new (std::nothrow) mapi::core::CPropData(lpAllocateBuffer, lpAllocateMore);
    if (!object) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    object->AddRef();
    *lppPropData = object;
    return S_OK;
}
