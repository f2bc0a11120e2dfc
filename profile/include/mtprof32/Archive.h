// CArchive: the byte stream of a profile file, in either direction.
//
// Encodings (all integers little-endian):
//   I16, U16, U32   plain integers.
//   String          length prefix then the bytes, no terminator. Prefix: one
//                   byte n when n < 255; else 0xFF and U16 n when n < 0xFFFE;
//                   else 0xFF, U16 0xFFFF and U32 n.
//   Count           U16 when below 0xFFFF; else U16 0xFFFF and U32.
//   Object          a tag, maybe a class description, then the fields. One
//                   running index numbers every class description and object
//                   of the stream from 1. Tag 0xFFFF starts a new class
//                   (U16 schema, U16 name length, name); 0x8000|i names the
//                   class with index i < 0x7FFF; 0x7FFF is followed by U32
//                   0x80000000|i for a larger class index.
//
// A storing archive writes into memory (GetStoredBytes) or through a FILE*
// with a buffer. A loading archive reads a memory block or a FILE*.
//
// Errors are sticky: the first failure is recorded with its offset, every
// later read returns false or null without consuming anything, and every
// later write is dropped. A loading archive never allocates more than the
// rest of its input can justify: a length or count that the remaining bytes
// cannot hold is refused before anything is allocated for it.
//
// A CArchive is used by one thread at a time. It does not own the FILE* or
// the memory block it reads, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mtprof32/Object.h"

// Why an archive stopped. kNone while it is sound.
enum class [[nodiscard]] ArchiveError : std::uint8_t {
    kNone = 0,
    kEndOfData,        // the input ended inside an item
    kUnknownClass,     // a class description names a class the library does not know
    kBadSchema,        // a class description carries another schema number
    kBadClassIndex,    // a class reference uses an index never given to a class
    kObjectReference,  // a null reference or a reference to an earlier object
    kWrongClass,       // an object of another class than the array holds
    kLengthTooLarge,   // a string length larger than the rest of the input
    kCountTooLarge,    // an element count the rest of the input cannot hold
    kWideString,       // the wide-character string mark, never used in profiles
    kReadFailed,       // the file could not be read
    kWriteFailed,      // the file could not be written, or a size does not fit
};

// A short English text for an error, e.g. "the file ends early".
const char* DescribeArchiveError(ArchiveError error);

class CArchive {
public:
    // Stores into memory; the bytes are in GetStoredBytes().
    CArchive();
    // Loads from `size` bytes at `data`; the block is not copied.
    CArchive(const void* data, std::size_t size);
    // Loads from or stores to an open file, through a buffer of `bufferSize`
    // bytes. A loading archive reads from the file's current position to its
    // end; the file must be a regular file (its size bounds every length and
    // count), otherwise the archive starts in error with kReadFailed.
    enum class Mode { kStore, kLoad };
    CArchive(std::FILE* file, Mode mode, std::size_t bufferSize = 4096);

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    // Flushes a storing file archive if Close() was not called.
    ~CArchive();

    // Flushes buffered output to the file (storing) and ends the archive.
    // Returns true when the archive was never in error and every byte
    // reached the file. Further calls return the same answer.
    [[nodiscard]] bool Close();

    bool IsStoring() const { return m_bStoring; }
    bool IsLoading() const { return !m_bStoring; }

    bool IsOk() const { return m_Error == ArchiveError::kNone; }
    ArchiveError GetError() const { return m_Error; }
    // Offset of the byte at which the first error was detected.
    std::uint64_t GetErrorOffset() const { return m_ulErrorOffset; }
    // "the file ends early at offset 37", or "" while sound.
    std::string GetErrorText() const;

    // Bytes consumed (loading) or produced (storing) so far.
    std::uint64_t GetPosition() const { return m_ulPosition; }
    // Bytes of input not yet consumed; 0 for a storing archive.
    std::uint64_t GetRemaining() const;

    // The bytes written by a memory archive.
    const std::vector<std::uint8_t>& GetStoredBytes() const { return m_Stored; }

    // Records `error` at the current offset unless an error is already set.
    void Fail(ArchiveError error);

    // Writing. Each is a no-op once the archive is in error.
    void WriteI16(std::int16_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteString(std::string_view text);
    void WriteCount(std::size_t count);
    // Writes `object` as an array element: its tag (with the class
    // description the first time its class is written), then its fields
    // through object.Serialize. The class must be creatable by name.
    void WriteObject(CObject& object);

    // Reading. Each returns false (and leaves `value` untouched) once the
    // archive is in error or when the item cannot be read.
    [[nodiscard]] bool ReadI16(std::int16_t& value);
    [[nodiscard]] bool ReadU16(std::uint16_t& value);
    [[nodiscard]] bool ReadU32(std::uint32_t& value);
    [[nodiscard]] bool ReadString(std::string& text);
    // Reads a count of elements each of which takes at least
    // `minimumElementSize` bytes; fails with kCountTooLarge when the rest of
    // the input cannot hold that many.
    [[nodiscard]] bool ReadCount(std::uint32_t& count, std::size_t minimumElementSize);
    // Reads one array element that must be of class `expected`; returns it,
    // owned by the caller, or null with the reason recorded.
    [[nodiscard]] std::unique_ptr<CObject> ReadObject(const CRuntimeClass& expected);

private:
    void Put(const void* bytes, std::size_t size);
    bool Get(void* bytes, std::size_t size);
    bool FlushFile();
    bool FillBuffer();

    bool m_bStoring;
    ArchiveError m_Error = ArchiveError::kNone;
    std::uint64_t m_ulErrorOffset = 0;
    std::uint64_t m_ulPosition = 0;
    bool m_bClosed = false;
    bool m_bCloseResult = false;

    // Memory input.
    const std::uint8_t* m_pInput = nullptr;
    std::uint64_t m_ulInputSize = 0;

    // File input or output through m_Buffer.
    std::FILE* m_pFile = nullptr;
    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_nBufferUsed = 0;  // storing: bytes waiting; loading: bytes held
    std::size_t m_nBufferRead = 0;  // loading: bytes of m_Buffer already consumed

    // Memory output.
    std::vector<std::uint8_t> m_Stored;

    // The running index: the next index to give out, and which indexes
    // belong to class descriptions (a writer describes each class once; a
    // reader may meet any number of descriptions).
    std::uint32_t m_ulNextIndex = 1;
    std::vector<std::pair<const CRuntimeClass*, std::uint32_t>> m_StoredClasses;
    std::unordered_map<std::uint32_t, const CRuntimeClass*> m_LoadedClasses;
};
