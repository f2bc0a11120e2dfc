/*
 * Frees the buffer of a text or bytes value; m_nType decides this, so it must still match m_pData
 * when Clear runs.
 */
#include "mtdb32/BdeFieldValue.h"

#include <cstdlib>

#include "engine/dbitypes.h"

CBdeFieldValue::CBdeFieldValue() : m_nType(0), m_pData(nullptr), m_ulCapacity(0) {}

CBdeFieldValue::~CBdeFieldValue() {
    Clear();
}

long CBdeFieldValue::Clear() {
    if ((m_nType == fldZSTRING || m_nType == fldBYTES) && m_pData != nullptr) {
        std::free(m_pData);
        m_pData = nullptr;
    }
    m_ulCapacity = 0;
    return 0;
}
