// The provider's configuration tags and its container statement, as a
// client needs them (numbers only: the client never links the provider).
#pragma once

#include "mapi/mapidefs.h"

namespace mtab {

inline constexpr ULONG kTagConfigFile = PROP_TAG(PT_STRING8, 0x660B);     // mapping-profile file
inline constexpr ULONG kTagDatabaseAlias = PROP_TAG(PT_STRING8, 0x660C);  // database alias
inline constexpr ULONG kTagDbUserName = PROP_TAG(PT_STRING8, 0x660D);     // database user
inline constexpr ULONG kTagDbPassword = PROP_TAG(PT_STRING8, 0x67F0);     // secure: password
inline constexpr ULONG kTagContainerSql = PROP_TAG(PT_STRING8, 0x660E);   // generated statement

// The registry key of the provider's message service.
inline constexpr const char* kServiceName = "MTAB";

}  // namespace mtab
