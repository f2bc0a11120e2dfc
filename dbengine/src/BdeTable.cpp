#include "mtdb32/BdeTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/record.h"

namespace {

// Field lengths above this are declared maxima (PostgreSQL's unbounded
// varchar and the like), not sizes worth allocating for every value.
constexpr std::uint32_t kLargestBufferedLength = 65535;

}  // namespace

CBdeTable::CBdeTable(CBdeDatabase* database)
    : m_CurProps{},
      m_pFldDescs(nullptr),
      m_hCursor(nullptr),
      m_bOwnDatabase(0),
      m_pRecBuf(nullptr),
      m_pDatabase(nullptr) {
    SetDatabase(database);
}

CBdeTable::~CBdeTable() {
    if (IsOpen()) {
        (void)Close(0);  // a destructor has no one to tell
    }
    if (m_bOwnDatabase) {
        delete m_pDatabase;
    }
}

void CBdeTable::SetDatabase(CBdeDatabase* database) {
    if (m_bOwnDatabase) {
        delete m_pDatabase;
    }
    if (database != nullptr) {
        m_pDatabase = database;
        m_bOwnDatabase = 0;
    } else {
        m_pDatabase = new CBdeDatabase;
        m_bOwnDatabase = 1;
    }
}

unsigned short CBdeTable::Open(const char* table, const char* driverType, const char* indexName,
                               const char* indexTagName, unsigned short indexId,
                               DBIOpenMode openMode, DBIShareMode shareMode, XLTMode translateMode,
                               int uniDirectional, unsigned char* optionValues) {
    if (IsOpen()) {
        (void)Close(0);  // the old one goes whatever its close says
    }
    // An engine that is down shows as the database open's failure.
    (void)PreOpen();
    unsigned short result = DBIERR_NONE;
    if (!m_pDatabase->IsOpen()) {
        result = m_pDatabase->Open(nullptr, nullptr, dbiREADWRITE, dbiOPENSHARED, nullptr, 0,
                                   nullptr, nullptr);
    }
    if (m_pDatabase->IsOpen()) {
        result = DbiOpenTable(m_pDatabase->m_hDb, table, driverType, indexName, indexTagName,
                              indexId, openMode, shareMode, translateMode, uniDirectional,
                              optionValues, &m_hCursor);
    }
    return FinishOpen(result, true);
}

unsigned short CBdeTable::FinishOpen(unsigned short result, bool withRecords) {
    if (m_hCursor != nullptr) {
        if (withRecords) {
            InitRecords();
        }
    } else {
        (void)PostClose();  // whether the engine stays up is not this open's result
    }
    return result;
}

unsigned short CBdeTable::Close(int closeDatabase) {
    if (!IsOpen()) {
        return DBIERR_INVALIDHNDL;
    }
    unsigned short result = DbiCloseCursor(&m_hCursor);
    m_hCursor = nullptr;
    FreeRecords();
    // The result is the cursor's; closing the database is asked for on top.
    if (closeDatabase && m_pDatabase->IsOpen()) {
        (void)m_pDatabase->Close();
    }
    (void)PostClose();  // whether the engine stays up is not this close's result
    return result;
}

void CBdeTable::FreeRecords() {
    delete[] m_pRecBuf;
    m_pRecBuf = nullptr;
    delete[] m_pFldDescs;
    m_pFldDescs = nullptr;
}

void CBdeTable::InitRecords() {
    FreeRecords();
    if (DbiGetCursorProps(m_hCursor, &m_CurProps) != DBIERR_NONE) {
        return;
    }
    m_pRecBuf = new (std::nothrow) unsigned char[m_CurProps.iRecBufSize]();
    m_pFldDescs = new (std::nothrow) FLDDesc[m_CurProps.iFields];
    if (m_pRecBuf == nullptr || m_pFldDescs == nullptr ||
        GetFieldDescs(m_pFldDescs) != DBIERR_NONE) {
        delete[] m_pFldDescs;
        m_pFldDescs = nullptr;
    }
}

unsigned short CBdeTable::GetFieldDescs(FLDDesc* descriptions) {
    return DbiGetFieldDescs(m_hCursor, descriptions);
}

unsigned short CBdeTable::SetToBegin() {
    return DbiSetToBegin(m_hCursor);
}

unsigned short CBdeTable::GetRecord(DBILockType lock, unsigned char* buffer, RECProps* properties) {
    return DbiGetRecord(m_hCursor, lock, buffer, properties);
}

unsigned short CBdeTable::GetNextRecord(DBILockType lock) {
    return DbiGetNextRecord(m_hCursor, lock, m_pRecBuf, nullptr);
}

unsigned short CBdeTable::GetRelativeRecord(int offset, DBILockType lock) {
    return DbiGetRelativeRecord(m_hCursor, offset, lock, m_pRecBuf, nullptr);
}

unsigned short CBdeTable::GetAbsoluteRecord(int n, DBILockType lock) {
    unsigned short result = SetToBegin();
    if (result != DBIERR_NONE) {
        return result;
    }
    return GetRelativeRecord(n, lock);
}

unsigned short CBdeTable::GetField(unsigned short fieldNumber, unsigned char* record,
                                   unsigned char* destination, int* blank) {
    return DbiGetField(m_hCursor, fieldNumber, record, destination, blank);
}

unsigned short CBdeTable::GetFieldLength(unsigned short fieldNumber, const unsigned char* record,
                                         unsigned int* length) {
    std::uint32_t value = 0;
    unsigned short result = DbiGetFieldLength(m_hCursor, fieldNumber, record, &value);
    *length = value;
    return result;
}

unsigned short CBdeTable::GetFieldValue(int column, CBdeFieldValue* value) {
    if (m_pFldDescs == nullptr) {
        return DBIERR_NOFIELDDESCS;
    }
    if (static_cast<unsigned>(column) >= m_CurProps.iFields) {
        return DBIERR_INVALIDPARAM;
    }
    const FLDDesc& field = m_pFldDescs[column];
    const std::uint16_t type = field.iFldType;
    const std::uint16_t fieldNumber = static_cast<std::uint16_t>(column + 1);
    if (type == fldZSTRING || type == fldBYTES) {
        return CopyFieldValue(field, fieldNumber, value);
    }
    value->Clear();
    value->m_nType = static_cast<short>(type);
    value->m_pData = nullptr;
    // A value the type cannot hold (a 64-bit SQLite integer in a 32-bit
    // column) is an error, not a 0 read with success.
    int blank = 0;
    unsigned short result = DBIERR_NONE;
    if (type == fldINT32) {
        std::int32_t number = 0;
        result = DbiGetField(m_hCursor, fieldNumber, m_pRecBuf,
                             reinterpret_cast<unsigned char*>(&number), &blank);
        value->m_lValue = number;
    } else if (type == fldINT16) {
        std::int16_t number = 0;
        result = DbiGetField(m_hCursor, fieldNumber, m_pRecBuf,
                             reinterpret_cast<unsigned char*>(&number), &blank);
        value->m_lValue = number;
    }
    return result;
}

unsigned short CBdeTable::CopyFieldValue(const FLDDesc& field, std::uint16_t fieldNumber,
                                         CBdeFieldValue* value) {
    // The value as the record holds it (from the cursor when it is longer
    // than the record keeps), copied once into a buffer that holds it whole:
    // no value is ever cut to the field length.
    const unsigned char* data = nullptr;
    std::uint32_t length = 0;
    if (!DbiInlineFieldData(field, m_pRecBuf, &data, &length)) {
        int blank = 0;
        if (DbiGetFieldData(m_hCursor, fieldNumber, m_pRecBuf, &data, &length, &blank) !=
            DBIERR_NONE) {
            length = 0;
        }
    }
    const std::uint32_t declared = field.iLen <= kLargestBufferedLength ? field.iLen : 0;
    const std::uint32_t size = (length > declared ? length : declared) + 1;
    // The holder's buffer serves again when it is large enough: reading a
    // column row after row allocates once.
    const bool reusable = (value->m_nType == fldZSTRING || value->m_nType == fldBYTES) &&
                          value->m_pData != nullptr && value->m_ulCapacity >= size;
    if (!reusable) {
        value->Clear();
        value->m_pData = static_cast<char*>(std::malloc(size));
        if (value->m_pData == nullptr) {
            value->m_nType = 0;
            return DBIERR_NOMEMORY;
        }
        value->m_ulCapacity = size;
    }
    value->m_nType = static_cast<short>(field.iFldType);
    char* buffer = value->m_pData;
    DbiCopyValue(buffer, data, length);
    // Bytes shorter than the field are padded; the last byte is 0.
    if (field.iFldType == fldBYTES) {
        std::memset(buffer + length, 0, size - length);
    } else {
        buffer[length] = '\0';
    }
    return DBIERR_NONE;
}
