/*
 * Turns rows from a driver, or descriptions already in memory, into flat records that the caller
 * keeps in its own buffer and reads field by field. RowCursor fixes the record layout from the
 * column list when it is built, steps the row source forward and writes the current row into the
 * caller's buffer; the read methods then work from that buffer. A value too long for its place in
 * the record stays in the cursor, and a stamp in the record ties the two together, so it must be
 * read before the cursor moves on. ListCursor serves plain structs and needs no stamps.
 */
#include "cursor.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "engine/record.h"
#include "errors.h"

namespace engine {
namespace {

// Record layout (engine/record.h): an 8-byte stamp naming the row, then one
// 8-byte header per field (value length, state), then the fields' inline
// parts.
constexpr std::uint32_t kStampSize = 8;
// Also the step from one header to the next: field i (from 0) has its header at 8 + 8 * i, so the
// third one starts at byte 24.
constexpr std::uint32_t kHeaderSize = sizeof(DbiFieldHeader);
// The states in the type of the header's state byte. Value bytes mean something only in state
// kValue; kBlank marks a null, kInvalid a value that did not convert to the field's type.
constexpr std::uint8_t kValue = dbiVALUE;
constexpr std::uint8_t kBlank = dbiBLANK;
constexpr std::uint8_t kInvalid = dbiINVALID;

using FieldHeader = DbiFieldHeader;

// Builds the header in a local and copies it, since the record is a raw byte buffer whose
// alignment is up to the caller. The zeros fill the rest of the header, so no undefined bytes
// reach the record.
void StoreHeader(unsigned char* at, std::uint32_t length, std::uint8_t state) {
    FieldHeader header{length, state, {0, 0, 0}};
    std::memcpy(at, &header, sizeof header);
}

// A Boolean takes two bytes because it is stored as a 16-bit integer. The result 0 stands for
// types of varying length and for types not listed; an unlisted type gets a slot of no bytes and
// no value is written for it.
std::uint32_t FixedSize(std::uint16_t type) {
    switch (type) {
        case fldBOOL:
        case fldINT16:
        case fldUINT16:
            return 2;
        case fldINT32:
        case fldUINT32:
        case fldDATE:
        case fldTIME:
            return 4;
        case fldINT64:
        case fldFLOAT:
        case fldTIMESTAMP:
            return 8;
        default:
            return 0;
    }
}

// fldBCD values are carried as text, so their digits never pass through a double and are not
// rounded.
bool IsText(std::uint16_t type) {
    return type == fldZSTRING || type == fldBCD;
}

// Where a field lives in a record and how it is read.
struct Slot {
    // kText keeps a terminating zero after the inline part, kBytes has none, and kFixed values lie
    // wholly in the record and cannot overflow.
    enum Kind : std::uint8_t { kText, kBytes, kFixed };
    std::uint32_t offset = 0;    // of the value's inline part
    std::uint32_t header = 0;    // of its FieldHeader
    // For text this leaves out the terminating zero: a capacity of 20 takes 21 bytes of the
    // record. A blob has capacity 0, so a blob of even one byte overflows.
    std::uint32_t capacity = 0;  // bytes kept inline; longer values overflow
    std::uint32_t fixed = 0;     // size of a fixed-size value
    Kind kind = kFixed;
};

void CopyName(const std::string& name, char* buffer, std::size_t size) {
    CopyText(name, buffer, size);
}

// Owns its row source. There is a current row exactly while m_ulStamp is not 0, and the methods
// that move the cursor keep the stamp, the position and the end flag in step.
class RowCursor : public DbiCursor {
public:
    // Lays out the record once: stamp, headers, then values in column order. With an fldINT32 and
    // an fldFLOAT column the headers end at 8 + 2 * 8 = 24, the integer lies at 24, the float at
    // 32, and the record takes 40 bytes.
    RowCursor(std::unique_ptr<RowSource> rows, const std::string& tableName, const char* driverType,
              bool readOnly)
        : m_pRows(std::move(rows)) {
        const std::vector<ColumnInfo>& columns = m_pRows->Columns();
        std::uint32_t count = static_cast<std::uint32_t>(columns.size());
        std::uint32_t offset = kStampSize + kHeaderSize * count;
        m_Fields.resize(count);
        m_Slots.resize(count);
        m_Overflow.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            FLDDesc& field = m_Fields[i];
            std::memset(&field, 0, sizeof field);
            const ColumnInfo& column = columns[i];
            field.iFldNum = static_cast<std::uint16_t>(i + 1);
            CopyName(column.name, field.szName, sizeof field.szName);
            field.iFldType = column.type.type;
            field.iUnits1 = column.type.units1;
            field.iUnits2 = column.type.units2;
            field.iLen = column.type.length;
            field.iNullOffset = kStampSize + kHeaderSize * i;
            Slot& slot = m_Slots[i];
            slot.fixed = FixedSize(field.iFldType);
            std::uint32_t size = slot.fixed;
            if (IsText(field.iFldType)) {
                slot.kind = Slot::kText;
                slot.capacity = DbiInlineCapacity(field);
                size = slot.capacity + 1;
            } else if (field.iFldType == fldBYTES) {
                slot.kind = Slot::kBytes;
                slot.capacity = DbiInlineCapacity(field);
                size = slot.capacity;
            } else if (field.iFldType == fldBLOB) {
                slot.kind = Slot::kBytes;
                slot.capacity = 0;
            } else {
                slot.kind = Slot::kFixed;
                slot.capacity = size;
            }
            // Rounds up to a multiple of 8, so that wide values are aligned whenever the buffer
            // itself is. For 28 the sum is 35, and clearing the low three bits gives 32.
            offset = (offset + 7) & ~7u;
            field.iOffset = offset;
            slot.offset = offset;
            slot.header = field.iNullOffset;
            offset += size;
        }
        std::memset(&m_Props, 0, sizeof m_Props);
        CopyName(tableName, m_Props.szName, sizeof m_Props.szName);
        CopyName(driverType, m_Props.szTableType, sizeof m_Props.szTableType);
        m_Props.iFields = static_cast<std::uint16_t>(count);
        // The record size is rounded the same way, so records laid one after another in an array
        // keep their fields aligned.
        m_Props.iRecBufSize = (offset + 7) & ~7u;
        m_Props.iSeqNums = 1;
        m_Props.bReadOnly = readOnly ? 1 : 0;
        m_Props.eOpenMode = readOnly ? dbiREADONLY : dbiREADWRITE;
        m_Props.eShareMode = dbiOPENSHARED;
        m_Props.exltMode = xltFIELD;
    }

    // Gives up the row source while its connection still exists. Afterwards m_pRows is null, so
    // moving or filling is no longer possible; the callers in dbi.cpp test m_bOrphaned before they
    // use a cursor.
    void Orphan() override {
        m_bOrphaned = true;
        m_pRows.reset();
    }

    DBIResult SetToBegin() override {
        // Position 0 means that no row has been taken since the last start, so the source need not
        // be restarted. This spares a second run when a caller rewinds a cursor it has just
        // opened.
        if (m_ulPosition != 0) {
            DBIResult result = m_pRows->Restart();
            if (result != DBIERR_NONE) {
                return result;
            }
        }
        m_ulPosition = 0;
        m_bAtEnd = false;
        m_ulStamp = 0;
        return DBIERR_NONE;
    }

    // Steps of one row forward take the short path; other moves are turned into a target row
    // number. The source can only go forward or start again, so a backward move costs a restart
    // plus a read of the rows before the target.
    DBIResult Move(std::int32_t offset, unsigned char* record, RECProps* properties) override {
        if (offset == 1 && !m_bAtEnd) {
            // The next row, the move made most.
            m_ulStamp = 0;
            bool hasRow = false;
            DBIResult result = m_pRows->Next(&hasRow);
            if (result != DBIERR_NONE) {
                return result;
            }
            // Counted even when no row came, so that the end is position n + 1. After three rows
            // the fourth call leaves 4 here, and a move by -1 then aims at row 3, the last one.
            ++m_ulPosition;
            if (!hasRow) {
                m_bAtEnd = true;
                return DBIERR_EOF;
            }
            // Stamps come from a counter that does not go back on a restart. A row read a second
            // time thus gets a new stamp, and records filled earlier no longer match the cursor's
            // long values.
            m_ulStamp = ++m_ulLastStamp;
            if (record != nullptr) {
                Fill(record);
            }
            if (properties != nullptr) {
                // Passes null for the record because it has just been filled; only the properties
                // are wanted.
                Current(nullptr, properties);
            }
            return DBIERR_NONE;
        }
        if (offset == 0) {
            return Current(record, properties);
        }
        // Keeps the position at n + 1 however often the caller asks for more. If it grew, a later
        // backward move would count from the wrong place.
        if (m_bAtEnd && offset > 0) {
            return DBIERR_EOF;
        }
        // Computed in 64 bits because the position is unsigned: position 2 with offset -5 must
        // give -3, not a huge row number.
        std::int64_t target = static_cast<std::int64_t>(m_ulPosition) + offset;
        // Moving before the first row rewinds the cursor and still answers DBIERR_BOF, so the next
        // move by 1 yields row 1.
        if (target <= 0) {
            DBIResult result = SetToBegin();
            return result != DBIERR_NONE ? result : DBIERR_BOF;
        }
        // Going back means starting over and skipping forward. From row 100, an offset of -1
        // restarts the source and takes 99 rows, so walking a long result backward gets slow. Row
        // numbers keep their meaning only if the source repeats its rows in the same order.
        if (target < static_cast<std::int64_t>(m_ulPosition)) {
            DBIResult result = m_pRows->Restart();
            if (result != DBIERR_NONE) {
                return result;
            }
            m_ulPosition = 0;
            m_bAtEnd = false;
        }
        // Cleared before the loop, so that an error or the end on the way leaves no current row
        // instead of the old one.
        m_ulStamp = 0;
        while (static_cast<std::int64_t>(m_ulPosition) < target) {
            bool hasRow = false;
            DBIResult result = m_pRows->Next(&hasRow);
            if (result != DBIERR_NONE) {
                return result;
            }
            ++m_ulPosition;
            if (!hasRow) {
                m_bAtEnd = true;
                return DBIERR_EOF;
            }
        }
        m_ulStamp = ++m_ulLastStamp;
        return Current(record, properties);
    }

    // Can be repeated without moving: the row is written again with the same stamp, so records
    // filled from one stop of the cursor are interchangeable. Either pointer may be null.
    DBIResult Current(unsigned char* record, RECProps* properties) override {
        if (m_ulStamp == 0) {
            return DBIERR_NOCURRREC;
        }
        if (record != nullptr) {
            Fill(record);
        }
        if (properties != nullptr) {
            std::memset(properties, 0, sizeof *properties);
            properties->iSeqNum = m_ulPosition;
            properties->iPhyRecNum = m_ulPosition;
        }
        return DBIERR_NONE;
    }

    DBIResult FieldLength(std::uint16_t field, const unsigned char* record,
                          std::uint32_t* length) override {
        FieldHeader header;
        const Slot* slot = Find(field, record, &header);
        if (slot == nullptr) {
            return DBIERR_INVALIDPARAM;
        }
        // Blank and invalid fields both report length 0 without an error; FieldData and GetField
        // are the ones that tell them apart.
        if (header.eState != kValue) {
            *length = 0;
        } else if (slot->kind == Slot::kFixed) {
            *length = slot->fixed;
        } else {
            *length = header.iLength;
            // A long value's length is given out only while the value itself can still be fetched,
            // so a caller does not size a buffer for data that is gone.
            if (*length > slot->capacity && !HoldsOverflow(record, field, *length)) {
                return DBIERR_STALERECORD;
            }
        }
        return DBIERR_NONE;
    }

    // Gives a pointer into the caller's record for an inline value and into the cursor for a long
    // one. The first lives as long as the record; the second holds only until this field is filled
    // with another long value or the cursor is freed.
    DBIResult FieldData(std::uint16_t field, const unsigned char* record,
                        const unsigned char** data, std::uint32_t* length, int* blank) override {
        FieldHeader header;
        const Slot* slot = Find(field, record, &header);
        if (slot == nullptr) {
            return DBIERR_INVALIDPARAM;
        }
        *blank = header.eState == kBlank ? 1 : 0;
        *data = record + slot->offset;
        if (header.eState != kValue) {
            *length = 0;
            // An invalid field is an error while a null is not: a null returns DBIERR_NONE with
            // the blank flag set, so callers must look at both.
            return header.eState == kInvalid ? DBIERR_OUTOFRANGE : DBIERR_NONE;
        }
        if (slot->kind == Slot::kFixed) {
            *length = slot->fixed;
            return DBIERR_NONE;
        }
        *length = header.iLength;
        if (header.iLength > slot->capacity) {
            if (!HoldsOverflow(record, field, header.iLength)) {
                *length = 0;
                return DBIERR_STALERECORD;
            }
            *data = reinterpret_cast<const unsigned char*>(m_Overflow[field - 1].data());
        }
        return DBIERR_NONE;
    }

    // Copies the value out. The destination must hold the full length, which FieldLength gives,
    // plus one byte for the terminating zero when the field is text; no size is passed in, so none
    // can be checked here.
    DBIResult GetField(std::uint16_t field, const unsigned char* record, unsigned char* destination,
                       int* blank) override {
        FieldHeader header;
        const Slot* slot = Find(field, record, &header);
        if (slot == nullptr) {
            return DBIERR_INVALIDPARAM;
        }
        if (blank != nullptr) {
            *blank = header.eState == kBlank ? 1 : 0;
        }
        // Text becomes an empty string and a fixed value zeros, so a caller that ignores the blank
        // flag still reads defined bytes. For byte fields and blobs the destination is left
        // untouched.
        if (header.eState != kValue) {
            if (slot->kind == Slot::kText) {
                destination[0] = '\0';
            } else if (slot->kind == Slot::kFixed) {
                std::memset(destination, 0, slot->fixed);
            }
            return header.eState == kInvalid ? DBIERR_OUTOFRANGE : DBIERR_NONE;
        }
        if (slot->kind == Slot::kFixed) {
            std::memcpy(destination, record + slot->offset, slot->fixed);
            return DBIERR_NONE;
        }
        std::uint32_t length = header.iLength;
        // The header holds the full length even when only a part is inline. With capacity 20,
        // length 20 is copied from the record, and length 21 from the cursor, if the record is
        // still the current one.
        if (length <= slot->capacity) {
            std::memcpy(destination, record + slot->offset, length);
        } else if (HoldsOverflow(record, field, length)) {
            std::memcpy(destination, m_Overflow[field - 1].data(), length);
        } else {
            return DBIERR_STALERECORD;
        }
        if (slot->kind == Slot::kText) {
            destination[length] = '\0';
        }
        return DBIERR_NONE;
    }

private:
    static std::uint64_t Stamp(const unsigned char* record) {
        std::uint64_t stamp;
        std::memcpy(&stamp, record, sizeof stamp);
        return stamp;
    }

    // Whether the cursor still holds the long value of field `field` (from
    // 1) of `record`: the record names the current row, and the value kept
    // has the length the record gives (a record of another cursor may carry
    // the same stamp).
    bool HoldsOverflow(const unsigned char* record, std::uint16_t field,
                       std::uint32_t length) const {
        return Stamp(record) == m_ulStamp && m_Overflow[field - 1].size() == length;
    }

    // Where field `field` (from 1) lives in a record, and its header there;
    // null for a field the cursor does not have.
    const Slot* Find(std::uint16_t field, const unsigned char* record, FieldHeader* header) const {
        // Field numbers start at 1, so 0 is refused before it can wrap in the subtraction below.
        // The null result becomes DBIERR_INVALIDPARAM in the callers.
        if (record == nullptr || field == 0 || field > m_Slots.size()) {
            return nullptr;
        }
        const Slot* slot = &m_Slots[field - 1];
        std::memcpy(header, record + slot->header, sizeof *header);
        return slot;
    }

    template <typename T>
    static bool Store(std::int64_t value, unsigned char* slot) {
        // The range is checked in 64 bits before narrowing, since a cast would silently change the
        // number. As an int16, 40000 exceeds 32767 and is refused; as a uint16 it fits, while -1
        // does not.
        if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
            return false;
        }
        T narrow = static_cast<T>(value);
        std::memcpy(slot, &narrow, sizeof narrow);
        return true;
    }

    // Writes the current row into `record`. Text, the values read most, takes
    // the short way: one call to the row source, one copy of the inline part.
    void Fill(unsigned char* record) {
        // The stamp goes into the record's first 8 bytes, where HoldsOverflow later compares it
        // with the cursor's own.
        std::memcpy(record, &m_ulStamp, sizeof m_ulStamp);
        const std::size_t count = m_Slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Slot& slot = m_Slots[i];
            if (slot.kind != Slot::kText) {
                FillOther(record, i);
                continue;
            }
            std::string_view value;
            if (!m_pRows->TextOrNull(static_cast<int>(i), &value)) {
                // Only the header is written for a null. The value bytes keep whatever the buffer
                // held before, which is why readers test the state first.
                StoreHeader(record + slot.header, 0, kBlank);
                continue;
            }
            std::uint32_t length = static_cast<std::uint32_t>(value.size());
            unsigned char* at = record + slot.offset;
            if (length <= slot.capacity) {
                DbiCopyValue(at, value.data(), length);
                at[length] = '\0';
            } else {
                // The record gets the first part with its terminating zero and the cursor keeps
                // the whole value. With capacity 20 and 50 bytes of text, 20 bytes lie inline, 50
                // in m_Overflow, and the header says 50.
                std::memcpy(at, value.data(), slot.capacity);
                at[slot.capacity] = '\0';
                m_Overflow[i].assign(value.data(), value.size());
            }
            StoreHeader(record + slot.header, length, kValue);
        }
    }

    // Writes field i of the current row into `record`, whatever its type.
    void FillOther(unsigned char* record, std::size_t i) {
        const FLDDesc& desc = m_Fields[i];
        FieldHeader header{0, kValue, {0, 0, 0}};
        unsigned char* slot = record + desc.iOffset;
        int column = static_cast<int>(i);
        std::string_view value;
        bool isText = IsText(desc.iFldType);
        if (isText ? !m_pRows->TextOrNull(column, &value) : m_pRows->IsNull(column)) {
            header.eState = kBlank;
            std::memcpy(record + desc.iNullOffset, &header, sizeof header);
            return;
        }
        bool ok = true;
        switch (desc.iFldType) {
            case fldZSTRING:
            case fldBCD:
            case fldBYTES:
            case fldBLOB: {
                if (!isText) {
                    value = m_pRows->Bytes(column);
                }
                header.iLength = static_cast<std::uint32_t>(value.size());
                std::uint32_t capacity = m_Slots[i].capacity;
                std::uint32_t inlined = header.iLength < capacity ? header.iLength : capacity;
                std::memcpy(slot, value.data(), inlined);
                if (IsText(desc.iFldType)) {
                    slot[inlined] = '\0';
                } else if (inlined < capacity) {
                    // Clears the rest of the slot, so that a short value does not leave bytes of
                    // an earlier row behind it in a reused buffer.
                    std::memset(slot + inlined, 0, capacity - inlined);
                }
                if (header.iLength > capacity) {
                    m_Overflow[i].assign(value.data(), value.size());
                }
                break;
            }
            case fldBOOL: {
                std::string_view text = m_pRows->Text(column);
                std::int16_t flag = 0;
                // Accepts the usual spellings of true and false first; other text is read as a
                // number, where anything but zero counts as true. A value that is neither makes
                // the field invalid.
                if (text == "1" || text == "t" || text == "true" || text == "TRUE" || text == "y" ||
                    text == "yes") {
                    flag = 1;
                } else if (!(text == "0" || text == "f" || text == "false" || text == "FALSE" ||
                             text == "n" || text == "no")) {
                    std::int64_t number = 0;
                    ok = m_pRows->Integer(column, &number);
                    flag = number != 0;
                }
                std::memcpy(slot, &flag, sizeof flag);
                break;
            }
            case fldINT16:
            case fldUINT16:
            case fldINT32:
            case fldUINT32:
            case fldINT64: {
                std::int64_t number = 0;
                // The field can fail in two places: the source may not read the value as an
                // integer, or the integer may not fit the field's type. Both end in state
                // kInvalid.
                ok = m_pRows->Integer(column, &number);
                if (ok) {
                    switch (desc.iFldType) {
                        case fldINT16:
                            ok = Store<std::int16_t>(number, slot);
                            break;
                        case fldUINT16:
                            ok = Store<std::uint16_t>(number, slot);
                            break;
                        case fldINT32:
                            ok = Store<std::int32_t>(number, slot);
                            break;
                        case fldUINT32:
                            ok = Store<std::uint32_t>(number, slot);
                            break;
                        default:
                            std::memcpy(slot, &number, sizeof number);
                    }
                }
                break;
            }
            case fldFLOAT: {
                double real = 0;
                ok = m_pRows->Real(column, &real);
                std::memcpy(slot, &real, sizeof real);
                break;
            }
            case fldDATE: {
                std::int32_t days = 0;
                // Dates, times and timestamps are parsed from the source's text into integers:
                // days, milliseconds and microseconds.
                ok = ParseDate(m_pRows->Text(column), &days);
                std::memcpy(slot, &days, sizeof days);
                break;
            }
            case fldTIME: {
                std::int32_t milliseconds = 0;
                ok = ParseTime(m_pRows->Text(column), &milliseconds);
                std::memcpy(slot, &milliseconds, sizeof milliseconds);
                break;
            }
            case fldTIMESTAMP: {
                std::int64_t microseconds = 0;
                ok = ParseTimestamp(m_pRows->Text(column), &microseconds);
                std::memcpy(slot, &microseconds, sizeof microseconds);
                break;
            }
            default:
                break;
        }
        // A value that does not convert spoils just its own field. The row is still delivered, and
        // DBIERR_OUTOFRANGE appears when that field is read.
        if (!ok) {
            header.eState = kInvalid;
        }
        std::memcpy(record + desc.iNullOffset, &header, sizeof header);
    }

    std::unique_ptr<RowSource> m_pRows;
    std::vector<Slot> m_Slots;
    // One string per field, holding the last long value filled there. It is not cleared when a
    // short value or a null follows, so it may belong to an earlier row; HoldsOverflow decides
    // whether it may be used.
    std::vector<std::string> m_Overflow;
    // 0 before the first row, then the row's number, and n + 1 once the end has been met.
    std::uint32_t m_ulPosition = 0;
    bool m_bAtEnd = false;
    // Names the row a record holds, so that a copied record whose long
    // values the cursor no longer has is refused. Counted per cursor: a
    // record belongs to the cursor that filled it.
    std::uint64_t m_ulStamp = 0;
    // The last stamp given out. It starts at 0 and is raised before use, so the first row gets 1
    // and 0 stays free to mean no current row.
    std::uint64_t m_ulLastStamp = 0;
};

// A cursor over descriptions held in memory; each record is one struct.
template <typename Entry>
class ListCursor : public DbiCursor {
public:
    ListCursor(std::vector<Entry> entries, std::vector<FLDDesc> fields)
        : m_Entries(std::move(entries)) {
        m_Fields = std::move(fields);
        std::memset(&m_Props, 0, sizeof m_Props);
        CopyName("LIST", m_Props.szTableType, sizeof m_Props.szTableType);
        m_Props.iFields = static_cast<std::uint16_t>(m_Fields.size());
        // The record is the struct itself, copied byte for byte, so Entry must be a plain struct
        // without pointers to owned memory.
        m_Props.iRecBufSize = sizeof(Entry);
        m_Props.iSeqNums = 1;
        m_Props.bReadOnly = 1;
        m_Props.eOpenMode = dbiREADONLY;
    }

    DBIResult SetToBegin() override {
        m_ulPosition = 0;
        return DBIERR_NONE;
    }

    DBIResult Move(std::int32_t offset, unsigned char* record, RECProps* properties) override {
        if (offset == 0) {
            return Current(record, properties);
        }
        std::int64_t last = static_cast<std::int64_t>(m_Entries.size());
        std::int64_t target = static_cast<std::int64_t>(m_ulPosition) + offset;
        if (target <= 0) {
            m_ulPosition = 0;
            return DBIERR_BOF;
        }
        // Stops one past the last entry however large the offset is. With three entries, position
        // 2 and offset 5 give target 7; the position becomes 4, and a move by -1 then reaches
        // entry 3.
        if (target > last) {
            m_ulPosition = static_cast<std::uint32_t>(last + 1);
            return DBIERR_EOF;
        }
        m_ulPosition = static_cast<std::uint32_t>(target);
        return Current(record, properties);
    }

    DBIResult Current(unsigned char* record, RECProps* properties) override {
        if (m_ulPosition == 0 || m_ulPosition > m_Entries.size()) {
            return DBIERR_NOCURRREC;
        }
        if (record != nullptr) {
            std::memcpy(record, &m_Entries[m_ulPosition - 1], sizeof(Entry));
        }
        if (properties != nullptr) {
            std::memset(properties, 0, sizeof *properties);
            properties->iSeqNum = m_ulPosition;
            properties->iPhyRecNum = m_ulPosition;
        }
        return DBIERR_NONE;
    }

    DBIResult FieldLength(std::uint16_t field, const unsigned char* record,
                          std::uint32_t* length) override {
        if (record == nullptr || field == 0 || field > m_Fields.size()) {
            return DBIERR_INVALIDPARAM;
        }
        // A text field's length is found by looking for its zero, at most iLen bytes far, so an
        // array without a terminator is not overrun. Other fields have the fixed length of their
        // struct member.
        const FLDDesc& desc = m_Fields[field - 1];
        *length = desc.iFldType == fldZSTRING
                      ? static_cast<std::uint32_t>(strnlen(
                            reinterpret_cast<const char*>(record + desc.iOffset), desc.iLen))
                      : desc.iLen;
        return DBIERR_NONE;
    }

    DBIResult FieldData(std::uint16_t field, const unsigned char* record,
                        const unsigned char** data, std::uint32_t* length, int* blank) override {
        DBIResult result = FieldLength(field, record, length);
        if (result != DBIERR_NONE) {
            return result;
        }
        *data = record + m_Fields[field - 1].iOffset;
        *blank = 0;
        return DBIERR_NONE;
    }

    DBIResult GetField(std::uint16_t field, const unsigned char* record, unsigned char* destination,
                       int* blank) override {
        std::uint32_t length = 0;
        DBIResult result = FieldLength(field, record, &length);
        if (result != DBIERR_NONE) {
            return result;
        }
        std::memcpy(destination, record + m_Fields[field - 1].iOffset, length);
        if (m_Fields[field - 1].iFldType == fldZSTRING) {
            destination[length] = '\0';
        }
        if (blank != nullptr) {
            *blank = 0;
        }
        return DBIERR_NONE;
    }

private:
    std::vector<Entry> m_Entries;
    std::uint32_t m_ulPosition = 0;
};

// Describes one struct member as a field, so that ListCursor can find it by offset alone. An array
// of 32 characters gets iLen 31; a 16-bit integer gets 2.
FLDDesc Describe(std::uint16_t number, const char* name, std::uint16_t type, std::size_t offset,
                 std::size_t length) {
    FLDDesc field;
    std::memset(&field, 0, sizeof field);
    field.iFldNum = number;
    CopyText(name, field.szName, sizeof field.szName);
    field.iFldType = type;
    field.iOffset = static_cast<std::uint32_t>(offset);
    // Text fields of a struct keep one byte for the terminating zero.
    field.iLen = static_cast<std::uint32_t>(type == fldZSTRING ? length - 1 : length);
    field.iUnits1 = static_cast<std::int16_t>(field.iLen);
    return field;
}

}  // namespace

// Takes over the row source, which must not be null: the constructor asks it for its columns at
// once.
std::unique_ptr<DbiCursor> MakeRowCursor(std::unique_ptr<RowSource> rows,
                                         const std::string& tableName, const char* driverType,
                                         bool readOnly) {
    return std::make_unique<RowCursor>(std::move(rows), tableName, driverType, readOnly);
}

std::unique_ptr<DbiCursor> MakeDatabaseListCursor(std::vector<DBDesc> entries) {
    // A field is looked up by its place in this list, so the numbers must run from 1 in the same
    // order. The offsets and sizes come from the struct and follow it when it changes.
    std::vector<FLDDesc> fields = {
        Describe(1, "NAME", fldZSTRING, offsetof(DBDesc, szName), sizeof(DBDesc::szName)),
        Describe(2, "DESCRIPTION", fldZSTRING, offsetof(DBDesc, szText), sizeof(DBDesc::szText)),
        Describe(3, "PHYNAME", fldZSTRING, offsetof(DBDesc, szPhyName), sizeof(DBDesc::szPhyName)),
        Describe(4, "DBTYPE", fldZSTRING, offsetof(DBDesc, szDbType), sizeof(DBDesc::szDbType)),
    };
    return std::make_unique<ListCursor<DBDesc>>(std::move(entries), std::move(fields));
}

// Works like the database list, but with integer members too; these are read straight from the
// struct, and their iLen is the size of the member.
std::unique_ptr<DbiCursor> MakeTableListCursor(std::vector<TBLExtDesc> entries) {
    std::vector<FLDDesc> fields = {
        Describe(1, "NAME", fldZSTRING, offsetof(TBLExtDesc, szName), sizeof(TBLExtDesc::szName)),
        Describe(2, "TYPE", fldZSTRING, offsetof(TBLExtDesc, szType), sizeof(TBLExtDesc::szType)),
        Describe(3, "VIEW", fldINT16, offsetof(TBLExtDesc, bView), sizeof(std::int16_t)),
        Describe(4, "SYSTEM", fldINT16, offsetof(TBLExtDesc, bSystem), sizeof(std::int16_t)),
        Describe(5, "FIELDS", fldUINT16, offsetof(TBLExtDesc, iFields), sizeof(std::uint16_t)),
    };
    return std::make_unique<ListCursor<TBLExtDesc>>(std::move(entries), std::move(fields));
}

}  // namespace engine
