// Profile sections: IProfSect over one section of one profile in the store.
// Every call reads or read-modify-writes the store, so two section objects
// (in one process or several) always see each other's changes.
#include <cstring>
#include <memory>

#include "mapi/memory.h"
#include "mapi/objectbase.h"
#include "mapi/profile.h"
#include "mapi/util.h"
#include "propconv.h"

namespace mapi {
namespace {

// One open section, identified by a profile name and a section uid, holding no cached properties.
// GetProps and GetPropList take a fresh copy through ReadSection, while SetProps, DeleteProps and
// SetIfAbsent work inside a ProfileStore::Modify callback and are refused unless m_bModify is set.
// Properties are keyed by property id alone, so an id has at most one value, and one type, at a
// time.
class CProfSect : public CObjectBase<IProfSect> {
public:
    CProfSect(ProfileStore store, std::string profile, std::string uid, bool modify)
        : m_store(std::move(store)),
          m_strProfile(std::move(profile)),
          m_uid(std::move(uid)),
          m_bModify(modify) {}

    HRESULT QueryInterface(REFIID riid, void** lppvObj) override {
        return AnswerInterface(riid, lppvObj, {IID_IUnknown, IID_IMAPIProp, IID_IProfSect});
    }
    // Clears the output before looking at the flags, so a caller that ignores the result finds
    // null and not a stale pointer. S_OK with a null error structure means there are no further
    // details to give.
    HRESULT GetLastError(HRESULT, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        if (!lppMAPIError) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppMAPIError = nullptr;
        return (ulFlags & MAPI_UNICODE) ? MAPI_E_BAD_CHARWIDTH : S_OK;
    }
    // Nothing is pending here: SetProps and DeleteProps have already gone through the store when
    // they return.
    HRESULT SaveChanges(ULONG) override { return S_OK; }
    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override;
    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override;
    HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* lppUnk) override {
        if (lppUnk) {
            *lppUnk = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override;
    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override;
    // Unsupported, but the problem array is still nulled, so a caller that frees it whatever the
    // outcome does not free a stray pointer. CopyProps does the same.
    HRESULT CopyTo(ULONG, LPCIID, LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                   LPSPropProblemArray* lppProblems) override {
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT CopyProps(LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                      LPSPropProblemArray* lppProblems) override {
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override {
        return MAPI_E_NO_SUPPORT;
    }

    // Not part of IProfSect. HrSetOnePropIfAbsent reaches it by casting the interface pointer to
    // this class.
    HRESULT SetIfAbsent(const SPropValue& prop, LPSPropValue* lppStanding);

private:
    // Copies one section out of a read of the whole profile. The lookup uses operator[] on the
    // local copy, so a uid without a section yields an empty one and S_OK; only a failed profile
    // read is an error, and then *pSection is left as it was.
    HRESULT ReadSection(StoredSection* pSection) const {
        ProfileData data;
        StoreStatus status = m_store.Read(m_strProfile, &data);
        if (status != StoreStatus::Ok) {
            return HrFromStoreStatus(status);
        }
        *pSection = std::move(data.sections[m_uid]);
        return S_OK;
    }

    ProfileStore m_store;
    std::string m_strProfile;
    // Key into ProfileData::sections, in the byte form that UidBytes gives.
    std::string m_uid;
    // Set once at open from the access flags. The writing methods test it before they touch the
    // store.
    bool m_bModify;
};

// Hands per-property failures to the caller as one MAPI buffer. With no problems the output is
// null, and a caller that passed no output pointer gets S_OK and never learns of them.
HRESULT AllocateProblems(const std::vector<SPropProblem>& problems,
                         LPSPropProblemArray* lppProblems) {
    if (!lppProblems) {
        return S_OK;
    }
    *lppProblems = nullptr;
    if (problems.empty()) {
        return S_OK;
    }
    void* block = nullptr;
    if (FAILED(MAPIAllocateBuffer(CbNewSPropProblemArray(static_cast<ULONG>(problems.size())),
                                  &block))) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    auto* array = static_cast<LPSPropProblemArray>(block);
    array->cProblem = static_cast<ULONG>(problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
        array->aProblem[i] = problems[i];
    }
    *lppProblems = array;
    return S_OK;
}

HRESULT CProfSect::GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                            LPSPropValue* lppPropArray) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lpcValues || !lppPropArray) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lpcValues = 0;
        *lppPropArray = nullptr;
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        if (ulFlags & ~MAPI_UNICODE) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        // A null tag array asks for the whole section; an array with zero tags is an error, not
        // another way to say the same.
        if (lpPropTagArray && lpPropTagArray->cValues == 0) {
            return MAPI_E_INVALID_PARAMETER;
        }
        StoredSection section;
        if (HRESULT hr = ReadSection(&section); FAILED(hr)) {
            return hr;
        }

        // These point into the local section, which must stay alive and unchanged until
        // PropFromStored has copied the values out. The tags vector runs parallel, because a null
        // entry here has no tag of its own to report.
        std::vector<const StoredProp*> chosen;
        std::vector<ULONG> tags;
        if (!lpPropTagArray) {
            for (const auto& [id, prop] : section) {
                // Secure properties are left out only when everything is asked for. A caller that
                // names the tag gets the value through the branch below.
                if (IsSecureProp(prop.ulTag)) {
                    continue;
                }
                chosen.push_back(&prop);
                tags.push_back(prop.ulTag);
            }
        } else {
            for (ULONG i = 0; i < lpPropTagArray->cValues; ++i) {
                ULONG tag = lpPropTagArray->aulPropTag[i];
                auto found = section.find(PROP_ID(tag));
                // The id must exist and the type must agree, unless the caller left the type open.
                // If the store holds an id as PT_LONG, asking for it as PT_STRING8 counts as not
                // found, while PT_UNSPECIFIED finds it and the result carries the stored PT_LONG
                // tag.
                bool match =
                    found != section.end() && (PROP_TYPE(tag) == PT_UNSPECIFIED ||
                                               PROP_TYPE(tag) == PROP_TYPE(found->second.ulTag));
                chosen.push_back(match ? &found->second : nullptr);
                tags.push_back(tag);
            }
        }

        ULONG count = static_cast<ULONG>(chosen.size());
        void* block = nullptr;
        // An empty section still needs a buffer the caller can free, so one byte is allocated when
        // there are no values. The result is then S_OK, a count of 0 and a non-null array.
        if (FAILED(MAPIAllocateBuffer(count ? count * sizeof(SPropValue) : 1, &block))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        auto* values = static_cast<LPSPropValue>(block);
        bool errors = false;
        for (ULONG i = 0; i < count; ++i) {
            // A missing property keeps its slot, so results line up with the requested tags. Its
            // id stays and its type becomes PT_ERROR: a request for 0x3001001E comes back as
            // 0x3001000A with MAPI_E_NOT_FOUND as the value.
            if (!chosen[i]) {
                std::memset(&values[i], 0, sizeof values[i]);
                values[i].ulPropTag = CHANGE_PROP_TYPE(tags[i], PT_ERROR);
                values[i].Value.err = MAPI_E_NOT_FOUND;
                errors = true;
                continue;
            }
            if (HRESULT hr = PropFromStored(*chosen[i], block, &values[i]); FAILED(hr)) {
                // Strings and binaries of earlier values were allocated as children of block, so
                // this one call releases them too.
                MAPIFreeBuffer(block);
                return hr;
            }
        }
        *lpcValues = count;
        *lppPropArray = values;
        // The warning is a success code, so callers testing with FAILED must still check each
        // value for PT_ERROR.
        return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
    });
}

HRESULT CProfSect::GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppPropTagArray) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppPropTagArray = nullptr;
        if (ulFlags & MAPI_UNICODE) {
            return MAPI_E_BAD_CHARWIDTH;
        }
        StoredSection section;
        if (HRESULT hr = ReadSection(&section); FAILED(hr)) {
            return hr;
        }
        std::vector<ULONG> tags;
        for (const auto& [id, prop] : section) {
            // The same filter as GetProps with a null tag array, so both show the same set of
            // properties.
            if (!IsSecureProp(prop.ulTag)) {
                tags.push_back(prop.ulTag);
            }
        }
        void* block = nullptr;
        // With no visible properties the caller still gets an allocated array, with cValues set to
        // 0.
        if (FAILED(
                MAPIAllocateBuffer(CbNewSPropTagArray(static_cast<ULONG>(tags.size())), &block))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        auto* array = static_cast<LPSPropTagArray>(block);
        array->cValues = static_cast<ULONG>(tags.size());
        for (std::size_t i = 0; i < tags.size(); ++i) {
            array->aulPropTag[i] = tags[i];
        }
        *lppPropTagArray = array;
        return S_OK;
    });
}

// Converts the whole input first and opens the store afterwards, so a malformed value rejects the
// call with nothing written. Other conversion failures only drop their own value: if the second of
// three has a type that cannot be stored, the first and third are written, the problem array has
// one entry with index 1, and the call returns S_OK.
HRESULT CProfSect::SetProps(ULONG cValues, LPSPropValue lpPropArray,
                            LPSPropProblemArray* lppProblems) {
    return mapi::Guarded([&]() -> HRESULT {
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        if (cValues == 0 || !lpPropArray) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (!m_bModify) {
            return MAPI_E_NO_ACCESS;
        }
        std::vector<StoredProp> values;
        std::vector<SPropProblem> problems;
        for (ULONG i = 0; i < cValues; ++i) {
            ULONG tag = lpPropArray[i].ulPropTag;
            if (PROP_ID(tag) == PROP_ID_NULL || PROP_ID(tag) == PROP_ID_INVALID) {
                problems.push_back({i, tag, MAPI_E_INVALID_PARAMETER});
                continue;
            }
            if (PROP_TYPE(tag) == PT_ERROR) {
                continue;  // error values are not stored
            }
            StoredProp stored;
            HRESULT hr = StoredFromProp(lpPropArray[i], &stored);
            // A bad pointer inside a value means the argument itself is broken, so this ends the
            // call instead of becoming a problem entry.
            if (hr == MAPI_E_INVALID_PARAMETER) {
                return hr;
            }
            if (FAILED(hr)) {
                problems.push_back({i, tag, hr});
                continue;
            }
            values.push_back(std::move(stored));
        }
        // If nothing survived conversion the store is not opened at all, and only the problems are
        // reported.
        if (!values.empty()) {
            StoreStatus status = m_store.Modify(m_strProfile, [&](ProfileData& data) {
                StoredSection& section = data.sections[m_uid];
                for (StoredProp& value : values) {
                    // Assignment by id replaces an older value even if its type differs. When one
                    // call holds the same id twice, the later entry wins.
                    section[PROP_ID(value.ulTag)] = value;
                }
                return true;
            });
            if (status != StoreStatus::Ok) {
                return HrFromStoreStatus(status);
            }
        }
        return AllocateProblems(problems, lppProblems);
    });
}

// Removes the listed ids within one Modify call. A tag that matches nothing becomes a problem
// entry and does not stop the others, so the call can return S_OK with some tags not found.
HRESULT CProfSect::DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) {
    return mapi::Guarded([&]() -> HRESULT {
        if (lppProblems) {
            *lppProblems = nullptr;
        }
        if (!lpPropTagArray) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if (!m_bModify) {
            return MAPI_E_NO_ACCESS;
        }
        std::vector<SPropProblem> problems;
        StoreStatus status = m_store.Modify(m_strProfile, [&](ProfileData& data) {
            StoredSection& section = data.sections[m_uid];
            bool changed = false;
            for (ULONG i = 0; i < lpPropTagArray->cValues; ++i) {
                ULONG tag = lpPropTagArray->aulPropTag[i];
                auto found = section.find(PROP_ID(tag));
                // Same matching rule as GetProps. A tag listed twice is erased the first time and
                // reported as MAPI_E_NOT_FOUND the second time.
                if (found == section.end() || (PROP_TYPE(tag) != PT_UNSPECIFIED &&
                                               PROP_TYPE(tag) != PROP_TYPE(found->second.ulTag))) {
                    problems.push_back({i, tag, MAPI_E_NOT_FOUND});
                    continue;
                }
                section.erase(found);
                changed = true;
            }
            // False when no tag matched, so the callback reports a change only if something was
            // erased.
            return changed;
        });
        if (status != StoreStatus::Ok) {
            return HrFromStoreStatus(status);
        }
        return AllocateProblems(problems, lppProblems);
    });
}

// Looks up and writes inside a single Modify callback, so both act on the same ProfileData. If the
// id holds 5 and the caller offers 7 of the same type, the store keeps 5 and *lppStanding receives
// 5; if the id is free, 7 is written and returned. An existing value of another type gives
// MAPI_E_PROFILE_TYPE_CONFLICT.
HRESULT CProfSect::SetIfAbsent(const SPropValue& prop, LPSPropValue* lppStanding) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!m_bModify) {
            return MAPI_E_NO_ACCESS;
        }
        StoredProp wanted;
        if (HRESULT hr = StoredFromProp(prop, &wanted); FAILED(hr)) {
            return hr;
        }
        StoredProp standing;
        // The callback can return only a bool, so the type conflict is carried out through this
        // variable and turned into an error once the store status is known.
        bool bConflict = false;
        StoreStatus status = m_store.Modify(m_strProfile, [&](ProfileData& data) {
            StoredSection& section = data.sections[m_uid];
            auto found = section.find(PROP_ID(wanted.ulTag));
            if (found != section.end()) {
                bConflict = PROP_TYPE(found->second.ulTag) != PROP_TYPE(wanted.ulTag);
                // Copied because the ProfileData belongs to the callback, while the value is
                // converted for the caller after Modify has returned.
                standing = found->second;
                return false;
            }
            section[PROP_ID(wanted.ulTag)] = wanted;
            standing = wanted;
            return true;
        });
        if (status != StoreStatus::Ok) {
            return HrFromStoreStatus(status);
        }
        if (bConflict) {
            return MAPI_E_PROFILE_TYPE_CONFLICT;
        }
        if (!lppStanding) {
            return S_OK;
        }
        *lppStanding = nullptr;
        void* block = nullptr;
        if (FAILED(MAPIAllocateBuffer(sizeof(SPropValue), &block))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        // The buffer is the parent for any string or binary data, so the caller releases
        // everything with one MAPIFreeBuffer on *lppStanding.
        auto* value = static_cast<LPSPropValue>(block);
        if (HRESULT hr = PropFromStored(standing, block, value); FAILED(hr)) {
            MAPIFreeBuffer(block);
            return hr;
        }
        *lppStanding = value;
        return S_OK;
    });
}

}  // namespace

// Translates a store result for the whole call. MAPI_E_NOT_FOUND from here fails the call, unlike
// the same code inside a GetProps value, which concerns one property.
HRESULT HrFromStoreStatus(StoreStatus status) {
    switch (status) {
        case StoreStatus::Ok:
            return S_OK;
        case StoreStatus::NotFound:
            return MAPI_E_NOT_FOUND;
        case StoreStatus::Exists:
            return MAPI_E_COLLISION;
        case StoreStatus::InvalidName:
            return MAPI_E_INVALID_PARAMETER;
        case StoreStatus::AccessDenied:
            return MAPI_E_NO_ACCESS;
        case StoreStatus::Corrupt:
            return MAPI_E_CORRUPT_DATA;
        case StoreStatus::IoError:
            return MAPI_E_DISK_ERROR;
    }
    // Reached only by a value outside the listed cases. Leaving out a default label lets compilers
    // warn when a new StoreStatus has no mapping.
    return MAPI_E_CALL_FAILED;
}

}  // namespace mapi

// Checks that the profile exists but not the section: an unknown uid opens normally, reads as
// empty, and comes into being with the first stored property.
HRESULT HrOpenProfileSection(const mapi::ProfileStore& store, const std::string& strProfile,
                             const MAPIUID& uid, ULONG ulFlags, LPPROFSECT* lppProfSect) {
    return mapi::Guarded([&]() -> HRESULT {
        if (!lppProfSect) {
            return MAPI_E_INVALID_PARAMETER;
        }
        *lppProfSect = nullptr;
        // MAPI_DEFERRED_ERRORS is accepted but changes nothing here.
        if (ulFlags & ~(MAPI_MODIFY | MAPI_DEFERRED_ERRORS | MAPI_BEST_ACCESS)) {
            return MAPI_E_UNKNOWN_FLAGS;
        }
        if (!store.Exists(strProfile)) {
            return MAPI_E_NOT_FOUND;
        }
        // Either MAPI_MODIFY or MAPI_BEST_ACCESS makes the object writable; without them it is
        // read-only. The store's permissions are not tested at this point, so a later write can
        // still end in MAPI_E_NO_ACCESS.
        auto* section =
            new (std::nothrow) mapi::CProfSect(store, strProfile, mapi::UidBytes(uid),
                                               (ulFlags & (MAPI_MODIFY | MAPI_BEST_ACCESS)) != 0);
        if (!section) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        // This reference belongs to the caller, who gives it back with Release.
        section->AddRef();
        *lppProfSect = section;
        return S_OK;
    });
}

// Stores a value unless the id already has one, and optionally returns the value that stands
// afterwards. The caller owns that result and frees it with MAPIFreeBuffer.
HRESULT HrSetOnePropIfAbsent(LPPROFSECT lpSection, LPSPropValue lpProp, LPSPropValue* lppStanding) {
    return mapi::Guarded([&]() -> HRESULT {
        if (lppStanding) {
            *lppStanding = nullptr;
        }
        if (!lpSection || !lpProp) {
            return MAPI_E_INVALID_PARAMETER;
        }
        // The project's own sections come first because SetIfAbsent can do the check and the write
        // in one store operation, which IProfSect has no method for.
        if (auto* own = dynamic_cast<mapi::CProfSect*>(lpSection)) {
            return own->SetIfAbsent(*lpProp, lppStanding);
        }

        // A foreign section: the best that its interface allows. Asked
        // without a type, it shows a value of another type too.
        SizedSPropTagArray<1> tags = {1, {CHANGE_PROP_TYPE(lpProp->ulPropTag, PT_UNSPECIFIED)}};
        ULONG count = 0;
        LPSPropValue current = nullptr;
        HRESULT hr = lpSection->GetProps(tags.get(), 0, &count, &current);
        if (FAILED(hr)) {
            return hr;
        }
        // A missing property does not fail GetProps; it arrives as a single PT_ERROR value, so the
        // type has to be examined.
        bool present = count == 1 && PROP_TYPE(current[0].ulPropTag) != PT_ERROR;
        // The ids agree because the request named this one, so a differing tag means a differing
        // type.
        if (present && current[0].ulPropTag != lpProp->ulPropTag) {
            MAPIFreeBuffer(current);
            return MAPI_E_PROFILE_TYPE_CONFLICT;
        }
        if (!present) {
            MAPIFreeBuffer(current);
            current = nullptr;
            hr = lpSection->SetProps(1, lpProp, nullptr);
            if (FAILED(hr)) {
                return hr;
            }
            if (!lppStanding) {
                return S_OK;
            }
            // The caller must get a buffer it can free, so the input is duplicated and lpProp
            // itself is not handed back.
            hr = ScDupPropset(1, lpProp, MAPIAllocateBuffer, &current);
            if (FAILED(hr)) {
                return hr;
            }
        }
        if (lppStanding) {
            *lppStanding = current;
        } else {
            MAPIFreeBuffer(current);
        }
        return S_OK;
    });
}
