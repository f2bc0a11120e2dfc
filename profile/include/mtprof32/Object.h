// The object base of the profile model: every record class and the model
// itself carry a run-time class (name, schema number, factory), so that the
// profile reader can build records from the class names it finds in a file.
//
// A CRuntimeClass is an immutable description with static storage duration;
// it may be read from any number of threads.
#pragma once

#include <cstdint>
#include <string_view>

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;      // e.g. "CPropExp"; the name written into a file
    std::uint16_t m_wSchema;          // schema number written after the new-class tag
    CObject* (*m_pfnCreateObject)();  // builds an empty object; null when not creatable

    // Returns a new heap object of this class built by its default
    // constructor; the caller owns it. Null when the class is not creatable.
    CObject* CreateObject() const;

    // The creatable class of the profile library whose name is exactly
    // `name` (byte for byte), or null. The known classes are CDataManager,
    // CPropExp, CJoinExp and CContExp.
    static const CRuntimeClass* FromName(std::string_view name);
};

// Base of every serialisable object of the profile library. Objects are
// neither copyable nor movable through this base.
class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    virtual const CRuntimeClass* GetRuntimeClass() const = 0;
    virtual ~CObject() = default;

    // Writes this object's fields to a storing archive, or reads them from a
    // loading one. Returns false when the archive is in error afterwards;
    // the archive records what went wrong (CArchive::GetError).
    [[nodiscard]] virtual bool Serialize(CArchive& archive) = 0;
};
