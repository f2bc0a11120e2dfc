// Shared pieces of the test provider: its entry identifiers, its property
// tags, its resources and its event log.
//
// The provider writes one line per event to the file named by
// $MT_TESTPROVIDER_LOG (when set), so that tests in this or another process
// see what the subsystem called: "init version=...", "logon uid=...",
// "service context=2 flags=0x10 values=0", "contents NAME" for each
// contents table opened, "restrict NAME" for each restriction of one, ...
#pragma once

#include <string>

#include "mapi/dtable.h"
#include "mapi/interfaces.h"
#include "resources/resources.h"

namespace testprovider {

// Entry identifiers: 4 flag bytes, the provider UID, the object type and
// an index, packed little-endian: 28 bytes.
inline constexpr ULONG kEntryIdSize = 28;
std::string PackEntryId(const MAPIUID& uid, ULONG ulObjType, ULONG ulIndex);
// False unless the identifier is 28 bytes long and carries uid.
bool UnpackEntryId(ULONG cb, const void* pb, const MAPIUID& uid, ULONG* pulObjType,
                   ULONG* pulIndex);

// Properties of the provider's section that tests set to steer it.
inline constexpr ULONG PR_TEST_FAIL_LOGON = PROP_TAG(PT_LONG, 0x6600);   // non-zero: Logon fails
inline constexpr ULONG PR_TEST_USERS = PROP_TAG(PT_MV_STRING8, 0x6601);  // mail users' names
// Non-zero: the container's ResolveNames answers MAPI_E_NO_SUPPORT and
// leaves resolution to its contents table.
inline constexpr ULONG PR_TEST_NO_RESOLVE = PROP_TAG(PT_LONG, 0x6602);
inline constexpr ULONG PR_CONFIG_FILE = PROP_TAG(PT_STRING8, 0x660B);
inline constexpr ULONG PR_DB_PASSWORD = PROP_TAG(PT_STRING8, 0x67F0);
inline constexpr ULONG PR_BROWSE_CONTROL = PROP_TAG(PT_OBJECT, 0x660A);

// Dialog templates of the module.
inline constexpr int kConfigDialog = 129;
inline constexpr int kDetailsDialog = 137;
inline constexpr int kContainerDialog = 138;

const res::ResourceModule& Resources();
void Log(const std::string& line);

// The configuration page and the mail-user details page.
DTPAGE* ConfigPage(bool bEditable);
DTPAGE* DetailsPage();
DTPAGE* ContainerPage();

}  // namespace testprovider
