// The record buffer of a cursor over rows (DbiOpenTable, DbiQExecDirect),
// for callers that read many values and want to skip a call per value.
//
// A record starts with an 8-byte stamp naming the row it holds, counted by
// the cursor that filled it (a record is read only through that cursor). Each field
// has a DbiFieldHeader at FLDDesc::iNullOffset and its value at
// FLDDesc::iOffset in the form DbiGetField delivers. Strings and bytes keep
// their first DbiInlineCapacity bytes there (strings followed by a zero);
// the rest of a longer value stays with the cursor and is read with
// DbiGetFieldData or DbiGetField while the cursor is on the record's row.
// Cursors over lists (DbiOpenDatabaseList, DbiOpenTableList) hold structs
// instead and describe their fields with iNullOffset 0.
#ifndef ENGINE_RECORD_H_
#define ENGINE_RECORD_H_

#include <cstdint>
#include <cstring>

#include "engine/dbitypes.h"

struct DbiFieldHeader {
    std::uint32_t iLength;  // bytes of the value (a text without its zero)
    std::uint8_t eState;    // dbiVALUE, dbiBLANK or dbiINVALID
    std::uint8_t reserved[3];
};

constexpr std::uint8_t dbiVALUE = 0;
constexpr std::uint8_t dbiBLANK = 1;
constexpr std::uint8_t dbiINVALID = 2;  // outside its type's range

// Largest part of a string or bytes value kept inside a record.
constexpr std::uint32_t kDbiMaxInline = 1024;

// Bytes of a string or bytes field kept inside a record.
inline std::uint32_t DbiInlineCapacity(const FLDDesc& field) {
    return field.iFldType == fldBLOB ? 0
                                     : (field.iLen < kDbiMaxInline ? field.iLen : kDbiMaxInline);
}

// Copies `length` bytes; values of up to 32 bytes, most names, numbers and
// addresses, without a call.
inline void DbiCopyValue(void* destination, const void* source, std::uint32_t length) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (length > 32) {
        std::memcpy(to, from, length);
    } else if (length >= 16) {
        // Two overlapping 16-byte moves.
        unsigned char head[16];
        unsigned char tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + length - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + length - 16, tail, 16);
    } else if (length >= 4) {
        // Two overlapping moves of 8 or 4 bytes.
        if (length >= 8) {
            std::uint64_t a, b;
            std::memcpy(&a, from, 8);
            std::memcpy(&b, from + length - 8, 8);
            std::memcpy(to, &a, 8);
            std::memcpy(to + length - 8, &b, 8);
        } else {
            std::uint32_t a, b;
            std::memcpy(&a, from, 4);
            std::memcpy(&b, from + length - 4, 4);
            std::memcpy(to, &a, 4);
            std::memcpy(to + length - 4, &b, 4);
        }
    } else {
        for (std::uint32_t i = 0; i < length; ++i) {
            to[i] = from[i];
        }
    }
}

// The string or bytes value of `field` in `record` when the record holds
// it whole: sets *data and *length (0 for a blank value) and returns true.
// Returns false when the caller must ask DbiGetFieldData instead (a longer
// value, a value outside its type's range, a list cursor's record).
inline bool DbiInlineFieldData(const FLDDesc& field, const unsigned char* record,
                               const unsigned char** data, std::uint32_t* length) {
    if (field.iNullOffset == 0) {
        return false;
    }
    DbiFieldHeader header;
    std::memcpy(&header, record + field.iNullOffset, sizeof header);
    if (header.eState == dbiBLANK) {
        *data = record + field.iOffset;
        *length = 0;
        return true;
    }
    if (header.eState != dbiVALUE || header.iLength > DbiInlineCapacity(field)) {
        return false;
    }
    *data = record + field.iOffset;
    *length = header.iLength;
    return true;
}

#endif  // ENGINE_RECORD_H_
