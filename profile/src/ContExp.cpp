/*
 * Builds a container record and moves its four fields through an archive, with one Serialize
 * serving both directions, so both branches must keep the same field order.
 */
#include "mtprof32/ContExp.h"

#include <utility>

#include "mtprof32/Archive.h"

const CRuntimeClass CContExp::classCContExp = {"CContExp", 1, &CContExp::CreateObject};

CObject* CContExp::CreateObject() {
    return new CContExp;
}

CContExp::CContExp(std::uint32_t id, std::int16_t type, std::string name, std::string condition)
    : m_ulContainerId(id),
      m_nType(type),
      m_strName(std::move(name)),
      m_strCondition(std::move(condition)) {}

const CRuntimeClass* CContExp::GetRuntimeClass() const {
    return &classCContExp;
}

bool CContExp::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive.WriteU32(m_ulContainerId);
        archive.WriteI16(m_nType);
        archive.WriteString(m_strName);
        archive.WriteString(m_strCondition);
    } else {
        // The chain stops at the first failed read. Its value is dropped because the archive
        // remembers the error, which the return below reports.
        archive.ReadU32(m_ulContainerId) && archive.ReadI16(m_nType) &&
            archive.ReadString(m_strName) && archive.ReadString(m_strCondition);
    }
    return archive.IsOk();
}
