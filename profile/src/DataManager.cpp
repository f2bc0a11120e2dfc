/*
 * Holds the mapping model, made of property mappings, joins, containers and table names, and opens
 * the database it names. Finders return an index or -1, and the readers and modifiers build on
 * them, returning false when nothing matches. Containers form a tree through their IDs alone: the
 * low byte is the level, the next the container's number, the third its parent's number. Indexes
 * shift when an earlier record is removed, so they should not be kept across changes.
 */
#include "mtprof32/DataManager.h"

const CRuntimeClass CDataManager::classCDataManager = {"CDataManager", 1,
                                                       &CDataManager::CreateObject};

CObject* CDataManager::CreateObject() {
    return new CDataManager;
}

const CRuntimeClass* CDataManager::GetRuntimeClass() const {
    return &classCDataManager;
}

CDataManager::~CDataManager() {
    CleanAllData();
    if (m_Database.IsOpen()) {
        (void)m_Database.Close();  // a destructor has no one to tell
    }
}

// ---- adding ----

int CDataManager::AddPropToMap(CPropExp* record) {
    return m_PropsMap.Add(record);
}

int CDataManager::AddJoin(CJoinExp* record) {
    return m_Joins.Add(record);
}

int CDataManager::AddContainer(CContExp* record) {
    return m_Containers.Add(record);
}

// Accepts a name that is already listed; AddTableCheck is the variant that refuses it with -1.
int CDataManager::AddTable(const std::string& name) {
    m_Tables.push_back(name);
    return static_cast<int>(m_Tables.size()) - 1;
}

int CDataManager::AddTableCheck(const std::string& name) {
    if (FindTableEntry(name) != -1) {
        return -1;
    }
    return AddTable(name);
}

void CDataManager::EnsureRootContainerExists() {
    // Tests for an empty array, not for a missing ID 0, so a model that has containers but no root
    // is left as it is.
    if (m_Containers.empty()) {
        AddContainer(new CContExp(0, kContainerType, kRootContainerName, ""));
    }
}

// Picks the lowest number still free on the level. For level 2 and parent number 3, with numbers 0
// to 3 taken, the result is 0x00030402. When all 256 are taken it returns 0, which cannot be
// mistaken for a new ID on any level above 0.
std::uint32_t CDataManager::DefineNewContainerId(unsigned char level,
                                                 unsigned char parentNumber) const {
    for (std::uint32_t n = 0; n < 256; ++n) {
        // The number must be free across the whole level, not just under this parent: children
        // record only their parent's number, so two containers sharing one would share their
        // children.
        if (!IsContNumberOccupied(static_cast<std::uint16_t>((n << 8) | level))) {
            return (static_cast<std::uint32_t>(parentNumber) << 16) | (n << 8) | level;
        }
    }
    return 0;
}

// ---- finding ----

int CDataManager::FindPropEntry(std::int16_t propId) const {
    // With duplicate property IDs the first mapping is found, and so it is also the one that
    // ModifyPropExp and RemovePropFromMap act on.
    for (int i = 0; i < m_PropsMap.GetSize(); ++i) {
        if (m_PropsMap[i]->m_nPropId == propId) {
            return i;
        }
    }
    return -1;
}

int CDataManager::FindTableEntry(const std::string& name) const {
    for (std::size_t i = 0; i < m_Tables.size(); ++i) {
        if (m_Tables[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CDataManager::FindJoinEntry(const std::string& left, const std::string& right,
                                const std::string& op) const {
    for (int i = 0; i < m_Joins.GetSize(); ++i) {
        const CJoinExp* join = m_Joins[i];
        if (join->m_strLeft == left && join->m_strRight == right && join->m_strOperator == op) {
            return i;
        }
    }
    return -1;
}

int CDataManager::FindJoinEntry(JoinHandle handle) const {
    // 0 is what GetJoinEntryAddress returns for a bad index, so it must never match a record.
    if (handle == 0) {
        return -1;
    }
    for (int i = 0; i < m_Joins.GetSize(); ++i) {
        if (m_Joins[i]->GetHandle() == handle) {
            return i;
        }
    }
    return -1;
}

JoinHandle CDataManager::GetJoinEntryAddress(int index) const {
    if (index < 0 || index >= m_Joins.GetSize()) {
        return 0;
    }
    return m_Joins[index]->GetHandle();
}

int CDataManager::FindContainer(std::uint32_t id) const {
    return m_Containers.Find(id);
}

int CDataManager::FindContainerByLoword(std::uint16_t loword) const {
    return m_Containers.FindByLoword(loword);
}

bool CDataManager::IsContNumberOccupied(std::uint16_t loword) const {
    return FindContainerByLoword(loword) != -1;
}

// The child's ID is computed and then looked up. For parent 0x00030402 and n = 7 the candidate is
// 0x00040703: parent number 4, number 7, level 3. A result of 0 means no such child, as a child's
// level is at least 1.
std::uint32_t CDataManager::FindSubcontainerId(std::uint32_t parentId, int n) const {
    // Level 255 has no children, because adding 1 would carry out of the level byte.
    if (n < 0 || n >= 256 || ContainerLevel(parentId) == 255) {
        return 0;
    }
    std::uint32_t candidate = (ContainerNumber(parentId) << 16) |
                              (static_cast<std::uint32_t>(n) << 8) | (ContainerLevel(parentId) + 1);
    return FindContainer(candidate) != -1 ? candidate : 0;
}

// Gives the IDs that FindSubcontainerId would find for n = 0 to 255, in the same ascending order,
// but visits only the numbers in use.
std::vector<std::uint32_t> CDataManager::GetChildIds(std::uint32_t parentId) const {
    std::vector<std::uint32_t> children;
    unsigned level = ContainerLevel(parentId);
    if (level == 255) {
        return children;
    }
    unsigned parentNumber = ContainerNumber(parentId);
    for (std::uint8_t n : m_Containers.NumbersAt(level + 1, parentNumber)) {
        children.push_back((parentNumber << 16) | (static_cast<std::uint32_t>(n) << 8) |
                           (level + 1));
    }
    return children;
}

// ---- reading ----

bool CDataManager::GetPropData(int index, std::int16_t& propId, std::uint32_t& propTag,
                               std::string& expression) const {
    // On a bad index the output arguments keep their old values; the other readers here do the
    // same on failure.
    if (index < 0 || index >= m_PropsMap.GetSize()) {
        return false;
    }
    const CPropExp* record = m_PropsMap[index];
    propId = record->m_nPropId;
    propTag = record->m_ulPropTag;
    expression = record->m_strExpression;
    return true;
}

bool CDataManager::GetPropExp(std::int16_t propId, std::string& expression) const {
    int index = FindPropEntry(propId);
    if (index == -1) {
        return false;
    }
    expression = m_PropsMap[index]->m_strExpression;
    return true;
}

bool CDataManager::GetJoinData(int index, std::string& left, std::string& right,
                               std::string& op) const {
    if (index < 0 || index >= m_Joins.GetSize()) {
        return false;
    }
    const CJoinExp* record = m_Joins[index];
    left = record->m_strLeft;
    right = record->m_strRight;
    op = record->m_strOperator;
    return true;
}

bool CDataManager::GetContainerData(std::uint32_t id, std::int16_t& type, std::string& name,
                                    std::string& condition) const {
    int index = FindContainer(id);
    if (index == -1) {
        return false;
    }
    const CContExp* record = m_Containers[index];
    type = record->m_nType;
    name = record->m_strName;
    condition = record->m_strCondition;
    return true;
}

// Joins the names in the order they were added, giving for example "A, B", and an empty string
// when there are no tables.
std::string CDataManager::GetTablesExp() const {
    std::string text;
    for (const std::string& table : m_Tables) {
        if (!text.empty()) {
            text += ", ";
        }
        text += table;
    }
    return text;
}

// ---- changing and removing ----

bool CDataManager::ModifyPropExp(std::int16_t propId, const std::string& expression) {
    int index = FindPropEntry(propId);
    if (index == -1) {
        return false;
    }
    m_PropsMap[index]->m_strExpression = expression;
    return true;
}

bool CDataManager::RemovePropFromMap(std::int16_t propId) {
    int index = FindPropEntry(propId);
    if (index == -1) {
        return false;
    }
    m_PropsMap.RemoveAt(index);
    return true;
}

bool CDataManager::RemoveJoin(JoinHandle handle) {
    int index = FindJoinEntry(handle);
    if (index == -1) {
        return false;
    }
    m_Joins.RemoveAt(index);
    return true;
}

std::size_t CDataManager::RemoveContainers(const std::vector<std::uint32_t>& ids) {
    return m_Containers.RemoveIds(ids);
}

// Removes just this record, the first one with the ID. Its descendants stay in the array and can
// still be found by their own IDs.
bool CDataManager::RemoveContainer(std::uint32_t id) {
    int index = FindContainer(id);
    if (index == -1) {
        return false;
    }
    m_Containers.RemoveAt(index);
    return true;
}

void CDataManager::CleanPropsMap() {
    m_PropsMap.RemoveAll();
}

void CDataManager::CleanJoins() {
    m_Joins.RemoveAll();
}

void CDataManager::CleanContainers() {
    m_Containers.RemoveAll();
}

void CDataManager::CleanTables() {
    m_Tables.clear();
}

// Empties the model but does not touch the database, which stays open if it was; the destructor
// closes it separately.
void CDataManager::CleanAllData() {
    CleanPropsMap();
    CleanJoins();
    CleanContainers();
    CleanTables();
    m_strDataSource.clear();
    m_strOrderBy.clear();
}

// ---- database ----

unsigned short CDataManager::OpenDataSource(const char* password, const char* alias) {
    // The alias replaces the data source name in the model itself, so it stays in effect after
    // this call. Null or empty keeps the name already there.
    if (alias != nullptr && *alias != '\0') {
        m_strDataSource = alias;
    }
    // Opened read-only and shared, so other users can work in the database at the same time. The
    // engine's result code goes straight to the caller.
    return m_Database.Open(m_strDataSource.c_str(), nullptr, dbiREADONLY, dbiOPENSHARED, password,
                           0, nullptr, nullptr);
}
