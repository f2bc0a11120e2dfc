#include "mtdb32/BdeDatabase.h"

CBdeDatabase::CBdeDatabase() : m_hDb(nullptr) {}

CBdeDatabase::~CBdeDatabase() {
    if (IsOpen()) {
        Close();
    }
}

unsigned short CBdeDatabase::Open(const char* name, const char* type, DBIOpenMode openMode,
                                  DBIShareMode shareMode, const char* password,
                                  unsigned short optionCount, FLDDesc* optionDescs,
                                  unsigned char* optionValues) {
    if (IsOpen()) {
        Close();
    }
    unsigned short result = DBIERR_NOTINITIALIZED;
    if (PreOpen()) {
        result = DbiOpenDatabase(name, type, openMode, shareMode, password, optionCount,
                                 optionDescs, optionValues, &m_hDb);
    }
    if (m_hDb == nullptr) {
        PostClose();
    }
    return result;
}

unsigned short CBdeDatabase::Close() {
    if (!IsOpen()) {
        return DBIERR_DBNOTOPEN;
    }
    unsigned short result = DbiCloseDatabase(&m_hDb);
    m_hDb = nullptr;
    PostClose();
    return result;
}

unsigned short CBdeDatabase::SetDirectory(const char* directory) {
    return DbiSetDirectory(m_hDb, directory);
}
