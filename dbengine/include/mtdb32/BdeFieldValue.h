// One column value of a cursor's current row.
#ifndef MTDB32_BDEFIELDVALUE_H_
#define MTDB32_BDEFIELDVALUE_H_

#include <cstdint>

// A field type code with either an owned buffer (types 1 and 9) or a 32-bit
// integer (types 5 and 6); other types carry the code only. Filled by
// CBdeTable::GetFieldValue. Not copyable. Used by one thread at a time.
class CBdeFieldValue {
public:
    // Empty: no buffer, both value words 0.
    CBdeFieldValue();
    CBdeFieldValue(const CBdeFieldValue&) = delete;
    CBdeFieldValue& operator=(const CBdeFieldValue&) = delete;

    // Frees the buffer of a type 1 or 9 value. Returns 0.
    virtual long Clear();

    // Clear().
    virtual ~CBdeFieldValue();

    // Engine field type code; meaningful once GetFieldValue has filled the
    // holder.
    short m_nType;
    union {
        // Types 1 and 9: owned buffer, zero-terminated, of (length + 1)
        // bytes, where length is the larger of the field length and the
        // value's own length. The library allocates it; only Clear (or the
        // next GetFieldValue, or the destructor) releases it.
        char* m_pData;
        // Types 5 and 6: the value, 16-bit ones sign-extended.
        std::int32_t m_lValue;
    };
};

#endif  // MTDB32_BDEFIELDVALUE_H_
