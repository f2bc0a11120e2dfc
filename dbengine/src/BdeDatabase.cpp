#include "mtdb32/BdeDatabase.h"

CBdeDatabase::CBdeDatabase() : m_hDb(nullptr) {}

CBdeDatabase::~CBdeDatabase() {
    if (IsOpen()) {
        (void)Close();  // a destructor has no one to tell
    }
}

unsigned short CBdeDatabase::Open(const char* name, const char* type, DBIOpenMode openMode,
                                  DBIShareMode shareMode, const char* password,
                                  unsigned short optionCount, FLDDesc* optionDescs,
                                  unsigned char* optionValues) {
    if (IsOpen()) {
        (void)Close();  // the old one goes whatever its close says
    }
    unsigned short result = DBIERR_NOTINITIALIZED;
    if (PreOpen()) {
        result = DbiOpenDatabase(name, type, openMode, shareMode, password, optionCount,
                                 optionDescs, optionValues, &m_hDb);
    }
    if (m_hDb == nullptr) {
        (void)PostClose();  // whether the engine stays up is not this open's result
    }
    return result;
}

unsigned short CBdeDatabase::Close() {
    if (!IsOpen()) {
        return DBIERR_DBNOTOPEN;
    }
    unsigned short result = DbiCloseDatabase(&m_hDb);
    m_hDb = nullptr;
    (void)PostClose();  // whether the engine stays up is not this close's result
    return result;
}

unsigned short CBdeDatabase::SetDirectory(const char* directory) {
    return DbiSetDirectory(m_hDb, directory);
}
