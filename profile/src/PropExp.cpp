/*
 * Keeps one mapping of a property identifier and tag to an SQL expression, and stores or loads the
 * three in a fixed order. CreateObject gives an object with no values passed in, which a loading
 * Serialize call can then fill.
 */
#include "mtprof32/PropExp.h"

#include <utility>

#include "mtprof32/Archive.h"

const CRuntimeClass CPropExp::classCPropExp = {"CPropExp", 1, &CPropExp::CreateObject};

CObject* CPropExp::CreateObject() {
    return new CPropExp;
}

CPropExp::CPropExp(std::int16_t propId, std::uint32_t propTag, std::string expression)
    : m_nPropId(propId), m_ulPropTag(propTag), m_strExpression(std::move(expression)) {}

const CRuntimeClass* CPropExp::GetRuntimeClass() const {
    return &classCPropExp;
}

bool CPropExp::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive.WriteI16(m_nPropId);
        archive.WriteU32(m_ulPropTag);
        archive.WriteString(m_strExpression);
    } else {
        // The reads must follow the order of the writes above.
        archive.ReadI16(m_nPropId) && archive.ReadU32(m_ulPropTag) &&
            archive.ReadString(m_strExpression);
    }
    return archive.IsOk();
}
