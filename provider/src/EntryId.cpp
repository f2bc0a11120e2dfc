/*
 * Converts entry identifiers between their fields and their stored 44 bytes. Pack and Unpack go
 * through PutLong and GetLong, which shift bytes explicitly, so neither the machine's byte order
 * nor structure padding reaches the stored form. The offsets in both must stay equal.
 */
#include "EntryId.h"

#include <cstring>

namespace mtadbk {
namespace {

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void PutLong(BYTE* p, ULONG value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
    }
}

ULONG GetLong(const BYTE* p) {
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 |
           static_cast<ULONG>(p[2]) << 16 | static_cast<ULONG>(p[3]) << 24;
}

}  // namespace

EntryIdBytes ABEntryID::Pack() const {
    EntryIdBytes bytes{};
    PutLong(&bytes[0], ulFlags);
    std::memcpy(&bytes[4], uid.ab, 16);
    PutLong(&bytes[20], ulReserved);
    PutLong(&bytes[24], ulItem);
    PutLong(&bytes[28], ulContext);
    PutLong(&bytes[32], ulExtra);
    PutLong(&bytes[36], ulObjectType);
    PutLong(&bytes[40], ulLevel);
    return bytes;
}

// Checks no length; the caller must supply 44 readable bytes.
ABEntryID ABEntryID::Unpack(const BYTE* pb) {
    ABEntryID id;
    id.ulFlags = GetLong(pb);
    std::memcpy(id.uid.ab, pb + 4, 16);
    id.ulReserved = GetLong(pb + 20);
    id.ulItem = GetLong(pb + 24);
    id.ulContext = GetLong(pb + 28);
    id.ulExtra = GetLong(pb + 32);
    id.ulObjectType = GetLong(pb + 36);
    id.ulLevel = GetLong(pb + 40);
    return id;
}

ABEntryID TopLevelEntryId(const MAPIUID& uid) {
    ABEntryID id;
    id.uid = uid;
    // The same value as kTopLevelItem, by which GetEntryProps tells this container apart.
    id.ulItem = 0xFFFFFFFF;
    id.ulContext = 0xFFFFFFFF;
    id.ulExtra = 0;
    id.ulObjectType = MAPI_ABCONT;
    id.ulLevel = 0xFFFFFFFF;
    return id;
}

}  // namespace mtadbk
