// Property tags of the Marrowby Tessaline address book that clients may
// need without linking the provider: the configuration properties of the
// provider's profile section and the statement a container shows.
//
// Header-only constants; the values are part of stored MAPI profiles and
// must never change.
#pragma once

#include <cstdint>

namespace mtadbk {

// Builds a tag from a property type and identifier, as MAPI's PROP_TAG.
constexpr std::uint32_t MakePropTag(std::uint32_t type, std::uint32_t id) {
    return (id << 16) | type;
}

inline constexpr std::uint32_t kTypeString8 = 0x001E;
inline constexpr std::uint32_t kTypeObject = 0x000D;

// Path of the mapping-profile file.
inline constexpr std::uint32_t PR_CONFIG_FILE = MakePropTag(kTypeString8, 0x660B);
// Database alias; empty means the alias stored in the mapping profile.
inline constexpr std::uint32_t PR_DATABASE_ALIAS = MakePropTag(kTypeString8, 0x660C);
// Database user name: stored and shown, never used to connect.
inline constexpr std::uint32_t PR_DB_USER_NAME = MakePropTag(kTypeString8, 0x660D);
// Database password: a secure profile property (0x67F0 to 0x67FF).
inline constexpr std::uint32_t PR_DB_PASSWORD = MakePropTag(kTypeString8, 0x67F0);
// The Browse button's control on the configuration page.
inline constexpr std::uint32_t PR_BROWSE_CONTROL = MakePropTag(kTypeObject, 0x660A);
// The SELECT statement that yields a container's or list's members.
inline constexpr std::uint32_t PR_CONTAINER_SQL = MakePropTag(kTypeString8, 0x660E);

// The module MAPI loads for the service.
inline constexpr const char* kProviderModuleName = "libmtadbk.so";
// The service's key in the service registry.
inline constexpr const char* kServiceName = "MTAB";

}  // namespace mtadbk
