// CPropExp: one property mapping of a profile, the SQL expression that
// yields one address-book property. Its position in CDataManager::m_PropsMap
// is its column in every query result.
//
// A record is owned by the model whose array holds it. It has no locking;
// reading a record that nobody changes is safe from any number of threads.
#pragma once

#include <cstdint>
#include <string>

#include "mtprof32/Object.h"

class CPropExp : public CObject {
public:
    static const CRuntimeClass classCPropExp;  // "CPropExp", schema 1
    static CObject* CreateObject();

    CPropExp() = default;
    CPropExp(std::int16_t propId, std::uint32_t propTag, std::string expression);

    const CRuntimeClass* GetRuntimeClass() const override;
    ~CPropExp() override = default;
    // Fields: I16 m_nPropId, U32 m_ulPropTag, String m_strExpression.
    [[nodiscard]] bool Serialize(CArchive& archive) override;

    std::int16_t m_nPropId = 0;     // administrator's property identifier, 101 to 138
    std::uint32_t m_ulPropTag = 0;  // MAPI property tag (PT_STRING8)
    std::string m_strExpression;    // one item of the SELECT list
};
