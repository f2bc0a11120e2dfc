// What every object of the provider shares: the process-wide memory
// routines, the fixed texts and tags, and small helpers that fill MAPI
// property values.
//
// The memory routines are set by ABProviderInit and replaced by
// ServiceEntry, which may run while logons of the same module are in use,
// so they are atomic; every block the provider hands to MAPI comes from
// them. A block inside another block (a string in a property array) is
// allocated with AllocateMore on its parent, so freeing the parent frees
// both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mapi/interfaces.h"
#include "mtadbk32/tags.h"

namespace mtadbk {

void SetMemoryRoutines(LPALLOCATEBUFFER lpAllocateBuffer, LPALLOCATEMORE lpAllocateMore,
                       LPFREEBUFFER lpFreeBuffer);
LPALLOCATEBUFFER AllocateBufferRoutine();
LPALLOCATEMORE AllocateMoreRoutine();
LPFREEBUFFER FreeBufferRoutine();

// Through the current routines. AllocateBuffer and AllocateMore answer
// MAPI_E_NOT_ENOUGH_MEMORY (output null) on failure.
SCODE AllocateBuffer(std::size_t cb, LPVOID* lppBuffer);
SCODE AllocateMore(std::size_t cb, LPVOID lpObject, LPVOID* lppBuffer);
void FreeBuffer(LPVOID lpBuffer);

// Frees a MAPI block when it goes.
struct MapiBlockDeleter {
    void operator()(void* p) const { FreeBuffer(p); }
};

inline constexpr const char* kProviderName = "Marrowby Tessaline";
inline constexpr const char* kConfigErrorTitle = "Configuration Error";
inline constexpr const char* kHelpComponent = "Marrowby AB Help";

inline constexpr ULONG kTopLevelItem = 0xFFFFFFFF;

// The provider's fixed identifier in hierarchy rows, the same in every
// installation (the per-service provider UID travels in entry identifiers).
inline constexpr BYTE kFixedProviderId[16] = {0x20, 0xBE, 0x20, 0xB8, 0xCE, 0x97, 0xD1, 0x11,
                                              0xA0, 0x00, 0x30, 0xB5, 0x5A, 0xD9, 0x07, 0xC9};

inline constexpr ULONG PR_CONFIG_FILE_TAG = PR_CONFIG_FILE;
inline constexpr ULONG PR_ANR_STRING8 = PROP_TAG(PT_STRING8, 0x360C);

// Fills *lpValue with a copy of the bytes or the text, allocated on
// lpParent. MAPI_E_NOT_ENOUGH_MEMORY when that fails (*lpValue keeps its
// tag, its pointer null).
HRESULT SetBinaryValue(LPSPropValue lpValue, ULONG ulPropTag, const void* pb, std::size_t cb,
                       LPVOID lpParent);
HRESULT SetStringValue(LPSPropValue lpValue, ULONG ulPropTag, std::string_view text,
                       LPVOID lpParent);
inline void SetLongValue(LPSPropValue lpValue, ULONG ulPropTag, LONG value) {
    lpValue->ulPropTag = ulPropTag;
    lpValue->Value.l = value;
}
inline void SetErrorValue(LPSPropValue lpValue, ULONG ulPropTag, SCODE sc) {
    lpValue->ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(ulPropTag));
    lpValue->Value.err = sc;
}

// Cuts text to at most cbMax bytes without splitting a UTF-8 character.
std::string_view CutText(std::string_view text, std::size_t cbMax);

}  // namespace mtadbk
