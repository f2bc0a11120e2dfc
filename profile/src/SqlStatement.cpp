// Statement generation: the SELECT text of one tree item.
#include "mtprof32/DataManager.h"

namespace {

constexpr const char* kSelect = "SELECT ";
constexpr const char* kListSeparator = ", ";
constexpr const char* kFrom = "\r\n   FROM ";
constexpr const char* kWhere = "\r\n   WHERE ";
constexpr const char* kAnd = "\r\n      AND ";
constexpr const char* kOrderBy = "\r\n   ORDER BY ";

}  // namespace

// Expressions are listed in the order of m_PropsMap, so the index of a mapping is also its column
// in the result; PropTag2Column counts on this.
std::string CDataManager::GenerateSQLStatement(std::uint32_t containerId) const {
    std::string sql = kSelect;
    bool first = true;
    for (const CPropExp* mapping : m_PropsMap) {
        if (!first) {
            sql += kListSeparator;
        }
        first = false;
        sql += mapping->m_strExpression;
    }
    if (!m_Tables.empty()) {
        sql += kFrom;
        sql += GetTablesExp();
    }
    // Also tells AddContainerExpression whether its conditions continue this WHERE clause or have
    // to open one.
    bool hasWhere = !m_Joins.empty();
    if (hasWhere) {
        sql += kWhere;
        first = true;
        for (const CJoinExp* join : m_Joins) {
            if (!first) {
                sql += kAnd;
            }
            first = false;
            sql += join->GetJoinExpression();
        }
    }
    AddContainerExpression(sql, containerId, hasWhere);
    if (!m_strOrderBy.empty()) {
        sql += kOrderBy;
        sql += m_strOrderBy;
    }
    return sql;
}

// Collects the conditions from the item up to the root, nearest first, and skips empty ones. In
// the staff profile, item 0x2 gives people.grade <= 3, then the Sales condition of its parent 0x1;
// the root adds nothing.
void CDataManager::AddContainerExpression(std::string& sql, std::uint32_t containerId,
                                          bool hasWhere) const {
    std::string conditions;
    std::uint32_t current = containerId;
    // Each step goes one level up, so the walk ends after at most 256 items.
    for (;;) {
        int index = FindContainer(current);
        if (index == -1) {
            break;
        }
        const std::string& condition = m_Containers[index]->m_strCondition;
        if (!condition.empty()) {
            if (!conditions.empty()) {
                conditions += kAnd;
            }
            conditions += condition;
        }
        if (ContainerLevel(current) == 0) {
            break;
        }
        // An ID carries only the number of its parent, so the parent is looked up by low word:
        // 0x10102 leads to 0x0101. The full ID is then taken from the record found, as
        // FindContainer needs it.
        int parent = FindContainerByLoword(ParentLoword(current));
        if (parent == -1) {
            break;
        }
        current = m_Containers[parent]->m_ulContainerId;
    }
    if (!conditions.empty()) {
        sql += hasWhere ? kAnd : kWhere;
        sql += conditions;
    }
}
