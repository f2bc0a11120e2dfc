#include "mtdb32/BdeTable.h"

CBdeSQLQuery::CBdeSQLQuery(CBdeDatabase* database) : CBdeTable(database) {}

unsigned short CBdeSQLQuery::Open(const char* sql) {
    if (IsOpen()) {
        (void)Close(0);  // the old one goes whatever its close says
    }
    (void)PreOpen();  // an engine that is down shows as a database not open
    unsigned short result = DBIERR_DBNOTOPEN;
    if (m_pDatabase->IsOpen()) {
        result = DbiQExecDirect(m_pDatabase->m_hDb, qrylangSQL, sql, &m_hCursor);
    }
    return FinishOpen(result, true);
}

unsigned short CBdeSQLQuery::Open(const std::string& sql) {
    if (sql.find('\0') != std::string::npos) {
        if (IsOpen()) {
            (void)Close(0);  // the old one goes whatever its close says
        }
        return DBIERR_NULINSQL;
    }
    return Open(sql.c_str());
}
