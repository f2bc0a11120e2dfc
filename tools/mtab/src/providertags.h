// The provider's configuration tags and its container statement, as a
// client needs them: from the provider's header-only constants, never by
// linking the provider.
#pragma once

#include "mapi/mapidefs.h"
#include "mtadbk32/tags.h"

namespace mtab {

inline constexpr ULONG kTagConfigFile = mtadbk::PR_CONFIG_FILE;
inline constexpr ULONG kTagDatabaseAlias = mtadbk::PR_DATABASE_ALIAS;
inline constexpr ULONG kTagDbUserName = mtadbk::PR_DB_USER_NAME;
inline constexpr ULONG kTagDbPassword = mtadbk::PR_DB_PASSWORD;
inline constexpr ULONG kTagContainerSql = mtadbk::PR_CONTAINER_SQL;
inline constexpr const char* kServiceName = mtadbk::kServiceName;

}  // namespace mtab
