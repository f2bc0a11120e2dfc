#include "profileformat.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/inifile.h"

namespace mapi {
namespace {

// Property types the store keeps (low word of a tag).
constexpr std::uint32_t kTypeI2 = 0x0002, kTypeLong = 0x0003, kTypeDouble = 0x0005,
                        kTypeError = 0x000A, kTypeBoolean = 0x000B, kTypeI8 = 0x0014,
                        kTypeString8 = 0x001E, kTypeSysTime = 0x0040, kTypeClsid = 0x0048,
                        kTypeBinary = 0x0102, kTypeMvString8 = 0x101E, kTypeMvBinary = 0x1102;

// Bytes written as they are in values and file names; everything else is
// %XX, so that no value can start a comment, a section or a continuation.
bool IsPlain(unsigned char c, bool forFileName) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    if (c == '-' || c == '_') {
        return true;
    }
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
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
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
        if (i + 2 >= text.size()) {
            return false;
        }
        int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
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
    if (text.size() != 32) {
        return false;
    }
    std::string uid;
    for (std::size_t i = 0; i < 32; i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        uid += static_cast<char>(high * 16 + low);
    }
    *pUid = std::move(uid);
    return true;
}

bool ParseInt(const std::string& text, std::int64_t* pValue) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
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
                if (i) {
                    out += ',';
                }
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
            if (text.empty() || text[0] != '=' || countAt == 0) {
                return false;
            }
            std::int64_t count = 0;
            if (!ParseInt(text.substr(countAt + 1), &count) || count < 0) {
                return false;
            }
            std::string list = text.substr(1, countAt - 1);
            pProp->multiValues.clear();
            if (count == 0) {
                return list.empty();
            }
            std::size_t start = 0;
            while (true) {
                std::size_t comma = list.find(',', start);
                std::string item;
                if (!Decode(list.substr(start, comma == std::string::npos ? std::string::npos
                                                                          : comma - start),
                            &item)) {
                    return false;
                }
                pProp->multiValues.push_back(std::move(item));
                if (comma == std::string::npos) {
                    break;
                }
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
        if (IsSecureProp(prop.ulTag) != secure) {
            continue;
        }
        if (!any) {
            *pOut += "\n[section " + HexUid(uid) + "]\n";
        }
        any = true;
        WriteEntry(pOut, TagKey(prop.ulTag), EncodeValue(prop));
    }
}

// The text members of the two records and their keys, for writing and
// reading alike.
template <class Record>
struct TextKey {
    const char* pszKey;
    std::string Record::*pMember;
};
constexpr TextKey<ServiceRecord> kServiceTexts[] = {
    {"name", &ServiceRecord::strName},
    {"display", &ServiceRecord::strDisplayName},
    {"dll", &ServiceRecord::strDllName},
    {"entry", &ServiceRecord::strEntryName},
};
constexpr TextKey<ProviderRecord> kProviderTexts[] = {
    {"section", &ProviderRecord::strSection},
    {"dll", &ProviderRecord::strDllName},
    {"display", &ProviderRecord::strDisplayName},
    {"providerdisplay", &ProviderRecord::strProviderDisplay},
};

template <class Record, std::size_t N>
const TextKey<Record>* FindText(const TextKey<Record> (&keys)[N], const std::string& key) {
    for (const TextKey<Record>& text : keys) {
        if (key == text.pszKey) {
            return &text;
        }
    }
    return nullptr;
}

}  // namespace

std::string FormatProfile(const ProfileData& data, std::uint64_t generation) {
    std::string out = "; MAPI profile; written by the profile store, do not edit while in use\n";
    out += "[profile]\n";
    WriteEntry(&out, "name", Encode(data.strName));
    // The secure file of this generation holds the secure properties; the
    // rename of this file commits both.
    WriteEntry(&out, "generation", std::to_string(generation));
    for (const ServiceRecord& service : data.services) {
        out += "\n[service " + HexUid(service.uid) + "]\n";
        for (const auto& [key, member] : kServiceTexts) {
            WriteEntry(&out, key, Encode(service.*member));
        }
        std::string list;
        for (const std::string& uid : service.providerUids) {
            list += (list.empty() ? "" : ",") + HexUid(uid);
        }
        WriteEntry(&out, "providers", list);
    }
    for (const ProviderRecord& provider : data.providers) {
        out += "\n[provider " + HexUid(provider.uid) + "]\n";
        WriteEntry(&out, "service", HexUid(provider.serviceUid));
        WriteEntry(&out, "type", std::to_string(provider.ulResourceType));
        for (const auto& [key, member] : kProviderTexts) {
            WriteEntry(&out, key, Encode(provider.*member));
        }
    }
    for (const auto& [uid, section] : data.sections) {
        WriteSection(&out, uid, section, false);
    }
    return out;
}

bool HasSecureProps(const ProfileData& data) {
    for (const auto& [uid, section] : data.sections) {
        for (const auto& [id, prop] : section) {
            if (IsSecureProp(prop.ulTag)) {
                return true;
            }
        }
    }
    return false;
}

std::string FormatSecure(const ProfileData& data) {
    std::string out = "; secure profile properties; keep this file private (mode 0600)\n";
    for (const auto& [uid, section] : data.sections) {
        WriteSection(&out, uid, section, true);
    }
    return out;
}

namespace {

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
        file->entries.back().key == name) {
        file->entries.back().value += value;
    } else {
        file->entries.push_back({section, name, value});
    }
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
    for (Record& record : records) {
        if (record.uid == uid) {
            return record;
        }
    }
    records.emplace_back();
    records.back().uid = uid;
    return records.back();
}

bool ApplyEntries(const RawFile& raw, bool secure, ProfileData* pData, std::uint64_t* pGeneration) {
    for (const RawEntry& entry : raw.entries) {
        std::string kind, uid, text;
        if (!SplitSection(entry.section, &kind, &uid)) {
            return false;
        }
        if (kind == "section" && !uid.empty()) {
            char* end = nullptr;
            unsigned long tag = std::strtoul(entry.key.c_str(), &end, 16);
            if (entry.key.size() != 8 || *end != '\0') {
                return false;
            }
            if (IsSecureProp(static_cast<std::uint32_t>(tag)) != secure) {
                return false;
            }
            if (!IsStorableType(tag & 0xFFFF)) {
                return false;
            }
            StoredProp prop;
            if (!DecodeValue(static_cast<std::uint32_t>(tag), entry.value, &prop)) {
                return false;
            }
            pData->sections[uid][static_cast<std::uint32_t>(tag >> 16)] = std::move(prop);
            continue;
        }
        if (secure) {
            return false;
        }
        if (kind == "profile" && uid.empty()) {
            std::int64_t generation = 0;
            if (entry.key == "name" && !Decode(entry.value, &pData->strName)) {
                return false;
            }
            if (entry.key == "generation") {
                if (!ParseInt(entry.value, &generation) || generation < 0) {
                    return false;
                }
                *pGeneration = static_cast<std::uint64_t>(generation);
            }
        } else if (kind == "service" && !uid.empty()) {
            ServiceRecord& service = RecordFor(pData->services, uid);
            if (const auto* text = FindText(kServiceTexts, entry.key)) {
                if (!Decode(entry.value, &(service.*text->pMember))) {
                    return false;
                }
            } else if (entry.key == "providers") {
                std::size_t start = 0;
                while (start < entry.value.size()) {
                    std::size_t comma = entry.value.find(',', start);
                    if (comma == std::string::npos) {
                        comma = entry.value.size();
                    }
                    std::string providerUid;
                    if (!ParseUid(entry.value.substr(start, comma - start), &providerUid)) {
                        return false;
                    }
                    service.providerUids.push_back(providerUid);
                    start = comma + 1;
                }
            }
        } else if (kind == "provider" && !uid.empty()) {
            ProviderRecord& provider = RecordFor(pData->providers, uid);
            std::int64_t type = 0;
            if (const auto* text = FindText(kProviderTexts, entry.key)) {
                if (!Decode(entry.value, &(provider.*text->pMember))) {
                    return false;
                }
            } else if (entry.key == "service") {
                if (!ParseUid(entry.value, &provider.serviceUid)) {
                    return false;
                }
            } else if (entry.key == "type") {
                if (!ParseInt(entry.value, &type)) {
                    return false;
                }
                provider.ulResourceType = static_cast<std::uint32_t>(type);
            }
        } else {
            return false;
        }
    }
    return true;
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

std::string EncodeFileName(const std::string& strName) {
    return Encode(strName, true);
}

bool DecodeFileName(const std::string& strText, std::string* pName) {
    for (char c : strText) {
        if (c != '%' && !IsPlain(static_cast<unsigned char>(c), true)) {
            return false;
        }
    }
    return Decode(strText, pName);
}

StoreStatus ParseStoreFile(std::FILE* file, bool secure, ProfileData* pData,
                           std::uint64_t* pGeneration, std::string* pWhy) {
    RawFile raw;
    std::string reason;
    int line = files::ParseIniFile(file, CollectRaw, &raw, &reason);
    if (line < 0) {
        *pWhy = line == -2 ? "is too large to read" : "cannot be read";
        return StoreStatus::IoError;
    }
    if (line > 0) {
        *pWhy = reason.empty() ? "is malformed at line " + std::to_string(line)
                               : "is malformed: " + reason;
        return StoreStatus::Corrupt;
    }
    std::uint64_t generation = 0;
    if (!ApplyEntries(raw, secure, pData, &generation)) {
        *pWhy = "is malformed";
        return StoreStatus::Corrupt;
    }
    if (pGeneration) {
        *pGeneration = generation;
    }
    return StoreStatus::Ok;
}

}  // namespace mapi
