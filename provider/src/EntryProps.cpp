// GetProps of the provider's entries. The answers are gathered first (the
// database part under the logon's query lock) and only then copied into
// one MAPI block, so that nothing is allocated under the query lock.
#include <climits>
#include <optional>
#include <vector>

#include "ABObject.h"
#include "Conventions.h"
#include "mtprof32/QueryAccess.h"

namespace mtadbk {
namespace {

// One property value held outside MAPI memory until Materialize copies it. The kind decides which
// field counts; a default Answer becomes a PR_NULL entry.
struct Answer {
    enum Kind { kLong, kBinary, kText, kError, kNull } kind = kNull;
    ULONG ulPropTag = PR_NULL;
    LONG lValue = 0;
    std::string strBytes;  // binary or text
};

Answer LongAnswer(ULONG tag, LONG value) {
    Answer answer;
    answer.kind = Answer::kLong;
    answer.ulPropTag = tag;
    answer.lValue = value;
    return answer;
}
Answer BytesAnswer(ULONG tag, const void* pb, std::size_t cb) {
    Answer answer;
    answer.kind = Answer::kBinary;
    answer.ulPropTag = tag;
    // Assigned with its length, because identifiers contain zero bytes that would end a C string.
    answer.strBytes.assign(static_cast<const char*>(pb), cb);
    return answer;
}
Answer TextAnswer(ULONG tag, std::string text) {
    Answer answer;
    answer.kind = Answer::kText;
    answer.ulPropTag = tag;
    answer.strBytes = std::move(text);
    return answer;
}
// Keeps the tag as asked; Materialize turns its type into PT_ERROR and adds MAPI_E_NOT_FOUND.
Answer ErrorAnswer(ULONG tag) {
    Answer answer;
    answer.kind = Answer::kError;
    answer.ulPropTag = tag;
    return answer;
}

// The identity properties every entry answers, by tag or in the full set:
// PR_INSTANCE_KEY, PR_ENTRYID, both keys, PR_OBJECT_TYPE, PR_DISPLAY_TYPE.
std::optional<Answer> IdentityAnswer(ULONG tag, const ABEntryID& id, const EntryIdBytes& bytes,
                                     ULONG ulDisplayType) {
    switch (tag) {
        case PR_INSTANCE_KEY:
            // The first four bytes of the record key, which are the item field: item 5 gives 05 00
            // 00 00.
            return BytesAnswer(tag, bytes.data() + kRecordKeyOffset, 4);
        case PR_ENTRYID:
        case PR_SEARCH_KEY:
            return BytesAnswer(tag, bytes.data(), kEntryIdSize);
        case PR_RECORD_KEY:
            return BytesAnswer(tag, bytes.data() + kRecordKeyOffset, kRecordKeySize);
        case PR_OBJECT_TYPE:
            return LongAnswer(tag, static_cast<LONG>(id.ulObjectType));
        case PR_DISPLAY_TYPE:
            return LongAnswer(tag, static_cast<LONG>(ulDisplayType));
        default:
            // No answer is not an error yet: it lets the caller try its other sources for the tag.
            return std::nullopt;
    }
}

// Each tag here needs a case in IdentityAnswer, because the full-set loops dereference its result
// without a test.
constexpr ULONG kIdentityTags[] = {PR_INSTANCE_KEY, PR_ENTRYID,     PR_RECORD_KEY,
                                   PR_SEARCH_KEY,   PR_OBJECT_TYPE, PR_DISPLAY_TYPE};

// A string tag asked of a row: the 8-bit tag, or 0 for one this provider
// does not answer (wide strings, other types, the password).
ULONG TextTag(ULONG tag) {
    // Compares the identifier without the type and comes first, so that the password is refused
    // under PT_UNSPECIFIED as well.
    if (PROP_ID(tag) == PROP_ID(PR_DB_PASSWORD)) {
        return 0;
    }
    if (PROP_TYPE(tag) == PT_STRING8) {
        return tag;
    }
    if (PROP_TYPE(tag) == PT_UNSPECIFIED) {
        // For example 0x30010000 becomes 0x3001001E, the 8-bit display name.
        return CHANGE_PROP_TYPE(tag, PT_STRING8);
    }
    return 0;
}

// Turns the answers into one property array, entry i from answer i. The outputs are written only
// on success, and the caller then owns the block.
HRESULT Materialize(const std::vector<Answer>& answers, ULONG* lpcValues, LPSPropValue* lppValues) {
    // Keeps the array's byte size, and with it the count returned as a ULONG, within 32 bits.
    if (answers.size() > ULONG_MAX / sizeof(SPropValue)) {
        return MAPI_E_INVALID_PARAMETER;
    }
    LPVOID block = nullptr;
    // With no answers room for one value is still allocated, so the caller gets a block it can
    // free.
    if (HRESULT hr =
            AllocateBuffer(std::max<std::size_t>(answers.size(), 1) * sizeof(SPropValue), &block);
        FAILED(hr)) {
        return hr;
    }
    // Owns the array until release. Binary and text blocks are allocated on it, so an early return
    // frees those already made as well.
    std::unique_ptr<SPropValue, MapiBlockDeleter> values(static_cast<LPSPropValue>(block));
    bool errors = false;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const Answer& answer = answers[i];
        SPropValue& value = values.get()[i];
        HRESULT hr = S_OK;
        switch (answer.kind) {
            case Answer::kLong:
                SetLongValue(&value, answer.ulPropTag, answer.lValue);
                break;
            case Answer::kBinary:
                hr = SetBinaryValue(&value, answer.ulPropTag, answer.strBytes.data(),
                                    answer.strBytes.size(), values.get());
                break;
            case Answer::kText:
                hr = SetStringValue(&value, answer.ulPropTag, answer.strBytes, values.get());
                break;
            case Answer::kError:
                SetErrorValue(&value, answer.ulPropTag, MAPI_E_NOT_FOUND);
                errors = true;
                break;
            case Answer::kNull:
                value.ulPropTag = PR_NULL;
                break;
        }
        if (FAILED(hr)) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
    }
    *lpcValues = static_cast<ULONG>(answers.size());
    *lppValues = values.release();
    // One missing property does not fail the call: the warning tells the caller to look for
    // PT_ERROR entries among the values.
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// Moves the cursor to the mail user's row. False when the row cannot be
// reached: then no field may be read, as the cursor would show another row.
bool PositionOnRow(CQueryAccess& query, const ABEntryID& id) {
    // Items count from 0 and records from 1, so item 0 is record 1. The sum is taken in 64 bits,
    // where item 0xFFFFFFFF cannot wrap to 0; the last item accepted is 0x7FFFFFFE, record
    // 2147483647.
    if (static_cast<std::uint64_t>(id.ulItem) + 1 > static_cast<std::uint64_t>(INT_MAX)) {
        return false;
    }
    // The query for the entry's context must run first, since the record number counts within its
    // result; if it fails, the cursor is not moved.
    return query.PerformQuery(id.ulContext) == 0 &&
           query.GetAbsoluteRecord(static_cast<int>(id.ulItem) + 1) == 0;
}

// Collects a mail user's answers, with the cursor placed once for all of them. If the row cannot
// be reached, the identity properties are still answered, as they come from the identifier alone.
HRESULT MailUserAnswers(CABLogon& logon, const ABEntryID& id, const EntryIdBytes& bytes,
                        LPSPropTagArray lpTags, std::vector<Answer>* pAnswers) {
    return logon.WithQuery([&](CQueryAccess& query) -> HRESULT {
        const bool bRow = PositionOnRow(query, id);
        // Reads a field of the current row. A row not reached and a field that cannot be read look
        // the same to the callers: no value.
        auto text = [&](ULONG tag) -> std::optional<std::string> {
            std::string value;
            if (bRow && SUCCEEDED(logon.GetPropValue(tag, &value))) {
                return value;
            }
            return std::nullopt;
        };
        // No tag list asks for the full set: six identity values, three address texts and one
        // entry for each property of the query, so four such properties give 13 answers.
        if (!lpTags) {
            for (ULONG tag : kIdentityTags) {
                pAnswers->push_back(*IdentityAnswer(tag, id, bytes, DT_MAILUSER));
            }
            for (ULONG tag : {PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS}) {
                // In the full set a missing text becomes an empty string; the same tag asked by
                // name gets an error entry instead.
                pAnswers->push_back(TextAnswer(tag, text(tag).value_or(std::string())));
            }
            const int count = static_cast<int>(query.GetPropsNumber());
            for (int i = 0; i < count; ++i) {
                std::int16_t propId = 0;
                std::uint32_t tag = 0;
                std::string expression;
                query.GetPropData(i, propId, tag, expression);
                std::optional<std::string> value = TextTag(tag) ? text(tag) : std::nullopt;
                // A property that is refused or has no value still takes its place, as PR_NULL, so
                // the number of answers does not depend on the row.
                pAnswers->push_back(value ? TextAnswer(tag, *value) : Answer{});
            }
            return S_OK;
        }
        // Each tag adds exactly one answer, because callers of GetProps match values to tags by
        // position.
        for (ULONG i = 0; i < lpTags->cValues; ++i) {
            const ULONG tag = lpTags->aulPropTag[i];
            if (tag == PR_INITIAL_DETAILS_PANE) {
                pAnswers->push_back(LongAnswer(tag, 0));
            } else if (std::optional<Answer> identity =
                           IdentityAnswer(tag, id, bytes, DT_MAILUSER)) {
                pAnswers->push_back(*identity);
            } else if (std::optional<std::string> value =
                           TextTag(tag) ? text(TextTag(tag)) : std::nullopt) {
                // The answer carries the 8-bit tag, so a caller who asked with PT_UNSPECIFIED
                // learns the type from it.
                pAnswers->push_back(TextAnswer(TextTag(tag), *value));
            } else {
                pAnswers->push_back(ErrorAnswer(tag));
            }
        }
        return S_OK;
    });
}

// Distribution lists, and containers below the root, which show their name
// and statement on their details pages.
HRESULT ListAnswers(CABLogon& logon, const ABEntryID& id, const EntryIdBytes& bytes,
                    LPSPropTagArray lpTags, std::vector<Answer>* pAnswers) {
    // Both kinds of entry share this code and differ in their display type.
    const ULONG displayType = id.ulObjectType == MAPI_DISTLIST ? DT_DISTLIST : DT_NOT_SPECIFIC;
    return logon.WithQuery([&](CQueryAccess& query) -> HRESULT {
        std::int16_t type = 0;
        std::string name, condition;
        // Without container data the entry is still answered, with an empty name; clearing it
        // drops anything the call may have left there.
        if (!query.GetContainerData(id.ulItem, type, name, condition)) {
            name.clear();
        }
        // The full set is always nine answers. The statement is not among them and has to be asked
        // for by its tag.
        if (!lpTags) {
            for (ULONG tag : kIdentityTags) {
                pAnswers->push_back(*IdentityAnswer(tag, id, bytes, displayType));
            }
            pAnswers->push_back(TextAnswer(PR_DISPLAY_NAME, name));
            pAnswers->push_back(TextAnswer(PR_ADDRTYPE, "MAPIPDL"));
            pAnswers->push_back(TextAnswer(PR_EMAIL_ADDRESS, ""));
            return S_OK;
        }
        for (ULONG i = 0; i < lpTags->cValues; ++i) {
            const ULONG tag = lpTags->aulPropTag[i];
            if (tag == PR_INITIAL_DETAILS_PANE) {
                // Answered as page 0 without looking at the entry.
                pAnswers->push_back(LongAnswer(tag, 0));
            } else if (tag == PR_DISPLAY_NAME) {
                pAnswers->push_back(TextAnswer(tag, name));
            } else if (tag == PR_CONTAINER_SQL) {
                pAnswers->push_back(TextAnswer(tag, query.GenerateSQLStatement(id.ulItem)));
            } else if (std::optional<Answer> identity =
                           IdentityAnswer(tag, id, bytes, displayType)) {
                pAnswers->push_back(*identity);
            } else {
                // The tests above compare whole tags, so a display name asked as a wide string or
                // without a type ends here.
                pAnswers->push_back(ErrorAnswer(tag));
            }
        }
        return S_OK;
    });
}

}  // namespace

// Picks the source by object type, then builds the MAPI block once WithQuery has returned. On
// failure the outputs are left untouched.
HRESULT GetEntryProps(CABLogon& logon, const ABEntryID& id, const EntryIdBytes& bytes,
                      LPSPropTagArray lpPropTagArray, ULONG* lpcValues, LPSPropValue* lppValues) {
    std::vector<Answer> answers;
    HRESULT hr;
    if (id.ulObjectType == MAPI_MAILUSER) {
        hr = MailUserAnswers(logon, id, bytes, lpPropTagArray, &answers);
    } else if (id.ulObjectType == MAPI_DISTLIST ||
               (id.ulObjectType == MAPI_ABCONT && id.ulItem != 0 && id.ulItem != kTopLevelItem)) {
        hr = ListAnswers(logon, id, bytes, lpPropTagArray, &answers);
    } else {
        // Containers with item 0 or kTopLevelItem come here, as do other object types; no answers
        // have been gathered for them.
        return MAPI_E_NOT_FOUND;
    }
    if (FAILED(hr)) {
        return hr;
    }
    return Materialize(answers, lpcValues, lppValues);
}

}  // namespace mtadbk
