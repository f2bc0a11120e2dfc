// Where the profile store keeps a profile's files, for tests that look at
// or tamper with them, and the values they put there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "mapi/profilestore.h"

namespace mapitest {

// A string or binary value as the store keeps it.
inline mapi::StoredProp StoredText(std::uint32_t ulTag, std::string text) {
    mapi::StoredProp prop;
    prop.ulTag = ulTag;
    prop.strBytes = std::move(text);
    return prop;
}

// The secure file the profile's last write made ("<name>.<G>.secure"), or an
// empty string when there is none. `name` is the profile's name as it
// appears in file names.
inline std::string SecureFileOf(const std::string& dir, const std::string& name) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string file = entry.path().filename().string();
        if (file.rfind(name + ".", 0) == 0 && file.size() > name.size() + 7 &&
            file.compare(file.size() - 7, 7, ".secure") == 0) {
            found = entry.path().string();
        }
    }
    return found;
}

// Read and Modify of `profile` are both refused, the message Read leaves
// holding each of `inMessage`; Modify never runs its edit.
inline void ExpectRefused(mapi::ProfileStore& store, const std::string& profile,
                          std::initializer_list<std::string> inMessage) {
    mapi::ProfileData data;
    EXPECT_EQ(store.Read(profile, &data), mapi::StoreStatus::AccessDenied);
    for (const std::string& part : inMessage) {
        EXPECT_NE(mapi::ProfileStore::LastError().find(part), std::string::npos)
            << mapi::ProfileStore::LastError();
    }
    bool edited = false;
    EXPECT_EQ(store.Modify(profile,
                           [&](mapi::ProfileData&) {
                               edited = true;
                               return true;
                           }),
              mapi::StoreStatus::AccessDenied);
    EXPECT_FALSE(edited);
}

}  // namespace mapitest
