// CContExp: one item of a profile's tree, a container or a distribution
// list, with its Container ID and its own search condition.
//
// The Container ID: byte 0 the level (root 0), byte 1 the item's number at
// its level (unique per level, whatever the parent), byte 2 the number of the
// parent, byte 3 zero. The root is ID 0.
//
// A record is owned by the model whose array holds it. Its ID is the key of
// the model's indexes: change m_ulContainerId of a record inside a model only
// through a new record, or call CContainerArray::Reindex afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "mtprof32/Object.h"

// Item types.
inline constexpr std::int16_t kContainerType = 0;
inline constexpr std::int16_t kDistributionListType = 1;

// Parts of a Container ID.
inline constexpr unsigned ContainerLevel(std::uint32_t id) {
    return id & 0xFFu;
}
inline constexpr unsigned ContainerNumber(std::uint32_t id) {
    return (id >> 8) & 0xFFu;
}
inline constexpr unsigned ContainerParentNumber(std::uint32_t id) {
    return (id >> 16) & 0xFFu;
}
// (number << 8) | level: unique among the items of a well-formed tree.
inline constexpr std::uint16_t ContainerLoword(std::uint32_t id) {
    return static_cast<std::uint16_t>(id & 0xFFFFu);
}
// The loword of the parent of a non-root item.
inline constexpr std::uint16_t ParentLoword(std::uint32_t id) {
    return static_cast<std::uint16_t>((ContainerParentNumber(id) << 8) |
                                      ((ContainerLevel(id) - 1) & 0xFFu));
}

class CContExp : public CObject {
public:
    static const CRuntimeClass classCContExp;  // "CContExp", schema 1
    static CObject* CreateObject();

    CContExp() = default;
    CContExp(std::uint32_t id, std::int16_t type, std::string name, std::string condition);

    const CRuntimeClass* GetRuntimeClass() const override;
    ~CContExp() override = default;
    // Fields: U32 m_ulContainerId, I16 m_nType, String m_strName,
    // String m_strCondition.
    [[nodiscard]] bool Serialize(CArchive& archive) override;

    std::uint32_t m_ulContainerId = 0;
    std::int16_t m_nType = kContainerType;  // kContainerType or kDistributionListType
    std::string m_strName;                  // display name
    std::string m_strCondition;             // this item's own SQL condition; may be empty
};
