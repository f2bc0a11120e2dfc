#include "cursor.h"

#include <atomic>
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
constexpr std::uint32_t kHeaderSize = sizeof(DbiFieldHeader);
constexpr std::uint8_t kValue = dbiVALUE;
constexpr std::uint8_t kBlank = dbiBLANK;
constexpr std::uint8_t kInvalid = dbiINVALID;

std::atomic<std::uint64_t> g_nextStamp{1};

using FieldHeader = DbiFieldHeader;

void StoreHeader(unsigned char* at, std::uint32_t length, std::uint8_t state) {
    FieldHeader header{length, state, {0, 0, 0}};
    std::memcpy(at, &header, sizeof header);
}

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

bool IsText(std::uint16_t type) {
    return type == fldZSTRING || type == fldBCD;
}

// Where a field lives in a record and how it is read.
struct Slot {
    enum Kind : std::uint8_t { kText, kBytes, kFixed };
    std::uint32_t offset = 0;    // of the value's inline part
    std::uint32_t header = 0;    // of its FieldHeader
    std::uint32_t capacity = 0;  // bytes kept inline; longer values overflow
    std::uint32_t fixed = 0;     // size of a fixed-size value
    Kind kind = kFixed;
};

void CopyName(const std::string& name, char* buffer, std::size_t size) {
    CopyText(name, buffer, size);
}

class RowCursor : public DbiCursor {
public:
    RowCursor(std::unique_ptr<RowSource> rows, const std::string& tableName, const char* driverType,
              bool readOnly)
        : rows_(std::move(rows)) {
        const std::vector<ColumnInfo>& columns = rows_->Columns();
        std::uint32_t count = static_cast<std::uint32_t>(columns.size());
        std::uint32_t offset = kStampSize + kHeaderSize * count;
        fields_.resize(count);
        slots_.resize(count);
        overflow_.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            FLDDesc& field = fields_[i];
            std::memset(&field, 0, sizeof field);
            const ColumnInfo& column = columns[i];
            field.iFldNum = static_cast<std::uint16_t>(i + 1);
            CopyName(column.name, field.szName, sizeof field.szName);
            field.iFldType = column.type.type;
            field.iUnits1 = column.type.units1;
            field.iUnits2 = column.type.units2;
            field.iLen = column.type.length;
            field.iNullOffset = kStampSize + kHeaderSize * i;
            Slot& slot = slots_[i];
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
            offset = (offset + 7) & ~7u;
            field.iOffset = offset;
            slot.offset = offset;
            slot.header = field.iNullOffset;
            offset += size;
        }
        std::memset(&props_, 0, sizeof props_);
        CopyName(tableName, props_.szName, sizeof props_.szName);
        CopyName(driverType, props_.szTableType, sizeof props_.szTableType);
        props_.iFields = static_cast<std::uint16_t>(count);
        props_.iRecBufSize = (offset + 7) & ~7u;
        props_.iSeqNums = 1;
        props_.bReadOnly = readOnly ? 1 : 0;
        props_.eOpenMode = readOnly ? dbiREADONLY : dbiREADWRITE;
        props_.eShareMode = dbiOPENSHARED;
        props_.exltMode = xltFIELD;
    }

    void Orphan() override {
        orphaned = true;
        rows_.reset();
    }

    DBIResult SetToBegin() override {
        if (position_ != 0) {
            DBIResult result = rows_->Restart();
            if (result != DBIERR_NONE) {
                return result;
            }
        }
        position_ = 0;
        atEnd_ = false;
        stamp_ = 0;
        return DBIERR_NONE;
    }

    DBIResult Move(std::int32_t offset, unsigned char* record, RECProps* properties) override {
        if (offset == 1 && !atEnd_) {
            // The next row, the move made most.
            stamp_ = 0;
            bool hasRow = false;
            DBIResult result = rows_->Next(&hasRow);
            if (result != DBIERR_NONE) {
                return result;
            }
            ++position_;
            if (!hasRow) {
                atEnd_ = true;
                return DBIERR_EOF;
            }
            stamp_ = g_nextStamp.fetch_add(1, std::memory_order_relaxed);
            if (record != nullptr) {
                Fill(record);
            }
            if (properties != nullptr) {
                Current(nullptr, properties);
            }
            return DBIERR_NONE;
        }
        if (offset == 0) {
            return Current(record, properties);
        }
        if (atEnd_ && offset > 0) {
            return DBIERR_EOF;
        }
        std::int64_t target = static_cast<std::int64_t>(position_) + offset;
        if (target <= 0) {
            DBIResult result = SetToBegin();
            return result != DBIERR_NONE ? result : DBIERR_BOF;
        }
        if (target < static_cast<std::int64_t>(position_)) {
            DBIResult result = rows_->Restart();
            if (result != DBIERR_NONE) {
                return result;
            }
            position_ = 0;
            atEnd_ = false;
        }
        stamp_ = 0;
        while (static_cast<std::int64_t>(position_) < target) {
            bool hasRow = false;
            DBIResult result = rows_->Next(&hasRow);
            if (result != DBIERR_NONE) {
                return result;
            }
            ++position_;
            if (!hasRow) {
                atEnd_ = true;
                return DBIERR_EOF;
            }
        }
        stamp_ = g_nextStamp.fetch_add(1, std::memory_order_relaxed);
        return Current(record, properties);
    }

    DBIResult Current(unsigned char* record, RECProps* properties) override {
        if (stamp_ == 0) {
            return DBIERR_NOCURRREC;
        }
        if (record != nullptr) {
            Fill(record);
        }
        if (properties != nullptr) {
            std::memset(properties, 0, sizeof *properties);
            properties->iSeqNum = position_;
            properties->iPhyRecNum = position_;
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
        if (header.eState != kValue) {
            *length = 0;
        } else if (slot->kind == Slot::kFixed) {
            *length = slot->fixed;
        } else {
            *length = header.iLength;
            if (*length > slot->capacity && Stamp(record) != stamp_) {
                return DBIERR_STALERECORD;
            }
        }
        return DBIERR_NONE;
    }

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
            return header.eState == kInvalid ? DBIERR_OUTOFRANGE : DBIERR_NONE;
        }
        if (slot->kind == Slot::kFixed) {
            *length = slot->fixed;
            return DBIERR_NONE;
        }
        *length = header.iLength;
        if (header.iLength > slot->capacity) {
            if (Stamp(record) != stamp_) {
                *length = 0;
                return DBIERR_STALERECORD;
            }
            *data = reinterpret_cast<const unsigned char*>(overflow_[field - 1].data());
        }
        return DBIERR_NONE;
    }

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
        if (length <= slot->capacity) {
            std::memcpy(destination, record + slot->offset, length);
        } else if (Stamp(record) == stamp_) {
            std::memcpy(destination, overflow_[field - 1].data(), length);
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

    // Where field `field` (from 1) lives in a record, and its header there;
    // null for a field the cursor does not have.
    const Slot* Find(std::uint16_t field, const unsigned char* record, FieldHeader* header) const {
        if (record == nullptr || field == 0 || field > slots_.size()) {
            return nullptr;
        }
        const Slot* slot = &slots_[field - 1];
        std::memcpy(header, record + slot->header, sizeof *header);
        return slot;
    }

    template <typename T>
    static bool Store(std::int64_t value, unsigned char* slot) {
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
        std::memcpy(record, &stamp_, sizeof stamp_);
        const std::size_t count = slots_.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Slot& slot = slots_[i];
            if (slot.kind != Slot::kText) {
                FillOther(record, i);
                continue;
            }
            std::string_view value;
            if (!rows_->TextOrNull(static_cast<int>(i), &value)) {
                StoreHeader(record + slot.header, 0, kBlank);
                continue;
            }
            std::uint32_t length = static_cast<std::uint32_t>(value.size());
            unsigned char* at = record + slot.offset;
            if (length <= slot.capacity) {
                DbiCopyValue(at, value.data(), length);
                at[length] = '\0';
            } else {
                std::memcpy(at, value.data(), slot.capacity);
                at[slot.capacity] = '\0';
                overflow_[i].assign(value.data(), value.size());
            }
            StoreHeader(record + slot.header, length, kValue);
        }
    }

    // Writes field i of the current row into `record`, whatever its type.
    void FillOther(unsigned char* record, std::size_t i) {
        const FLDDesc& desc = fields_[i];
        FieldHeader header{0, kValue, {0, 0, 0}};
        unsigned char* slot = record + desc.iOffset;
        int column = static_cast<int>(i);
        std::string_view value;
        bool isText = IsText(desc.iFldType);
        if (isText ? !rows_->TextOrNull(column, &value) : rows_->IsNull(column)) {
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
                    value = rows_->Bytes(column);
                }
                header.iLength = static_cast<std::uint32_t>(value.size());
                std::uint32_t capacity = slots_[i].capacity;
                std::uint32_t inlined = header.iLength < capacity ? header.iLength : capacity;
                std::memcpy(slot, value.data(), inlined);
                if (IsText(desc.iFldType)) {
                    slot[inlined] = '\0';
                } else if (inlined < capacity) {
                    std::memset(slot + inlined, 0, capacity - inlined);
                }
                if (header.iLength > capacity) {
                    overflow_[i].assign(value.data(), value.size());
                }
                break;
            }
            case fldBOOL: {
                std::string_view text = rows_->Text(column);
                std::int16_t flag = 0;
                if (text == "1" || text == "t" || text == "true" || text == "TRUE" || text == "y" ||
                    text == "yes") {
                    flag = 1;
                } else if (!(text == "0" || text == "f" || text == "false" || text == "FALSE" ||
                             text == "n" || text == "no")) {
                    std::int64_t number = 0;
                    ok = rows_->Integer(column, &number);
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
                ok = rows_->Integer(column, &number);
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
                ok = rows_->Real(column, &real);
                std::memcpy(slot, &real, sizeof real);
                break;
            }
            case fldDATE: {
                std::int32_t days = 0;
                ok = ParseDate(rows_->Text(column), &days);
                std::memcpy(slot, &days, sizeof days);
                break;
            }
            case fldTIME: {
                std::int32_t milliseconds = 0;
                ok = ParseTime(rows_->Text(column), &milliseconds);
                std::memcpy(slot, &milliseconds, sizeof milliseconds);
                break;
            }
            case fldTIMESTAMP: {
                std::int64_t microseconds = 0;
                ok = ParseTimestamp(rows_->Text(column), &microseconds);
                std::memcpy(slot, &microseconds, sizeof microseconds);
                break;
            }
            default:
                break;
        }
        if (!ok) {
            header.eState = kInvalid;
        }
        std::memcpy(record + desc.iNullOffset, &header, sizeof header);
    }

    std::unique_ptr<RowSource> rows_;
    std::vector<Slot> slots_;
    std::vector<std::string> overflow_;
    std::uint32_t position_ = 0;
    bool atEnd_ = false;
    std::uint64_t stamp_ = 0;
};

// A cursor over descriptions held in memory; each record is one struct.
template <typename Entry>
class ListCursor : public DbiCursor {
public:
    ListCursor(std::vector<Entry> entries, std::vector<FLDDesc> fields)
        : entries_(std::move(entries)) {
        fields_ = std::move(fields);
        std::memset(&props_, 0, sizeof props_);
        CopyName("LIST", props_.szTableType, sizeof props_.szTableType);
        props_.iFields = static_cast<std::uint16_t>(fields_.size());
        props_.iRecBufSize = sizeof(Entry);
        props_.iSeqNums = 1;
        props_.bReadOnly = 1;
        props_.eOpenMode = dbiREADONLY;
    }

    DBIResult SetToBegin() override {
        position_ = 0;
        return DBIERR_NONE;
    }

    DBIResult Move(std::int32_t offset, unsigned char* record, RECProps* properties) override {
        if (offset == 0) {
            return Current(record, properties);
        }
        std::int64_t last = static_cast<std::int64_t>(entries_.size());
        std::int64_t target = static_cast<std::int64_t>(position_) + offset;
        if (target <= 0) {
            position_ = 0;
            return DBIERR_BOF;
        }
        if (target > last) {
            position_ = static_cast<std::uint32_t>(last + 1);
            return DBIERR_EOF;
        }
        position_ = static_cast<std::uint32_t>(target);
        return Current(record, properties);
    }

    DBIResult Current(unsigned char* record, RECProps* properties) override {
        if (position_ == 0 || position_ > entries_.size()) {
            return DBIERR_NOCURRREC;
        }
        if (record != nullptr) {
            std::memcpy(record, &entries_[position_ - 1], sizeof(Entry));
        }
        if (properties != nullptr) {
            std::memset(properties, 0, sizeof *properties);
            properties->iSeqNum = position_;
            properties->iPhyRecNum = position_;
        }
        return DBIERR_NONE;
    }

    DBIResult FieldLength(std::uint16_t field, const unsigned char* record,
                          std::uint32_t* length) override {
        if (record == nullptr || field == 0 || field > fields_.size()) {
            return DBIERR_INVALIDPARAM;
        }
        const FLDDesc& desc = fields_[field - 1];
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
        *data = record + fields_[field - 1].iOffset;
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
        std::memcpy(destination, record + fields_[field - 1].iOffset, length);
        if (fields_[field - 1].iFldType == fldZSTRING) {
            destination[length] = '\0';
        }
        if (blank != nullptr) {
            *blank = 0;
        }
        return DBIERR_NONE;
    }

private:
    std::vector<Entry> entries_;
    std::uint32_t position_ = 0;
};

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

std::unique_ptr<DbiCursor> MakeRowCursor(std::unique_ptr<RowSource> rows,
                                         const std::string& tableName, const char* driverType,
                                         bool readOnly) {
    return std::make_unique<RowCursor>(std::move(rows), tableName, driverType, readOnly);
}

std::unique_ptr<DbiCursor> MakeDatabaseListCursor(std::vector<DBDesc> entries) {
    std::vector<FLDDesc> fields = {
        Describe(1, "NAME", fldZSTRING, offsetof(DBDesc, szName), sizeof(DBDesc::szName)),
        Describe(2, "DESCRIPTION", fldZSTRING, offsetof(DBDesc, szText), sizeof(DBDesc::szText)),
        Describe(3, "PHYNAME", fldZSTRING, offsetof(DBDesc, szPhyName), sizeof(DBDesc::szPhyName)),
        Describe(4, "DBTYPE", fldZSTRING, offsetof(DBDesc, szDbType), sizeof(DBDesc::szDbType)),
    };
    return std::make_unique<ListCursor<DBDesc>>(std::move(entries), std::move(fields));
}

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
