// CJoinExp: one join condition of a profile, "left operator right" in the
// WHERE clause.
//
// Each record carries a handle, a serial number given out once per process
// when the record is built and never reused, so a handle keeps naming the
// same record while it is in a model and never names another one later.
// Handle 0 names no record. A record is owned by the model whose array holds
// it; reading it from several threads is safe while nobody changes it.
#pragma once

#include <cstdint>
#include <string>

#include "mtprof32/Object.h"

// Identity of a join record inside a model; 0 names none.
using JoinHandle = std::uint64_t;

class CJoinExp : public CObject {
public:
    static const CRuntimeClass classCJoinExp;  // "CJoinExp", schema 1
    static CObject* CreateObject();

    CJoinExp();
    // Note the parameter order: the operator comes last, as it is stored.
    CJoinExp(const std::string& left, const std::string& right, const std::string& op);

    const CRuntimeClass* GetRuntimeClass() const override;
    ~CJoinExp() override = default;
    // Fields: String m_strLeft, String m_strRight, String m_strOperator.
    [[nodiscard]] bool Serialize(CArchive& archive) override;

    // m_strLeft, " ", m_strOperator, " ", m_strRight.
    std::string GetJoinExpression() const;

    // This record's handle; never 0.
    JoinHandle GetHandle() const { return m_ulHandle; }

    std::string m_strLeft;      // e.g. "people.department_id"
    std::string m_strRight;     // e.g. "departments.id"
    std::string m_strOperator;  // "=", "<>", ">", ">=", "<", "<="

private:
    JoinHandle m_ulHandle;
};
