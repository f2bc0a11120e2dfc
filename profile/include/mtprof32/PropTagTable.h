// PropTagTable: the fixed pairing of each mappable property's identifier,
// display name and MAPI property tag.
//
// Header-only constant data, so that the administrator, the provider's sample
// generator and command-line clients share one copy without linking a
// library. Entry i belongs to identifier kFirstPropId + i; a mapping created
// for identifier n takes the tag of entry n - kFirstPropId. The pairing is by
// position alone: several display names do not describe the MAPI property
// that carries them (103 "INTERNET_ADDRESS" travels as PR_ASSISTANT).
// Every tag is of type PT_STRING8 (0x001E).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mtprof {

struct PropTagEntry {
    std::int16_t nPropId;        // administrator's identifier, also its string number
    const char* pszDisplayName;  // the string with that number
    std::uint32_t ulPropTag;     // MAPI property tag
};

inline constexpr std::int16_t kFirstPropId = 101;
inline constexpr std::int16_t kLastPropId = 138;
inline constexpr std::size_t kPropTagCount = kLastPropId - kFirstPropId + 1;

inline constexpr std::array<PropTagEntry, kPropTagCount> kPropTagEntries = {{
    {101, "COMPANY_KEYWORD2", 0x3A00001E},           // PR_ACCOUNT
    {102, "ADDRTYPE", 0x3002001E},                   // PR_ADDRTYPE
    {103, "INTERNET_ADDRESS", 0x3A30001E},           // PR_ASSISTANT
    {104, "PERSON_POSITION", 0x3A2E001E},            // PR_ASSISTANT_TELEPHONE_NUMBER
    {105, "COMPANY_FAX_NUMBER1", 0x3A24001E},        // PR_BUSINESS_FAX_NUMBER
    {106, "COMPANY_TELEPHONE_NUMBER1", 0x3A08001E},  // PR_BUSINESS_TELEPHONE_NUMBER
    {107, "COMPANY_TELEPHONE_NUMBER2", 0x3A1B001E},  // PR_BUSINESS2_TELEPHONE_NUMBER
    {108, "PERSON_KEYWORD1", 0x3A02001E},            // PR_CALLBACK_TELEPHONE_NUMBER
    {109, "PERSON_ZIPCODE_CITY", 0x3A1E001E},        // PR_CAR_TELEPHONE_NUMBER
    {110, "COMPANY_NAME1", 0x3A16001E},              // PR_COMPANY_NAME
    {111, "COMPANY_COUNTRY", 0x3A26001E},            // PR_COUNTRY
    {112, "DEPARTMENT_NAME", 0x3A18001E},            // PR_DEPARTMENT_NAME
    {113, "DISPLAY_NAME", 0x3001001E},               // PR_DISPLAY_NAME
    {114, "EMAIL_ADDRESS", 0x3003001E},              // PR_EMAIL_ADDRESS
    {115, "PERSON_KEYWORD2", 0x3A05001E},            // PR_GENERATION
    {116, "PERSON_NAME2", 0x3A06001E},               // PR_GIVEN_NAME
    {117, "ZIPCODE_POSTBOX", 0x3A07001E},            // PR_GOVERNMENT_ID_NUMBER
    {118, "PERSON_FAX_NUMBER", 0x3A25001E},          // PR_HOME_FAX_NUMBER
    {119, "PERSON_TELEPHONE_NUMBER1", 0x3A09001E},   // PR_HOME_TELEPHONE_NUMBER
    {120, "PERSON_TELEPHONE_NUMBER2", 0x3A2F001E},   // PR_HOME2_TELEPHONE_NUMBER
    {121, "PERSON_INITIALS", 0x3A0A001E},            // PR_INITIALS
    {122, "PERSON_COUNTRY", 0x3A2D001E},             // PR_ISDN_NUMBER
    {123, "KEYWORD1_COMPANY", 0x3A0B001E},           // PR_KEYWORD
    {124, "COMPANY_CITY", 0x3A27001E},               // PR_LOCALITY
    {125, "PERSON_CITY", 0x3A0D001E},                // PR_LOCATION
    {126, "PERSON_MOBILE_NUMBER", 0x3A1C001E},       // PR_MOBILE_TELEPHONE_NUMBER
    {127, "COMPANY_NAME2", 0x3A19001E},              // PR_OFFICE_LOCATION
    {128, "COMPANY_NAME3", 0x3A10001E},              // PR_ORGANIZATIONAL_ID_NUMBER
    {129, "PERSON_STATE_PROVINCE", 0x3A1F001E},      // PR_OTHER_TELEPHONE_NUMBER
    {130, "PERSON_PAGER_NUMBER", 0x3A21001E},        // PR_PAGER_TELEPHONE_NUMBER
    {131, "POSTBOX", 0x3A2B001E},                    // PR_POST_OFFICE_BOX
    {132, "COMPANY_STREET_ADDRESS", 0x3A15001E},     // PR_POSTAL_ADDRESS
    {133, "COMPANY_ZIPCODE_CITY", 0x3A2A001E},       // PR_POSTAL_CODE
    {134, "FAX_NUMBER2_COMPANY", 0x3A1D001E},        // PR_RADIO_TELEPHONE_NUMBER
    {135, "COMPANY_STATE_PROVINCE", 0x3A28001E},     // PR_STATE_OR_PROVINCE
    {136, "PERSON_STREET_ADDRESS", 0x3A29001E},      // PR_STREET_ADDRESS
    {137, "PERSON_NAME1", 0x3A11001E},               // PR_SURNAME
    {138, "PERSON_TITLE", 0x3A17001E},               // PR_TITLE
}};

// The entry of identifier nPropId, or nullptr outside kFirstPropId..kLastPropId.
constexpr const PropTagEntry* FindPropTagEntry(std::int16_t nPropId) {
    if (nPropId < kFirstPropId || nPropId > kLastPropId) {
        return nullptr;
    }
    return &kPropTagEntries[static_cast<std::size_t>(nPropId - kFirstPropId)];
}

// The entry whose tag is ulPropTag, or nullptr when no identifier carries it.
constexpr const PropTagEntry* FindPropTagEntryByTag(std::uint32_t ulPropTag) {
    for (const PropTagEntry& entry : kPropTagEntries) {
        if (entry.ulPropTag == ulPropTag) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace mtprof
