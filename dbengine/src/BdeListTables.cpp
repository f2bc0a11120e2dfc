#include <cstring>

#include "mtdb32/BdeTable.h"

CBdeDbListTable::CBdeDbListTable() : CBdeTable(nullptr) {
    std::memset(&m_DbDesc, 0, sizeof m_DbDesc);
}

unsigned short CBdeDbListTable::Open() {
    if (IsOpen()) {
        (void)Close(0);  // the old one goes whatever its close says
    }
    unsigned short result = DBIERR_NOTINITIALIZED;
    if (PreOpen()) {
        result = DbiOpenDatabaseList(&m_hCursor);
    }
    return FinishOpen(result, false);
}

unsigned short CBdeDbListTable::GetNextRecord() {
    return DbiGetNextRecord(m_hCursor, dbiNOLOCK, reinterpret_cast<unsigned char*>(&m_DbDesc),
                            nullptr);
}

CBdeTblListTable::CBdeTblListTable(CBdeDatabase* database) : CBdeTable(database), m_bExtended(0) {
    std::memset(&m_TblDesc, 0, sizeof m_TblDesc);
}

unsigned short CBdeTblListTable::Open(int extended, int system, const char* pattern) {
    if (IsOpen()) {
        (void)Close(0);  // the old one goes whatever its close says
    }
    (void)PreOpen();  // an engine that is down shows as a database not open
    unsigned short result = DBIERR_DBNOTOPEN;
    if (m_pDatabase->IsOpen()) {
        m_bExtended = extended;
        result = DbiOpenTableList(m_pDatabase->m_hDb, extended, system, pattern, &m_hCursor);
    }
    return FinishOpen(result, false);
}

unsigned short CBdeTblListTable::GetNextRecord() {
    return DbiGetNextRecord(m_hCursor, dbiNOLOCK, reinterpret_cast<unsigned char*>(&m_TblDesc),
                            nullptr);
}
