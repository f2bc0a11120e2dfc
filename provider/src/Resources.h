// The module's resources: the dialog templates of the details and
// configuration pages and the texts of the configuration check's messages,
// built once from constant tables. The table is what the module exports as
// MTModuleResources and what MAPI passes back as the module instance
// handle.
#pragma once

#include <string>

#include "resources/resources.h"

namespace mtadbk {

inline constexpr int kConfigDialog = 129;
inline constexpr int kMailUserGeneralDialog = 137;
inline constexpr int kListGeneralDialog = 138;
inline constexpr int kListSqlDialog = 139;
inline constexpr int kCompanyDialog = 141;
inline constexpr int kPersonDialog = 142;

// String table entries: the configuration check's messages; "%s" stands
// for the path or the database name.
inline constexpr int kConfigFileMissingText = 1;
inline constexpr int kDatabaseOpenFailedText = 2;

const res::ResourceModule& ModuleResources();

// The message kConfigFileMissingText or kDatabaseOpenFailedText with its
// "%s" replaced by `argument`, taken as plain text.
std::string FormatMessageText(int nId, const std::string& argument);

}  // namespace mtadbk
