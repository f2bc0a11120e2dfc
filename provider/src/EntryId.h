// ABEntryID: the provider's 44-byte entry identifier of a container,
// distribution list or mail user. It is stored by clients, so its bytes are
// an external format: every field a 32-bit little-endian unsigned integer
// except the 16-byte provider UID, packed and read field by field.
//
//   0 flags (0)   4 provider UID   20 reserved (0)   24 item   28 context
//   32 extra      36 object type   40 level
//
// The record key is bytes 24 to 43, the search key the whole identifier.
#pragma once

#include <array>
#include <cstdint>

#include "mapi/mapidefs.h"

namespace mtadbk {

inline constexpr ULONG kEntryIdSize = 44;
inline constexpr ULONG kRecordKeyOffset = 24;
inline constexpr ULONG kRecordKeySize = 20;
inline constexpr ULONG kNotFixedField = 0;  // extra and level where no value is given

using EntryIdBytes = std::array<BYTE, kEntryIdSize>;

struct ABEntryID {
    ULONG ulFlags = 0;
    MAPIUID uid{};
    ULONG ulReserved = 0;
    ULONG ulItem = 0;
    ULONG ulContext = 0;
    ULONG ulExtra = 0;
    ULONG ulObjectType = 0;
    ULONG ulLevel = 0;

    EntryIdBytes Pack() const;
    // Reads the fields of 44 bytes.
    static ABEntryID Unpack(const BYTE* pb);
};

// The identifier of the top-level container for a provider UID.
ABEntryID TopLevelEntryId(const MAPIUID& uid);

}  // namespace mtadbk
