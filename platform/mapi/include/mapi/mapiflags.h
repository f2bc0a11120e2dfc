// The published flag values of MAPI: method flags, access levels, object
// and display types, container flags, table states and bookmarks, status
// rows, message-service contexts, versions and display-table controls.
// Included by mapi/mapidefs.h; not meant to be included alone.
#pragma once

// Compile-time ULONG constants that callers pass to MAPI methods or compare with property values.
// The numbers are reused freely from group to group, so a value has a meaning only together with
// the method or property it belongs to. Since they share one plain integer type, the compiler
// accepts a constant from the wrong group. Some groups are single bits to be joined with OR and
// tested with AND, while others are numbered lists to be compared as whole values.
inline constexpr ULONG MAPI_UNICODE = 0x80000000;
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
inline constexpr ULONG MAPI_CREATE = 0x00000002;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
// The same bit as MAPI_MODIFY and MAPI_MOVE, just as MAPI_NO_IDS shares 0x2 with MAPI_CREATE and
// MAPI_NOREPLACE. These two belong to the named-property lookups and must not be mixed with open
// flags.
inline constexpr ULONG MAPI_NO_STRINGS = 0x00000001;
inline constexpr ULONG MAPI_NO_IDS = 0x00000002;
// Equal to MAPI_DEFERRED_ERRORS: given to an open call that takes that flag, 0x8 defers errors and
// shows no dialog.
inline constexpr ULONG MAPI_DIALOG = 0x00000008;
inline constexpr ULONG MAPI_DECLINE_OK = 0x00000004;
// Copy flags, which may be joined: MAPI_MOVE | MAPI_NOREPLACE is 0x3, a move that leaves existing
// target properties alone.
inline constexpr ULONG MAPI_MOVE = 0x00000001;
inline constexpr ULONG MAPI_NOREPLACE = 0x00000002;

// Access levels (PR_ACCESS, PR_ACCESS_LEVEL) and property access.
inline constexpr ULONG MAPI_ACCESS_MODIFY = 0x00000001;
// Each access right is its own bit, so a mask of 0x7 grants modify, read and delete together. Test
// one right with AND, not with equality.
inline constexpr ULONG MAPI_ACCESS_READ = 0x00000002;
inline constexpr ULONG MAPI_ACCESS_DELETE = 0x00000004;
inline constexpr ULONG MAPI_ACCESS_CREATE_HIERARCHY = 0x00000008;
inline constexpr ULONG MAPI_ACCESS_CREATE_CONTENTS = 0x00000010;
inline constexpr ULONG MAPI_ACCESS_CREATE_ASSOCIATED = 0x00000020;
inline constexpr ULONG IPROP_READONLY = 0x00000001;
inline constexpr ULONG IPROP_READWRITE = 0x00000002;
// The clean and dirty marks sit in the upper word so that they can be joined with the access bits
// in the lower one: 0x00020002 is writable and dirty.
inline constexpr ULONG IPROP_CLEAN = 0x00010000;
inline constexpr ULONG IPROP_DIRTY = 0x00020000;

// SaveChanges.
inline constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
inline constexpr ULONG FORCE_SAVE = 0x00000004;

// Object types (PR_OBJECT_TYPE).
inline constexpr ULONG MAPI_STORE = 0x00000001;
// Object types are consecutive numbers, not bits. MAPI_FOLDER (3) equals MAPI_STORE |
// MAPI_ADDRBOOK, so an AND test would take a folder for a store.
inline constexpr ULONG MAPI_ADDRBOOK = 0x00000002;
inline constexpr ULONG MAPI_FOLDER = 0x00000003;
inline constexpr ULONG MAPI_ABCONT = 0x00000004;
inline constexpr ULONG MAPI_MESSAGE = 0x00000005;
inline constexpr ULONG MAPI_MAILUSER = 0x00000006;
inline constexpr ULONG MAPI_ATTACH = 0x00000007;
inline constexpr ULONG MAPI_DISTLIST = 0x00000008;
inline constexpr ULONG MAPI_PROFSECT = 0x00000009;
inline constexpr ULONG MAPI_STATUS = 0x0000000A;
inline constexpr ULONG MAPI_SESSION = 0x0000000B;
inline constexpr ULONG MAPI_FORMINFO = 0x0000000C;

// Display types (PR_DISPLAY_TYPE).
inline constexpr ULONG DT_MAILUSER = 0x00000000;
inline constexpr ULONG DT_DISTLIST = 0x00000001;
inline constexpr ULONG DT_FORUM = 0x00000002;
inline constexpr ULONG DT_AGENT = 0x00000003;
inline constexpr ULONG DT_ORGANIZATION = 0x00000004;
inline constexpr ULONG DT_PRIVATE_DISTLIST = 0x00000005;
inline constexpr ULONG DT_REMOTE_MAILUSER = 0x00000006;
// From here the values step through the upper word but are still a numbered list: DT_LOCAL
// (0x30000) has the bits of both DT_MODIFIABLE and DT_GLOBAL. Compare them whole.
inline constexpr ULONG DT_MODIFIABLE = 0x00010000;
inline constexpr ULONG DT_GLOBAL = 0x00020000;
inline constexpr ULONG DT_LOCAL = 0x00030000;
inline constexpr ULONG DT_WAN = 0x00040000;
inline constexpr ULONG DT_NOT_SPECIFIC = 0x00050000;

// Container flags (PR_CONTAINER_FLAGS).
inline constexpr ULONG AB_RECIPIENTS = 0x00000001;
inline constexpr ULONG AB_SUBCONTAINERS = 0x00000002;
// Modifiable and unmodifiable are two separate bits, so the absence of one does not state the
// other.
inline constexpr ULONG AB_MODIFIABLE = 0x00000004;
inline constexpr ULONG AB_UNMODIFIABLE = 0x00000008;
inline constexpr ULONG AB_FIND_ON_OPEN = 0x00000010;
inline constexpr ULONG AB_NOT_DEFAULT = 0x00000020;

// Provider logon.
inline constexpr ULONG AB_NO_DIALOG = 0x00000001;
// Zero cannot be found with AND, since state & MAPI_ENABLED is 0 for every state. Compare for
// equality, or test the MAPI_DISABLED bit.
inline constexpr ULONG MAPI_ENABLED = 0x00000000;  // IMAPIControl::GetState
inline constexpr ULONG MAPI_DISABLED = 0x00000001;

// Tables.
inline constexpr ULONG TBLTYPE_SNAPSHOT = 0;
inline constexpr ULONG TBLTYPE_KEYSET = 1;
inline constexpr ULONG TBLTYPE_DYNAMIC = 2;
inline constexpr ULONG TBLSTAT_COMPLETE = 0;
// Table states are codes with gaps, not bits: 11 contains the bits of 9 and 10, so only a whole
// comparison tells setting columns from sorting.
inline constexpr ULONG TBLSTAT_QCHANGED = 7;
inline constexpr ULONG TBLSTAT_SORTING = 9;
inline constexpr ULONG TBLSTAT_SORT_ERROR = 10;
inline constexpr ULONG TBLSTAT_SETTING_COLS = 11;
inline constexpr ULONG TBLSTAT_SETCOL_ERROR = 13;
inline constexpr ULONG TBLSTAT_RESTRICTING = 14;
inline constexpr ULONG TBLSTAT_RESTRICT_ERROR = 15;
inline constexpr ULONG TBL_ALL_COLUMNS = 0x00000001;  // QueryColumns
inline constexpr ULONG TBL_ASYNC = 0x00000001;
inline constexpr ULONG TBL_NOWAIT = 0x00000001;
// The one table flag here with a bit of its own, so it can join TBL_ASYNC as 0x3. TBL_ALL_COLUMNS,
// TBL_ASYNC, TBL_NOWAIT, TBL_NOADVANCE and DIR_BACKWARD are all 0x1 and are told apart only by the
// method called.
inline constexpr ULONG TBL_BATCH = 0x00000002;
inline constexpr ULONG TBL_NOADVANCE = 0x00000001;  // QueryRows
inline constexpr ULONG DIR_BACKWARD = 0x00000001;   // FindRow
inline constexpr ULONG TBL_LEAF_ROW = 1;            // PR_ROW_TYPE
inline constexpr ULONG TBL_EMPTY_CATEGORY = 2;
inline constexpr ULONG TBL_EXPANDED_CATEGORY = 3;
inline constexpr ULONG TBL_COLLAPSED_CATEGORY = 4;

// Bookmarks: the three fixed ones; CreateBookmark gives others.
using BOOKMARK = ULONG_PTR;
// A zero-initialised BOOKMARK therefore means the first row, not an absent bookmark.
inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;

// Status rows (PR_STATUS_CODE, PR_RESOURCE_TYPE, PR_RESOURCE_FLAGS).
inline constexpr ULONG STATUS_AVAILABLE = 0x00000001;
inline constexpr ULONG STATUS_OFFLINE = 0x00000002;
inline constexpr ULONG STATUS_FAILURE = 0x00000004;
// PR_RESOURCE_FLAGS bits start again at 0x1, so this equals STATUS_AVAILABLE. Check which column a
// value came from before testing it.
inline constexpr ULONG STATUS_DEFAULT_OUTBOUND = 0x00000001;
inline constexpr ULONG STATUS_DEFAULT_STORE = 0x00000002;
inline constexpr ULONG STATUS_PRIMARY_IDENTITY = 0x00000004;
inline constexpr ULONG STATUS_SIMPLE_STORE = 0x00000008;
inline constexpr ULONG STATUS_XP_PREFER_LAST = 0x00000010;
inline constexpr ULONG STATUS_NO_PRIMARY_IDENTITY = 0x00000020;
inline constexpr ULONG STATUS_NO_DEFAULT_STORE = 0x00000040;
// Resource types run from 33 to 40, clear of the object types 1 to 12 above.
inline constexpr ULONG MAPI_STORE_PROVIDER = 33;
inline constexpr ULONG MAPI_AB = 34;
inline constexpr ULONG MAPI_AB_PROVIDER = 35;
inline constexpr ULONG MAPI_TRANSPORT_PROVIDER = 36;
inline constexpr ULONG MAPI_SPOOLER = 37;
inline constexpr ULONG MAPI_PROFILE_PROVIDER = 38;
inline constexpr ULONG MAPI_SUBSYSTEM = 39;
inline constexpr ULONG MAPI_HOOK_PROVIDER = 40;

// Message-service entry contexts and flags.
inline constexpr ULONG MSG_SERVICE_INSTALL = 1;
// Exactly one context goes with each ServiceEntry call. They are not bits: CREATE | DELETE would
// be 6, which is MSG_SERVICE_PROVIDER_CREATE.
inline constexpr ULONG MSG_SERVICE_CREATE = 2;
inline constexpr ULONG MSG_SERVICE_CONFIGURE = 3;
inline constexpr ULONG MSG_SERVICE_DELETE = 4;
inline constexpr ULONG MSG_SERVICE_UNINSTALL = 5;
inline constexpr ULONG MSG_SERVICE_PROVIDER_CREATE = 6;
inline constexpr ULONG MSG_SERVICE_PROVIDER_DELETE = 7;
inline constexpr ULONG SERVICE_UI_ALWAYS = 0x00000002;
inline constexpr ULONG MSG_SERVICE_UI_READ_ONLY = 0x00000008;
inline constexpr ULONG SERVICE_UI_ALLOWED = 0x00000010;
inline constexpr ULONG UI_SERVICE = 0x00000002;
inline constexpr ULONG UI_CURRENT_PROVIDER_FIRST = 0x00000004;

// Version: what ABProviderInit receives as the MAPI version and answers
// as the provider version.
inline constexpr ULONG CURRENT_SPI_VERSION = 0x00010010;
// An alias, so that both names change together.
inline constexpr ULONG MAPI_VERSION = CURRENT_SPI_VERSION;

// Display-table controls (PR_CONTROL_TYPE) and flags (PR_CONTROL_FLAGS).
inline constexpr ULONG DTCT_LABEL = 0x00000000;
inline constexpr ULONG DTCT_EDIT = 0x00000001;
inline constexpr ULONG DTCT_LBX = 0x00000002;
inline constexpr ULONG DTCT_COMBOBOX = 0x00000003;
inline constexpr ULONG DTCT_DDLBX = 0x00000004;
inline constexpr ULONG DTCT_CHECKBOX = 0x00000005;
inline constexpr ULONG DTCT_GROUPBOX = 0x00000006;
inline constexpr ULONG DTCT_BUTTON = 0x00000007;
inline constexpr ULONG DTCT_PAGE = 0x00000008;
inline constexpr ULONG DTCT_RADIOBUTTON = 0x00000009;
// The numbering skips 0x0A, so control types cannot be taken as a dense index without allowing for
// the gap.
inline constexpr ULONG DTCT_MVLISTBOX = 0x0000000B;
inline constexpr ULONG DTCT_MVDDLBX = 0x0000000C;
// Control flags share the DT_ prefix with the display types but are bits: DT_EDITABLE |
// DT_REQUIRED is 0x6, the same number as DT_REMOTE_MAILUSER.
inline constexpr ULONG DT_MULTILINE = 0x00000001;
inline constexpr ULONG DT_EDITABLE = 0x00000002;
inline constexpr ULONG DT_REQUIRED = 0x00000004;
inline constexpr ULONG DT_SET_IMMEDIATE = 0x00000008;
inline constexpr ULONG DT_PASSWORD_EDIT = 0x00000010;
inline constexpr ULONG DT_ACCEPT_DBCS = 0x00000020;
inline constexpr ULONG DT_SET_SELECTION = 0x00000040;
