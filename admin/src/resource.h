// Identifiers of the administrator's resources: dialog templates, controls,
// strings, menus and pictures. The numbers are those the profile files, the
// pages and the string table agree on; change none of them.
#pragma once

// Dialog templates.
inline constexpr int IDD_SPLASH = 161;
inline constexpr int IDD_DATASRC_PAGE = 162;
inline constexpr int IDD_ALIAS_LOGIN = 137;
inline constexpr int IDD_PROP_COMPOSER = 140;
inline constexpr int IDD_ORDER_COMPOSER = 143;
inline constexpr int IDD_TEST_QUERY = 145;
inline constexpr int IDD_CONT_COMPOSER = 146;
inline constexpr int IDD_MAP_PROPERTIES_PAGE = 135;
inline constexpr int IDD_CONTAINERS_PAGE = 136;
inline constexpr int IDD_JOIN_COMPOSER = 142;
inline constexpr int IDD_TABLES_SELECTOR = 144;

// Menus of the pages and their commands.
inline constexpr int IDR_ADD_NEW_MENU = 146;
inline constexpr int IDR_ITEM_MENU = 147;
inline constexpr int IDR_MAPPING_MENU = 148;
inline constexpr int IDR_JOIN_MENU = 149;
inline constexpr int ID_NEW_CONTAINER = 32771;
inline constexpr int ID_NEW_DISTLIST = 32772;
inline constexpr int ID_MODIFY_ITEM = 32775;
inline constexpr int ID_REMOVE_ITEM = 32776;
inline constexpr int ID_REMOVE_JOIN = 32779;
inline constexpr int ID_MODIFY_MAPPING = 32780;
inline constexpr int ID_REMOVE_MAPPING = 32781;
inline constexpr int ID_ITEM_EXPRESSION = 32782;
inline constexpr int ID_TEST_ITEM = 32783;

// Pictures.
inline constexpr int IDB_SPLASH = 161;
inline constexpr int IDI_APPLICATION_ICON = 130;
inline constexpr int IDI_SMALL_ICON = 139;
// The tree's item pictures: 19 x 16, pure green transparent.
inline constexpr int IDB_ROOT_ITEM = 151;
inline constexpr int IDB_CONTAINER_ITEM = 152;
inline constexpr int IDB_DISTLIST_ITEM = 153;

// Standard buttons.
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;

// Data source page.
inline constexpr int IDC_PROFILE_PATH = 1001;
inline constexpr int IDC_NEW_PROFILE = 1002;
inline constexpr int IDC_OPEN_PROFILE = 1003;
inline constexpr int IDC_SAVE_PROFILE_AS = 1004;
inline constexpr int IDC_ALIAS_NAME = 1005;
inline constexpr int IDC_DATABASE = 1006;

// Login dialog.
inline constexpr int IDC_ALIAS_LIST = 1022;
inline constexpr int IDC_LOGIN_PASSWORD = 1024;

// Expression composers.
inline constexpr int IDC_ADD_COLUMN = 1016;
inline constexpr int IDC_EXPRESSION = 1020;
inline constexpr int IDC_PROPERTY = 1025;
inline constexpr int IDC_TABLE = 1026;
inline constexpr int IDC_COLUMN = 1027;
inline constexpr int IDC_FIRST_OPERATOR = 1031;  // 1031 to 1048, one per operator
inline constexpr int IDC_LAST_OPERATOR = 1048;
inline constexpr int IDC_TABLE_TYPE = 1049;
inline constexpr int IDC_COLUMN_TYPE = 1050;

// Test query dialog.
inline constexpr int IDC_TEST = 1017;
inline constexpr int IDC_SQL_STATEMENT = 1062;
inline constexpr int IDC_QUERY_RESULT = 1063;
inline constexpr int IDC_ROW_LIMIT = 1066;
inline constexpr int IDC_ROW_LIMIT_SPIN = 1067;
inline constexpr int IDC_ALL_ROWS = 1068;
inline constexpr int IDC_FIRST_ROWS = 1069;
inline constexpr int IDC_ROW_COUNT = 1070;

// Map properties page.
inline constexpr int IDC_MAPPING_LIST = 1007;
inline constexpr int IDC_ADD_MAPPING = 1008;
inline constexpr int IDC_MODIFY_MAPPING = 1009;
inline constexpr int IDC_REMOVE_MAPPING = 1010;
inline constexpr int IDC_TABLES_FIELD = 1011;
inline constexpr int IDC_ORDER_BY_FIELD = 1012;
inline constexpr int IDC_EDIT_ORDER_BY = 1013;
inline constexpr int IDC_JOIN_LIST = 1014;
inline constexpr int IDC_ADD_JOIN = 1015;
inline constexpr int IDC_REMOVE_JOIN = 1016;
inline constexpr int IDC_CHOOSE_TABLES = 1018;
// (IDC_TEST, 1017, is also the pages' Test button.)

// Containers and distribution lists page.
inline constexpr int IDC_CONTAINER_TREE = 1014;
inline constexpr int IDC_ADD_NEW_ITEM = 1016;
inline constexpr int IDC_MODIFY_ITEM = 1018;
inline constexpr int IDC_REMOVE_ITEM = 1019;
inline constexpr int IDC_ITEM_CONDITION = 1020;
inline constexpr int IDC_EDIT_CONDITION = 1021;
inline constexpr int IDC_CONDITION_LABEL = 1072;

// Joining composer.
inline constexpr int IDC_LEFT_TABLE = 1052;
inline constexpr int IDC_LEFT_COLUMN = 1053;
inline constexpr int IDC_LEFT_TABLE_TYPE = 1054;
inline constexpr int IDC_LEFT_COLUMN_TYPE = 1055;
inline constexpr int IDC_OPERATOR = 1056;
inline constexpr int IDC_RIGHT_TABLE = 1057;
inline constexpr int IDC_RIGHT_TABLE_TYPE = 1058;
inline constexpr int IDC_RIGHT_COLUMN = 1059;
inline constexpr int IDC_RIGHT_COLUMN_TYPE = 1060;

// Tables selector.
inline constexpr int IDC_USED_TABLES = 1059;
inline constexpr int IDC_UNUSED_TABLES = 1060;
inline constexpr int IDC_USE_TABLE = 1016;
inline constexpr int IDC_USE_ALL_TABLES = 1063;
inline constexpr int IDC_UNUSE_TABLE = 1019;
inline constexpr int IDC_UNUSE_ALL_TABLES = 1064;

// Strings. 101 to 138 are the display names of the mappable properties,
// numbered by their property identifier.
inline constexpr int IDS_FIRST_PROPERTY = 101;
inline constexpr int IDS_LAST_PROPERTY = 138;
inline constexpr int IDS_CANT_OPEN_DATABASE = 142;
inline constexpr int IDS_TABLE = 143;
inline constexpr int IDS_VIEW = 144;
inline constexpr int IDS_TYPE_INTEGER = 145;
inline constexpr int IDS_TYPE_STRING = 146;
inline constexpr int IDS_TYPE_DATE = 147;
inline constexpr int IDS_TYPE_BOOLEAN = 148;
inline constexpr int IDS_TYPE_FLOAT = 149;
inline constexpr int IDS_TYPE_TIME = 150;
inline constexpr int IDS_TYPE_TIMESTAMP = 151;
inline constexpr int IDS_TYPE_UNSUPPORTED = 152;
inline constexpr int IDS_NEW_CONTAINER = 153;
inline constexpr int IDS_NEW_DISTLIST = 154;
inline constexpr int IDS_LEVEL_FULL = 155;
inline constexpr int IDS_CONTAINER_CONDITION = 156;
inline constexpr int IDS_DISTLIST_CONDITION = 157;
inline constexpr int IDS_CONTAINER = 158;
inline constexpr int IDS_DISTLIST = 159;
inline constexpr int IDS_REMOVE_WITH_CHILDREN = 160;
inline constexpr int IDS_REMOVE_ITEM = 161;
inline constexpr int IDS_NEW_PROFILE_NAME = 162;
inline constexpr int IDS_NEW_PROFILE_TITLE = 163;
inline constexpr int IDS_PROFILE_EXTENSION = 164;
inline constexpr int IDS_PROFILE_FILTER = 165;
inline constexpr int IDS_SAVE_AS_TITLE = 166;
inline constexpr int IDS_OPEN_TITLE = 167;
inline constexpr int IDS_SPECIFY_PROFILE = 168;
inline constexpr int IDS_EXPRESSION_DEFINED = 169;
inline constexpr int IDS_ABANDON_CHANGES = 170;
inline constexpr int IDS_COLUMN_PROPERTY = 171;
inline constexpr int IDS_COLUMN_RULE = 172;
inline constexpr int IDS_COLUMN_OPERAND1 = 173;
inline constexpr int IDS_COLUMN_OPERATOR = 174;
inline constexpr int IDS_COLUMN_OPERAND2 = 175;
inline constexpr int IDS_REMOVE_MAPPING = 176;
inline constexpr int IDS_REMOVE_JOIN = 177;
inline constexpr int IDS_EMPTY_EXPRESSION = 178;
inline constexpr int IDS_ROWS_DISPLAYED = 179;
inline constexpr int IDS_QUERY_FAILED = 180;
inline constexpr int IDS_NO_TABLES = 181;
inline constexpr int IDS_INTERNAL_ERROR = 182;
// The administrator's own messages for a profile that cannot be written or
// read: both name the file and the reason.
inline constexpr int IDS_SAVE_FAILED = 183;
inline constexpr int IDS_INVALID_PROFILE = 184;
// Why the Login dialog has nothing to offer, and why a database did not
// open; and the save failure of a file that did not exist before.
inline constexpr int IDS_NO_ENGINE_ALIASES = 185;
inline constexpr int IDS_NO_ALIAS_CONFIGURED = 186;
inline constexpr int IDS_OPEN_FAILED = 187;
inline constexpr int IDS_SAVE_FAILED_NEW_FILE = 188;
