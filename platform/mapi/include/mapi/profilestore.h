// The profile store on disk: profiles, their message services, each
// service's providers, and profile sections holding properties.
//
// Layout: one folder (DefaultDirectory) holds, per profile,
//   <name>.profile     INI text: the services, providers and sections with
//                      their ordinary properties, and the generation G of
//                      the last committed write;
//   <name>.<G>.secure  INI text, mode 0600: the secure properties
//                      (identifiers 0x67F0 to 0x67FF) of every section of
//                      generation G, never written elsewhere; missing when
//                      there are none (a profile written before generations
//                      were kept has G = 0 and the file <name>.secure);
//   <name>.lock        the lock taken for every read and every change.
// <name> is the profile name with bytes outside [A-Za-z0-9_-] written %XX; a
// name whose file names would not fit the folder is refused (InvalidName).
//
// Trust: the folder must be a real folder (its last component not a
// symbolic link), owned by the user and not writable by group or others;
// the profile and lock files must be regular files owned by the user and
// not writable by group or others, and the secure file must also be
// unreadable by them. Anything else is refused (AccessDenied) with a message
// naming the path and the reason, before a byte of it is used. Files are
// opened without following links and without blocking, so a FIFO in place
// of a file is refused rather than waited on.
//
// Commit: every change is a read-modify-write under an exclusive flock on
// the lock file, so writers in other processes and threads are serialised
// and none loses another's change. A change to generation G + 1 writes the
// new secure file <name>.<G+1>.secure first, then replaces the profile file
// naming G + 1; that rename commits both. Each file is replaced through
// files::ReplaceFile (a new file beside it, synced, renamed over the old,
// the folder synced), so a reader never sees half a file and a failure or a
// crash at any point leaves either the previous generation or the new one
// whole. The write removes what an earlier failed or killed write left:
// temporary files and secure files of other generations.
//
// ProfileStore is a handle to one folder and keeps no state of its own: one
// object may be used from several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace files {
class FileSystem;
}

namespace mapi {

// A property value as the store keeps it, free of MAPI's structures. Which
// member holds the value depends on the type in the low word of ulTag:
// integers, booleans, errors and 64-bit times in lValue, doubles in dValue,
// strings, binaries and GUIDs in strBytes, multi-valued strings and binaries
// in multiValues.
struct StoredProp {
    std::uint32_t ulTag = 0;
    std::int64_t lValue = 0;
    double dValue = 0;
    std::string strBytes;
    std::vector<std::string> multiValues;
    bool operator==(const StoredProp&) const = default;
};

// Whether the store can keep values of the type (low word of a tag).
bool IsStorableType(std::uint32_t ulType);
// Whether the property identifier (high word of a tag) is a secure one.
inline bool IsSecureProp(std::uint32_t ulTag) {
    std::uint32_t id = ulTag >> 16;
    return id >= 0x67F0 && id <= 0x67FF;
}

// One section: its properties keyed by property identifier (the high word),
// so one identifier holds one value whatever its type.
using StoredSection = std::map<std::uint32_t, StoredProp>;

struct ProviderRecord {
    std::string uid;         // 16 bytes, also its section's key
    std::string serviceUid;  // 16 bytes
    std::string strSection;  // its section in the service registry
    std::string strDllName;
    std::uint32_t ulResourceType = 0;
    std::string strDisplayName;
    std::string strProviderDisplay;
};

struct ServiceRecord {
    std::string uid;      // 16 bytes, also its section's key
    std::string strName;  // the registry's service key
    std::string strDisplayName;
    std::string strDllName;
    std::string strEntryName;
    std::vector<std::string> providerUids;  // in registry order
};

struct ProfileData {
    std::string strName;
    std::vector<ServiceRecord> services;  // in the order they were added
    std::vector<ProviderRecord> providers;
    std::map<std::string, StoredSection> sections;  // keyed by 16-byte UID

    const ServiceRecord* FindService(const std::string& uid) const;
    const ProviderRecord* FindProvider(const std::string& uid) const;
};

enum class [[nodiscard]] StoreStatus{
    Ok,
    NotFound,      // no such profile
    Exists,        // a profile of that name exists already
    InvalidName,   // empty, or too long for a file name
    AccessDenied,  // the folder or a file is not ours, or others may change or read it
    Corrupt,       // a file is malformed
    IoError,       // a file cannot be read, written or locked
};

class ProfileStore {
public:
    // pFileSystem, when given, carries every step of a write (tests fail
    // them one by one); it must outlive the store. Null means the real one.
    explicit ProfileStore(std::string strDirectory, files::FileSystem* pFileSystem = nullptr);

    // $MT_MAPI_PROFILES if set, else $XDG_CONFIG_HOME/marrowby/mapi/profiles
    // (XDG_CONFIG_HOME defaulting to ~/.config).
    static std::string DefaultDirectory();
    const std::string& Directory() const { return m_strDirectory; }

    // Creates an empty profile; Exists when there is one of that name. The
    // folder is created (mode 0700) when missing.
    StoreStatus Create(const std::string& strName);
    // Removes the profile's files; NotFound when there is none.
    StoreStatus Delete(const std::string& strName);
    // The names of all profiles, sorted. A folder that is unreadable or
    // refused (see Trust above) gives none.
    std::vector<std::string> List() const;
    bool Exists(const std::string& strName) const;

    // Reads the whole profile, secure properties included, under a shared
    // lock.
    StoreStatus Read(const std::string& strName, ProfileData* pData) const;

    // Reads the profile under the exclusive lock, lets edit change it, and
    // writes it back when edit returns true. Nothing is written when edit
    // returns false. edit runs with the lock held: it must not call back into
    // the store for the same profile.
    StoreStatus Modify(const std::string& strName, const std::function<bool(ProfileData&)>& edit);

    // The message of the last failure on this thread (names the file and
    // why); empty after an operation that succeeded.
    static const std::string& LastError();

private:
    std::string PathOf(const std::string& strName, const char* suffix) const;
    std::string SecurePathOf(const std::string& strName, std::uint64_t generation) const;
    StoreStatus ReadFiles(const std::string& strName, ProfileData* pData,
                          std::uint64_t* pGeneration) const;
    StoreStatus WriteFiles(const std::string& strName, const ProfileData& data,
                           std::uint64_t generation);
    void RemoveLeftovers(const std::string& strName, std::uint64_t keepGeneration) const;

    std::string m_strDirectory;
    files::FileSystem* m_pFileSystem;
};

}  // namespace mapi
