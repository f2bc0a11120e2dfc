// One column value of a cursor's current row.
#ifndef MTDB32_BDEFIELDVALUE_H_
#define MTDB32_BDEFIELDVALUE_H_

#include <cstdint>

class CBdeTable;

// A field type code with either an owned buffer (types 1 and 9) or a 32-bit
// integer (types 5 and 6); other types carry the code only. Filled by
// CBdeTable::GetFieldValue. Not copyable. Used by one thread at a time.
//
// The buffer is the holder's from GetFieldValue until Clear, the next
// GetFieldValue on the same holder, or the destructor. The next
// GetFieldValue of a type 1 or 9 value writes into the same buffer when it
// is large enough (m_pData keeps its address; the earlier value is
// overwritten); otherwise it calls Clear and allocates a new one. A
// subclass that overrides Clear is therefore called whenever the buffer is
// released, and Clear always releases it.
class CBdeFieldValue {
public:
    // Empty: no buffer, both value words 0.
    CBdeFieldValue();
    CBdeFieldValue(const CBdeFieldValue&) = delete;
    CBdeFieldValue& operator=(const CBdeFieldValue&) = delete;

    // Frees the buffer of a type 1 or 9 value (m_pData becomes null).
    // Returns 0.
    virtual long Clear();

    // Clear().
    virtual ~CBdeFieldValue();

    // Engine field type code; meaningful once GetFieldValue has filled the
    // holder.
    short m_nType;
    union {
        // Types 1 and 9: owned buffer, zero-terminated, of at least
        // (length + 1) bytes, where length is the larger of the field
        // length and the value's own length. The library allocates it; only
        // Clear (or the destructor) releases it, and the next GetFieldValue
        // may reuse it.
        char* m_pData;
        // Types 5 and 6: the value, 16-bit ones sign-extended.
        std::int32_t m_lValue;
    };

private:
    friend class CBdeTable;
    // Bytes of the buffer at m_pData; 0 without one.
    std::uint32_t m_ulCapacity;
};

#endif  // MTDB32_BDEFIELDVALUE_H_
