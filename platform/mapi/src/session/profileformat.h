// The text of the profile store's two files: the profile file (services,
// providers, ordinary properties and the generation it commits) and the
// secure file (secure properties only), both INI text that only the store
// writes. Every byte outside a small plain set is written %XX, so that no
// value can start a comment, a section or a continuation, and long values
// are broken over continuation lines well below the INI reader's line limit.
//
// Plain functions over values; safe from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "mapi/profilestore.h"

namespace mapi {

// The profile name as it appears in file names: bytes outside [A-Za-z0-9_-]
// written %XX (so never a '.', a '/' or a NUL).
std::string EncodeFileName(const std::string& strName);
// The reverse; false when the text is not such an encoding.
bool DecodeFileName(const std::string& strText, std::string* pName);

// The profile file's text, recording `generation`.
std::string FormatProfile(const ProfileData& data, std::uint64_t generation);
// The secure file's text: the secure properties of every section.
std::string FormatSecure(const ProfileData& data);
// Whether any section holds a secure property.
bool HasSecureProps(const ProfileData& data);

// Parses a profile file (secure false) or a secure file (secure true) from
// `file` into *pData; a profile file also sets *pGeneration (0 for a file
// written before generations were kept). Returns Ok, Corrupt (with the line,
// when known, in *pWhy: "malformed at line 3", "line 3 is longer than 199
// bytes") or IoError ("cannot be read"); *pData may then be half filled.
StoreStatus ParseStoreFile(std::FILE* file, bool secure, ProfileData* pData,
                           std::uint64_t* pGeneration, std::string* pWhy);

}  // namespace mapi
