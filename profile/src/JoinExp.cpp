/*
 * Keeps one join condition as left text, right text and operator, passes the three through an
 * archive in that order, and renders them as SQL text. Both constructors draw a handle from a
 * process-wide counter. The handle is not among the stored fields, so a record read from a file
 * carries a new one.
 */
#include "mtprof32/JoinExp.h"

#include <atomic>

#include "mtprof32/Archive.h"

namespace {

// Handles are given out once per process; 0 is never given out.
std::atomic<JoinHandle> g_ulNextJoinHandle{1};

JoinHandle NextJoinHandle() {
    // Relaxed order is enough: the counter only has to give distinct values, and no other data is
    // published through it.
    return g_ulNextJoinHandle.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

const CRuntimeClass CJoinExp::classCJoinExp = {"CJoinExp", 1, &CJoinExp::CreateObject};

CObject* CJoinExp::CreateObject() {
    return new CJoinExp;
}

CJoinExp::CJoinExp() : m_ulHandle(NextJoinHandle()) {}

CJoinExp::CJoinExp(const std::string& left, const std::string& right, const std::string& op)
    : m_strLeft(left), m_strRight(right), m_strOperator(op), m_ulHandle(NextJoinHandle()) {}

const CRuntimeClass* CJoinExp::GetRuntimeClass() const {
    return &classCJoinExp;
}

bool CJoinExp::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive.WriteString(m_strLeft);
        archive.WriteString(m_strRight);
        archive.WriteString(m_strOperator);
    } else {
        archive.ReadString(m_strLeft) && archive.ReadString(m_strRight) &&
            archive.ReadString(m_strOperator);
    }
    return archive.IsOk();
}

std::string CJoinExp::GetJoinExpression() const {
    std::string text;
    // The 2 stands for the two blanks: "a.x", "<>" and "b.y" need 3 + 2 + 3 + 2 = 10 characters.
    text.reserve(m_strLeft.size() + m_strOperator.size() + m_strRight.size() + 2);
    text += m_strLeft;
    text += ' ';
    text += m_strOperator;
    text += ' ';
    text += m_strRight;
    return text;
}
