#include "mapi/profilestore.h"

#include <dirent.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mapi {
namespace {

thread_local std::string t_strLastError;

StoreStatus Fail(StoreStatus status, const std::string& message) {
    t_strLastError = message;
    return status;
}

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " '" + path + "': " + std::strerror(errno);
}

// Property types the store keeps (low word of a tag).
constexpr std::uint32_t kTypeI2 = 0x0002, kTypeLong = 0x0003, kTypeDouble = 0x0005,
                        kTypeError = 0x000A, kTypeBoolean = 0x000B, kTypeI8 = 0x0014,
                        kTypeString8 = 0x001E, kTypeSysTime = 0x0040, kTypeClsid = 0x0048,
                        kTypeBinary = 0x0102, kTypeMvString8 = 0x101E, kTypeMvBinary = 0x1102;

// Bytes written as they are in values and file names; everything else is
// %XX, so that no value can start a comment, a section or a continuation.
bool IsPlain(unsigned char c, bool forFileName) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    if (c == '-' || c == '_')
        return true;
    return !forFileName && (c == '.' || c == '/' || c == ':' || c == '@' || c == '+');
}

std::string Encode(const std::string& bytes, bool forFileName = false) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (IsPlain(c, forFileName)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Decode(const std::string& text, std::string* pBytes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    *pBytes = std::move(out);
    return true;
}

std::string HexUid(const std::string& uid) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : uid) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

bool ParseUid(const std::string& text, std::string* pUid) {
    if (text.size() != 32)
        return false;
    std::string uid;
    for (std::size_t i = 0; i < 32; i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        uid += static_cast<char>(high * 16 + low);
    }
    *pUid = std::move(uid);
    return true;
}

bool ParseInt(const std::string& text, std::int64_t* pValue) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *pValue = value;
    return true;
}

std::string EncodeValue(const StoredProp& prop) {
    switch (prop.ulTag & 0xFFFF) {
        case kTypeDouble: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.17g", prop.dValue);
            return buffer;
        }
        case kTypeString8:
        case kTypeBinary:
        case kTypeClsid:
            // A leading '=' keeps the empty value distinct from a missing one.
            return "=" + Encode(prop.strBytes);
        case kTypeMvString8:
        case kTypeMvBinary: {
            std::string out = "=";
            for (std::size_t i = 0; i < prop.multiValues.size(); ++i) {
                if (i)
                    out += ',';
                out += Encode(prop.multiValues[i]);
            }
            return out + "=" + std::to_string(prop.multiValues.size());
        }
        default:
            return std::to_string(prop.lValue);
    }
}

bool DecodeValue(std::uint32_t tag, const std::string& text, StoredProp* pProp) {
    pProp->ulTag = tag;
    switch (tag & 0xFFFF) {
        case kTypeDouble: {
            char* end = nullptr;
            pProp->dValue = std::strtod(text.c_str(), &end);
            return !text.empty() && *end == '\0';
        }
        case kTypeString8:
        case kTypeBinary:
        case kTypeClsid:
            return !text.empty() && text[0] == '=' && Decode(text.substr(1), &pProp->strBytes) &&
                   ((tag & 0xFFFF) != kTypeClsid || pProp->strBytes.size() == 16);
        case kTypeMvString8:
        case kTypeMvBinary: {
            std::size_t countAt = text.rfind('=');
            if (text.empty() || text[0] != '=' || countAt == 0)
                return false;
            std::int64_t count = 0;
            if (!ParseInt(text.substr(countAt + 1), &count) || count < 0)
                return false;
            std::string list = text.substr(1, countAt - 1);
            pProp->multiValues.clear();
            if (count == 0)
                return list.empty();
            std::size_t start = 0;
            while (true) {
                std::size_t comma = list.find(',', start);
                std::string item;
                if (!Decode(list.substr(start, comma == std::string::npos ? std::string::npos
                                                                          : comma - start),
                            &item))
                    return false;
                pProp->multiValues.push_back(std::move(item));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            return static_cast<std::int64_t>(pProp->multiValues.size()) == count;
        }
        default:
            return ParseInt(text, &pProp->lValue);
    }
}

// Writes key=value, breaking long values over continuation lines so that no
// line comes near the parser's line limit.
void WriteEntry(std::string* pOut, const std::string& key, const std::string& value) {
    constexpr std::size_t kChunk = 120;
    *pOut += key;
    *pOut += '=';
    *pOut += value.substr(0, kChunk);
    *pOut += '\n';
    for (std::size_t at = kChunk; at < value.size(); at += kChunk) {
        *pOut += "    ";
        *pOut += value.substr(at, kChunk);
        *pOut += '\n';
    }
}

std::string TagKey(std::uint32_t tag) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08" PRIX32, tag);
    return buffer;
}

void WriteSection(std::string* pOut, const std::string& uid, const StoredSection& section,
                  bool secure) {
    bool any = false;
    for (const auto& [id, prop] : section) {
        if (IsSecureProp(prop.ulTag) != secure)
            continue;
        if (!any)
            *pOut += "\n[section " + HexUid(uid) + "]\n";
        any = true;
        WriteEntry(pOut, TagKey(prop.ulTag), EncodeValue(prop));
    }
}

std::string FormatProfile(const ProfileData& data) {
    std::string out = "; MAPI profile; written by the profile store, do not edit while in use\n";
    out += "[profile]\n";
    WriteEntry(&out, "name", Encode(data.strName));
    for (const ServiceRecord& service : data.services) {
        out += "\n[service " + HexUid(service.uid) + "]\n";
        WriteEntry(&out, "name", Encode(service.strName));
        WriteEntry(&out, "display", Encode(service.strDisplayName));
        WriteEntry(&out, "dll", Encode(service.strDllName));
        WriteEntry(&out, "entry", Encode(service.strEntryName));
        std::string list;
        for (const std::string& uid : service.providerUids)
            list += (list.empty() ? "" : ",") + HexUid(uid);
        WriteEntry(&out, "providers", list);
    }
    for (const ProviderRecord& provider : data.providers) {
        out += "\n[provider " + HexUid(provider.uid) + "]\n";
        WriteEntry(&out, "service", HexUid(provider.serviceUid));
        WriteEntry(&out, "section", Encode(provider.strSection));
        WriteEntry(&out, "dll", Encode(provider.strDllName));
        WriteEntry(&out, "type", std::to_string(provider.ulResourceType));
        WriteEntry(&out, "display", Encode(provider.strDisplayName));
        WriteEntry(&out, "providerdisplay", Encode(provider.strProviderDisplay));
    }
    for (const auto& [uid, section] : data.sections) WriteSection(&out, uid, section, false);
    return out;
}

std::string FormatSecure(const ProfileData& data) {
    std::string out = "; secure profile properties; keep this file private (mode 0600)\n";
    for (const auto& [uid, section] : data.sections) WriteSection(&out, uid, section, true);
    return out;
}

// Gathers the entries of a file; continuation lines of one key are joined.
struct RawEntry {
    std::string section, key, value;
};
struct RawFile {
    std::vector<RawEntry> entries;
};

int CollectRaw(void* user, const char* section, const char* name, const char* value) {
    auto* file = static_cast<RawFile*>(user);
    if (!file->entries.empty() && file->entries.back().section == section &&
        file->entries.back().key == name)
        file->entries.back().value += value;
    else
        file->entries.push_back({section, name, value});
    return 1;
}

// Splits "kind HEXUID" section names.
bool SplitSection(const std::string& section, std::string* pKind, std::string* pUid) {
    std::size_t blank = section.find(' ');
    if (blank == std::string::npos) {
        *pKind = section;
        pUid->clear();
        return true;
    }
    *pKind = section.substr(0, blank);
    return ParseUid(section.substr(blank + 1), pUid);
}

template <typename Record>
Record& RecordFor(std::vector<Record>& records, const std::string& uid) {
    for (Record& record : records)
        if (record.uid == uid)
            return record;
    records.emplace_back();
    records.back().uid = uid;
    return records.back();
}

bool ApplyEntries(const RawFile& raw, bool secure, ProfileData* pData) {
    for (const RawEntry& entry : raw.entries) {
        std::string kind, uid, text;
        if (!SplitSection(entry.section, &kind, &uid))
            return false;
        if (kind == "section" && !uid.empty()) {
            char* end = nullptr;
            unsigned long tag = std::strtoul(entry.key.c_str(), &end, 16);
            if (entry.key.size() != 8 || *end != '\0')
                return false;
            if (IsSecureProp(static_cast<std::uint32_t>(tag)) != secure)
                return false;
            if (!IsStorableType(tag & 0xFFFF))
                return false;
            StoredProp prop;
            if (!DecodeValue(static_cast<std::uint32_t>(tag), entry.value, &prop))
                return false;
            pData->sections[uid][static_cast<std::uint32_t>(tag >> 16)] = std::move(prop);
            continue;
        }
        if (secure)
            return false;
        if (kind == "profile" && uid.empty()) {
            if (entry.key == "name" && !Decode(entry.value, &pData->strName))
                return false;
        } else if (kind == "service" && !uid.empty()) {
            ServiceRecord& service = RecordFor(pData->services, uid);
            if (entry.key == "name") {
                if (!Decode(entry.value, &service.strName))
                    return false;
            } else if (entry.key == "display") {
                if (!Decode(entry.value, &service.strDisplayName))
                    return false;
            } else if (entry.key == "dll") {
                if (!Decode(entry.value, &service.strDllName))
                    return false;
            } else if (entry.key == "entry") {
                if (!Decode(entry.value, &service.strEntryName))
                    return false;
            } else if (entry.key == "providers") {
                std::size_t start = 0;
                while (start < entry.value.size()) {
                    std::size_t comma = entry.value.find(',', start);
                    if (comma == std::string::npos)
                        comma = entry.value.size();
                    std::string providerUid;
                    if (!ParseUid(entry.value.substr(start, comma - start), &providerUid))
                        return false;
                    service.providerUids.push_back(providerUid);
                    start = comma + 1;
                }
            }
        } else if (kind == "provider" && !uid.empty()) {
            ProviderRecord& provider = RecordFor(pData->providers, uid);
            std::int64_t type = 0;
            if (entry.key == "service") {
                if (!ParseUid(entry.value, &provider.serviceUid))
                    return false;
            } else if (entry.key == "section") {
                if (!Decode(entry.value, &provider.strSection))
                    return false;
            } else if (entry.key == "dll") {
                if (!Decode(entry.value, &provider.strDllName))
                    return false;
            } else if (entry.key == "type") {
                if (!ParseInt(entry.value, &type))
                    return false;
                provider.ulResourceType = static_cast<std::uint32_t>(type);
            } else if (entry.key == "display") {
                if (!Decode(entry.value, &provider.strDisplayName))
                    return false;
            } else if (entry.key == "providerdisplay") {
                if (!Decode(entry.value, &provider.strProviderDisplay))
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Reads and parses one file. A missing file is NotFound, with *pRaw empty.
StoreStatus ParseFile(const std::string& path, int fd, RawFile* pRaw) {
    FILE* file = fd >= 0 ? fdopen(dup(fd), "r") : std::fopen(path.c_str(), "r");
    if (!file) {
        if (errno == ENOENT)
            return StoreStatus::NotFound;
        return Fail(StoreStatus::IoError, SystemError("cannot read", path));
    }
    int line = ini_parse_file(file, CollectRaw, pRaw);
    std::fclose(file);
    if (line != 0)
        return Fail(StoreStatus::Corrupt,
                    "profile file '" + path + "' is malformed at line " + std::to_string(line));
    return StoreStatus::Ok;
}

bool WriteAll(int fd, const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Replaces path by a new file holding text: write beside it, flush, rename.
StoreStatus ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return Fail(StoreStatus::IoError, SystemError("cannot write", temporary));
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int savedErrno = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        errno = savedErrno;
        std::string message = SystemError("cannot write", temporary);
        unlink(temporary.c_str());
        return Fail(StoreStatus::IoError, message);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        std::string message = SystemError("cannot replace", path);
        unlink(temporary.c_str());
        return Fail(StoreStatus::IoError, message);
    }
    return StoreStatus::Ok;
}

// Holds a flock on the profile's lock file for its lifetime.
class FileLock {
public:
    FileLock(const std::string& path, int operation) {
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_strError = SystemError("cannot open lock file", path);
            return;
        }
        while (flock(m_fd, operation) != 0) {
            if (errno == EINTR)
                continue;
            m_strError = SystemError("cannot lock", path);
            close(m_fd);
            m_fd = -1;
            return;
        }
    }
    ~FileLock() {
        if (m_fd >= 0)
            close(m_fd);  // closing releases the flock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    const std::string& Error() const { return m_strError; }

private:
    int m_fd = -1;
    std::string m_strError;
};

// Opens the secure file and checks that only its owner, the current user,
// can read it. NotFound when it does not exist; *pFd is the open file.
StoreStatus OpenSecureFile(const std::string& path, int* pFd) {
    *pFd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (*pFd < 0) {
        if (errno == ENOENT)
            return StoreStatus::NotFound;
        return Fail(StoreStatus::IoError, SystemError("cannot read secure file", path));
    }
    struct stat st;
    if (fstat(*pFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        close(*pFd);
        *pFd = -1;
        return Fail(StoreStatus::AccessDenied,
                    "secure profile file '" + path +
                        "' may be read by other users or is not owned by this user; "
                        "it must be a regular file of mode 0600");
    }
    return StoreStatus::Ok;
}

StoreStatus ReadFiles(const std::string& mainPath, const std::string& securePath,
                      ProfileData* pData) {
    RawFile raw;
    StoreStatus status = ParseFile(mainPath, -1, &raw);
    if (status == StoreStatus::NotFound)
        return Fail(StoreStatus::NotFound, "no profile file '" + mainPath + "'");
    if (status != StoreStatus::Ok)
        return status;
    ProfileData data;
    if (!ApplyEntries(raw, false, &data))
        return Fail(StoreStatus::Corrupt, "profile file '" + mainPath + "' is malformed");

    int fd = -1;
    status = OpenSecureFile(securePath, &fd);
    if (status == StoreStatus::Ok) {
        RawFile secure;
        status = ParseFile(securePath, fd, &secure);
        close(fd);
        if (status != StoreStatus::Ok)
            return status;
        if (!ApplyEntries(secure, true, &data))
            return Fail(StoreStatus::Corrupt,
                        "secure profile file '" + securePath + "' is malformed");
    } else if (status != StoreStatus::NotFound) {
        return status;
    }
    *pData = std::move(data);
    return StoreStatus::Ok;
}

StoreStatus EnsureDirectory(const std::string& dir) {
    std::string path;
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = dir.find('/', at + 1);
        path = dir.substr(0, at);
        if (path.empty())
            continue;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(StoreStatus::IoError, SystemError("cannot create directory", path));
    }
    return StoreStatus::Ok;
}

// Turns an escaping exception into a failure of the store.
template <class Body>
StoreStatus GuardStore(Body&& body) noexcept {
    try {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return Fail(StoreStatus::IoError, "out of memory");
        } catch (...) {
            return Fail(StoreStatus::IoError, "unexpected failure");
        }
    } catch (...) {
        return StoreStatus::IoError;
    }
}

}  // namespace

bool IsStorableType(std::uint32_t ulType) {
    switch (ulType) {
        case kTypeI2:
        case kTypeLong:
        case kTypeDouble:
        case kTypeError:
        case kTypeBoolean:
        case kTypeI8:
        case kTypeString8:
        case kTypeSysTime:
        case kTypeClsid:
        case kTypeBinary:
        case kTypeMvString8:
        case kTypeMvBinary:
            return true;
        default:
            return false;
    }
}

const ServiceRecord* ProfileData::FindService(const std::string& uid) const {
    for (const ServiceRecord& service : services)
        if (service.uid == uid)
            return &service;
    return nullptr;
}

const ProviderRecord* ProfileData::FindProvider(const std::string& uid) const {
    for (const ProviderRecord& provider : providers)
        if (provider.uid == uid)
            return &provider;
    return nullptr;
}

const std::string& ProfileStore::LastError() {
    return t_strLastError;
}

std::string ProfileStore::DefaultDirectory() {
    if (const char* path = std::getenv("MT_MAPI_PROFILES"); path && *path)
        return path;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/marrowby/mapi/profiles";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/marrowby/mapi/profiles";
}

std::string ProfileStore::PathOf(const std::string& strName, const char* suffix) const {
    return m_strDirectory + "/" + Encode(strName, true) + suffix;
}

bool ProfileStore::Exists(const std::string& strName) const {
    struct stat st;
    return !strName.empty() && stat(PathOf(strName, ".profile").c_str(), &st) == 0;
}

StoreStatus ProfileStore::Create(const std::string& strName) {
    return GuardStore([&]() -> StoreStatus {
        if (strName.empty())
            return Fail(StoreStatus::InvalidName, "a profile needs a name");
        if (StoreStatus status = EnsureDirectory(m_strDirectory); status != StoreStatus::Ok)
            return status;
        FileLock lock(PathOf(strName, ".lock"), LOCK_EX);
        if (!lock.Held())
            return Fail(StoreStatus::IoError, lock.Error());
        if (Exists(strName))
            return Fail(StoreStatus::Exists, "profile '" + strName + "' exists");
        ProfileData data;
        data.strName = strName;
        unlink(PathOf(strName, ".secure").c_str());
        return ReplaceFile(PathOf(strName, ".profile"), FormatProfile(data), 0600);
    });
}

StoreStatus ProfileStore::Delete(const std::string& strName) {
    return GuardStore([&]() -> StoreStatus {
        if (strName.empty())
            return Fail(StoreStatus::InvalidName, "a profile needs a name");
        FileLock lock(PathOf(strName, ".lock"), LOCK_EX);
        if (!lock.Held())
            return Fail(StoreStatus::IoError, lock.Error());
        std::string mainPath = PathOf(strName, ".profile");
        if (unlink(mainPath.c_str()) != 0) {
            if (errno == ENOENT)
                return Fail(StoreStatus::NotFound, "no profile '" + strName + "'");
            return Fail(StoreStatus::IoError, SystemError("cannot delete", mainPath));
        }
        unlink(PathOf(strName, ".secure").c_str());
        // The lock file stays: another process may be waiting on it, and a new
        // file would let the next writer lock a different one.
        return StoreStatus::Ok;
    });
}

std::vector<std::string> ProfileStore::List() const {
    std::vector<std::string> names;
    DIR* dir = opendir(m_strDirectory.c_str());
    if (!dir)
        return names;
    const std::string suffix = ".profile";
    while (dirent* entry = readdir(dir)) {
        std::string file = entry->d_name;
        if (file.size() <= suffix.size() ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string name;
        if (Decode(file.substr(0, file.size() - suffix.size()), &name))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

StoreStatus ProfileStore::Read(const std::string& strName, ProfileData* pData) const {
    return GuardStore([&]() -> StoreStatus {
        if (strName.empty())
            return Fail(StoreStatus::InvalidName, "a profile needs a name");
        if (!Exists(strName))
            return Fail(StoreStatus::NotFound, "no profile '" + strName + "'");
        FileLock lock(PathOf(strName, ".lock"), LOCK_SH);
        if (!lock.Held())
            return Fail(StoreStatus::IoError, lock.Error());
        return ReadFiles(PathOf(strName, ".profile"), PathOf(strName, ".secure"), pData);
    });
}

StoreStatus ProfileStore::Modify(const std::string& strName,
                                 const std::function<bool(ProfileData&)>& edit) {
    return GuardStore([&]() -> StoreStatus {
        if (strName.empty())
            return Fail(StoreStatus::InvalidName, "a profile needs a name");
        if (!Exists(strName))
            return Fail(StoreStatus::NotFound, "no profile '" + strName + "'");
        FileLock lock(PathOf(strName, ".lock"), LOCK_EX);
        if (!lock.Held())
            return Fail(StoreStatus::IoError, lock.Error());
        ProfileData data;
        StoreStatus status =
            ReadFiles(PathOf(strName, ".profile"), PathOf(strName, ".secure"), &data);
        if (status != StoreStatus::Ok)
            return status;
        if (!edit(data))
            return StoreStatus::Ok;
        data.strName = strName;
        // The secure file first: a crash between the two renames leaves secure
        // values without their section, never ordinary values in the clear.
        status = ReplaceFile(PathOf(strName, ".secure"), FormatSecure(data), 0600);
        if (status != StoreStatus::Ok)
            return status;
        return ReplaceFile(PathOf(strName, ".profile"), FormatProfile(data), 0600);
    });
}

}  // namespace mapi
