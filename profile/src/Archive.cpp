/*
 * Moves integers, strings, counts and objects to or from a little-endian byte stream, held in
 * memory or in a FILE behind a fixed buffer. The typed writers end in Put and the typed readers in
 * Get, which advance one shared position. The first failure is kept with its offset and turns
 * later reads and writes into no-ops, so a caller can run a sequence and test the state once.
 * WriteObject and ReadObject number classes and objects in the same order, which lets a class be
 * described once and then named by index. When storing to a file, the result of Close tells
 * whether the last buffered bytes were written.
 */
#include "mtprof32/Archive.h"

#include <sys/stat.h>

#include <cstring>
#include <limits>

namespace {

constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kLongFormTag = 0x7FFF;
constexpr std::uint32_t kClassBit = 0x80000000u;
constexpr std::uint32_t kShortIndexLimit = 0x7FFF;
// Indexes stay below this so that bit 31 remains free to mark a class reference.
constexpr std::uint32_t kMaxIndex = 0x7FFFFFFE;

}  // namespace

const char* DescribeArchiveError(ArchiveError error) {
    switch (error) {
        case ArchiveError::kNone:
            return "no error";
        case ArchiveError::kEndOfData:
            return "the file ends early";
        case ArchiveError::kUnknownClass:
            return "the file names an unknown class";
        case ArchiveError::kBadSchema:
            return "the file carries an unsupported class schema";
        case ArchiveError::kBadClassIndex:
            return "the file refers to a class it never described";
        case ArchiveError::kObjectReference:
            return "the file holds a null or repeated object reference";
        case ArchiveError::kWrongClass:
            return "the file holds a record of the wrong class";
        case ArchiveError::kLengthTooLarge:
            return "the file announces a string longer than the rest of the file";
        case ArchiveError::kCountTooLarge:
            return "the file announces more elements than the rest of the file holds";
        case ArchiveError::kWideString:
            return "the file holds a wide-character string";
        case ArchiveError::kReadFailed:
            return "the file cannot be read";
        case ArchiveError::kWriteFailed:
            return "the file cannot be written";
    }
    return "unknown error";
}

CArchive::CArchive() : m_bStoring(true) {}

// Keeps the pointer without copying, so the caller's bytes must outlive the archive. Null with
// size 0 is a valid empty input.
CArchive::CArchive(const void* data, std::size_t size)
    : m_bStoring(false), m_pInput(static_cast<const std::uint8_t*>(data)), m_ulInputSize(size) {
    if (data == nullptr && size != 0) {
        Fail(ArchiveError::kReadFailed);
    }
}

CArchive::CArchive(std::FILE* file, Mode mode, std::size_t bufferSize)
    : m_bStoring(mode == Mode::kStore), m_pFile(file) {
    // A buffer of 0 bytes would leave Put with no room and its loop would never advance, hence at
    // least 1.
    m_Buffer.resize(bufferSize == 0 ? 1 : bufferSize);
    if (file == nullptr) {
        Fail(m_bStoring ? ArchiveError::kWriteFailed : ArchiveError::kReadFailed);
        return;
    }
    // Loading needs the byte count up front, because every length and count is checked against
    // what remains. A pipe or device has no such size and is refused. A file already read up to
    // byte 100 of 300 gives an input size of 200.
    if (!m_bStoring) {
        struct stat info {};
        long start = std::ftell(file);
        if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || start < 0 ||
            static_cast<std::uint64_t>(start) > static_cast<std::uint64_t>(info.st_size)) {
            Fail(ArchiveError::kReadFailed);
            return;
        }
        m_ulInputSize =
            static_cast<std::uint64_t>(info.st_size) - static_cast<std::uint64_t>(start);
    }
}

CArchive::~CArchive() {
    (void)Close();  // a destructor has no one to tell; callers that care call Close
}

// Runs once; later calls return the first result. The FILE itself is flushed but not closed, so it
// stays the caller's to close.
bool CArchive::Close() {
    if (m_bClosed) {
        return m_bCloseResult;
    }
    m_bClosed = true;
    if (m_bStoring && m_pFile != nullptr && IsOk()) {
        FlushFile();
        // fwrite may leave data in the stdio buffer, so a full disk can first show up in this
        // flush.
        if (IsOk() && std::fflush(m_pFile) != 0) {
            Fail(ArchiveError::kWriteFailed);
        }
    }
    m_bCloseResult = IsOk();
    return m_bCloseResult;
}

std::string CArchive::GetErrorText() const {
    if (IsOk()) {
        return std::string();
    }
    return std::string(DescribeArchiveError(m_Error)) + " at offset " +
           std::to_string(m_ulErrorOffset);
}

std::uint64_t CArchive::GetRemaining() const {
    if (m_bStoring || m_ulPosition > m_ulInputSize) {
        return 0;
    }
    return m_ulInputSize - m_ulPosition;
}

// The first error wins, since later ones are mostly its consequences. The offset is the current
// position; readers that have already consumed part of an item then move it back to the item's
// start.
void CArchive::Fail(ArchiveError error) {
    if (m_Error == ArchiveError::kNone && error != ArchiveError::kNone) {
        m_Error = error;
        m_ulErrorOffset = m_ulPosition;
    }
}

// ---- output ----

bool CArchive::FlushFile() {
    std::size_t pending = m_nBufferUsed;
    // Reset before the write, so bytes of a failed write are not sent a second time.
    m_nBufferUsed = 0;
    if (pending != 0 && std::fwrite(m_Buffer.data(), 1, pending, m_pFile) != pending) {
        Fail(ArchiveError::kWriteFailed);
        return false;
    }
    return true;
}

// The position counts bytes accepted, including those still waiting in the buffer. Without a file,
// everything is appended to m_Stored.
void CArchive::Put(const void* bytes, std::size_t size) {
    if (!IsOk() || m_bClosed) {
        return;
    }
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (m_pFile == nullptr) {
        m_Stored.insert(m_Stored.end(), p, p + size);
        m_ulPosition += size;
        return;
    }
    while (size > 0) {
        std::size_t room = m_Buffer.size() - m_nBufferUsed;
        std::size_t chunk = size < room ? size : room;
        std::memcpy(m_Buffer.data() + m_nBufferUsed, p, chunk);
        m_nBufferUsed += chunk;
        m_ulPosition += chunk;
        p += chunk;
        size -= chunk;
        // Flushing as soon as the buffer is full guarantees at least one free byte at the top of
        // the loop.
        if (m_nBufferUsed == m_Buffer.size() && !FlushFile()) {
            return;
        }
    }
}

void CArchive::WriteI16(std::int16_t value) {
    WriteU16(static_cast<std::uint16_t>(value));
}

void CArchive::WriteU16(std::uint16_t value) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                             static_cast<std::uint8_t>(value >> 8)};
    Put(bytes, sizeof bytes);
}

void CArchive::WriteU32(std::uint32_t value) {
    std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Put(bytes, sizeof bytes);
}

// The length takes the shortest of three forms: 254 is the byte FE, 255 is FF then FF 00, and
// 65534 is FF, FF FF, then FE FF 00 00.
void CArchive::WriteString(std::string_view text) {
    std::size_t n = text.size();
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        Fail(ArchiveError::kWriteFailed);
        return;
    }
    if (n < 0xFF) {
        std::uint8_t prefix = static_cast<std::uint8_t>(n);
        Put(&prefix, 1);
    } else {
        std::uint8_t mark = 0xFF;
        Put(&mark, 1);
        // 0xFFFE cannot be a 16-bit length, because ReadString takes that value as the mark of a
        // wide-character string.
        if (n < 0xFFFE) {
            WriteU16(static_cast<std::uint16_t>(n));
        } else {
            WriteU16(0xFFFF);
            WriteU32(static_cast<std::uint32_t>(n));
        }
    }
    Put(text.data(), n);
}

void CArchive::WriteCount(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        Fail(ArchiveError::kWriteFailed);
        return;
    }
    // Unlike a string length, a count may be 0xFFFE in the short form; only 0xFFFF is taken, as
    // the sign that 32 bits follow.
    if (count < 0xFFFF) {
        WriteU16(static_cast<std::uint16_t>(count));
    } else {
        WriteU16(0xFFFF);
        WriteU32(static_cast<std::uint32_t>(count));
    }
}

// Classes and objects draw from one number series. If the next index is 1, the first record
// describes its class as 1 and takes 2 itself; a second record of that class writes the tag 0x8001
// and takes 3.
void CArchive::WriteObject(CObject& object) {
    if (!IsOk()) {
        return;
    }
    if (m_ulNextIndex >= kMaxIndex) {
        Fail(ArchiveError::kWriteFailed);
        return;
    }
    const CRuntimeClass* runtimeClass = object.GetRuntimeClass();
    std::uint32_t classIndex = 0;
    for (const auto& [known, index] : m_StoredClasses) {
        if (known == runtimeClass) {
            classIndex = index;
            break;
        }
    }
    // 0 stands for "not stored yet", so no class may ever be given index 0.
    if (classIndex == 0) {
        std::string_view name(runtimeClass->m_lpszClassName);
        WriteU16(kNewClassTag);
        WriteU16(runtimeClass->m_wSchema);
        WriteU16(static_cast<std::uint16_t>(name.size()));
        Put(name.data(), name.size());
        // The class takes its number before the object does; ReadObject counts in the same order,
        // and a change on one side alone would shift all later references.
        m_StoredClasses.emplace_back(runtimeClass, m_ulNextIndex++);
    } else if (classIndex < kShortIndexLimit) {
        WriteU16(static_cast<std::uint16_t>(0x8000u | classIndex));
    } else {
        WriteU16(kLongFormTag);
        WriteU32(kClassBit | classIndex);
    }
    // The object uses up an index although nothing refers to it, and does so before Serialize, so
    // that nested objects get higher numbers.
    ++m_ulNextIndex;
    object.Serialize(*this);
}

// ---- input ----

bool CArchive::FillBuffer() {
    m_nBufferRead = 0;
    m_nBufferUsed = std::fread(m_Buffer.data(), 1, m_Buffer.size(), m_pFile);
    if (m_nBufferUsed == 0) {
        // fread returns 0 both at the end of the file and on a device error; ferror tells them
        // apart.
        Fail(std::ferror(m_pFile) ? ArchiveError::kReadFailed : ArchiveError::kEndOfData);
        return false;
    }
    return true;
}

// The size is checked before anything is copied, so a request beyond the end consumes nothing.
// Only a file that fails during the read can leave `bytes` partly filled.
bool CArchive::Get(void* bytes, std::size_t size) {
    if (!IsOk() || m_bStoring || m_bClosed) {
        return false;
    }
    if (size > GetRemaining()) {
        Fail(ArchiveError::kEndOfData);
        return false;
    }
    auto* p = static_cast<std::uint8_t*>(bytes);
    if (m_pFile == nullptr) {
        // memcpy must not be given a null pointer even for 0 bytes, and an empty input may have
        // one.
        if (size > 0) {
            std::memcpy(p, m_pInput + m_ulPosition, size);
        }
        m_ulPosition += size;
        return true;
    }
    std::uint64_t start = m_ulPosition;
    while (size > 0) {
        if (m_nBufferRead == m_nBufferUsed && !FillBuffer()) {
            // The file shrank under us or could not be read: report where
            // the item started.
            m_ulErrorOffset = start;
            return false;
        }
        std::size_t held = m_nBufferUsed - m_nBufferRead;
        std::size_t chunk = size < held ? size : held;
        std::memcpy(p, m_Buffer.data() + m_nBufferRead, chunk);
        m_nBufferRead += chunk;
        m_ulPosition += chunk;
        p += chunk;
        size -= chunk;
    }
    return true;
}

bool CArchive::ReadI16(std::int16_t& value) {
    std::uint16_t raw;
    if (!ReadU16(raw)) {
        return false;
    }
    value = static_cast<std::int16_t>(raw);
    return true;
}

bool CArchive::ReadU16(std::uint16_t& value) {
    std::uint8_t bytes[2];
    if (!Get(bytes, sizeof bytes)) {
        return false;
    }
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool CArchive::ReadU32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!Get(bytes, sizeof bytes)) {
        return false;
    }
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
            (static_cast<std::uint32_t>(bytes[2]) << 16) |
            (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

// `text` changes only on success. The bytes 03 41 42 43 give "ABC"; a first byte of FF means that
// a 16-bit length follows, and FFFF there means a 32-bit one.
bool CArchive::ReadString(std::string& text) {
    std::uint64_t start = m_ulPosition;
    std::uint8_t prefix;
    if (!Get(&prefix, 1)) {
        return false;
    }
    std::uint32_t n = prefix;
    if (prefix == 0xFF) {
        std::uint16_t n16;
        if (!ReadU16(n16)) {
            return false;
        }
        if (n16 == 0xFFFE) {
            Fail(ArchiveError::kWideString);
            m_ulErrorOffset = start;
            return false;
        }
        n = n16;
        if (n16 == 0xFFFF && !ReadU32(n)) {
            return false;
        }
    }
    // Checked before the string is allocated, since a damaged length could otherwise ask for up to
    // 4 GB.
    if (n > GetRemaining()) {
        Fail(ArchiveError::kLengthTooLarge);
        m_ulErrorOffset = start;
        return false;
    }
    std::string result(n, '\0');
    if (!Get(result.data(), n)) {
        return false;
    }
    text = std::move(result);
    return true;
}

// `minimumElementSize` is the fewest bytes one element can occupy. With 8, a count of 1000 needs
// 8000 bytes and fails when 7999 remain, before the caller reserves room for the elements.
bool CArchive::ReadCount(std::uint32_t& count, std::size_t minimumElementSize) {
    std::uint64_t start = m_ulPosition;
    std::uint16_t n16;
    if (!ReadU16(n16)) {
        return false;
    }
    std::uint32_t n = n16;
    if (n16 == 0xFFFF && !ReadU32(n)) {
        return false;
    }
    // Widened to 64 bits so that a large count cannot wrap around and pass the test.
    if (static_cast<std::uint64_t>(n) * minimumElementSize > GetRemaining()) {
        Fail(ArchiveError::kCountTooLarge);
        m_ulErrorOffset = start;
        return false;
    }
    count = n;
    return true;
}

// Mirrors WriteObject: resolve the tag to a class, require exactly `expected`, then create the
// object and let it read its own fields. Any failure returns null with the error kept in the
// archive.
std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass& expected) {
    std::uint64_t start = m_ulPosition;
    // Faults found after the tag has been consumed are reported at the offset where the record
    // began.
    auto failAtStart = [&](ArchiveError error) {
        Fail(error);
        m_ulErrorOffset = start;
        return nullptr;
    };
    std::uint16_t tag;
    if (!ReadU16(tag)) {
        return nullptr;
    }
    std::uint32_t x;
    if (tag == kLongFormTag) {
        if (!ReadU32(x)) {
            return nullptr;
        }
    } else {
        // Moves the class bit from bit 15 to bit 31, so both forms are tested alike: 0x8001
        // becomes 0x80000001. The new-class tag 0xFFFF also keeps its class bit and passes the
        // next test.
        x = (static_cast<std::uint32_t>(tag & 0x8000) << 16) | (tag & 0x7FFFu);
    }
    if ((x & kClassBit) == 0) {
        // Every record has exactly one owning array, so a file never refers
        // back to an object, and null elements do not exist.
        return failAtStart(ArchiveError::kObjectReference);
    }

    const CRuntimeClass* runtimeClass = nullptr;
    if (tag == kNewClassTag) {
        std::uint16_t schema;
        std::uint16_t nameLength;
        if (!ReadU16(schema) || !ReadU16(nameLength)) {
            return nullptr;
        }
        if (nameLength > GetRemaining()) {
            return failAtStart(ArchiveError::kLengthTooLarge);
        }
        std::string name(nameLength, '\0');
        if (!Get(name.data(), nameLength)) {
            return nullptr;
        }
        runtimeClass = CRuntimeClass::FromName(name);
        if (runtimeClass == nullptr) {
            return failAtStart(ArchiveError::kUnknownClass);
        }
        if (schema != runtimeClass->m_wSchema) {
            return failAtStart(ArchiveError::kBadSchema);
        }
        m_LoadedClasses.emplace(m_ulNextIndex++, runtimeClass);
    } else {
        // Only class indexes are entered in this map, so a reference that carries an object's
        // index is not found either.
        auto found = m_LoadedClasses.find(x & ~kClassBit);
        if (found != m_LoadedClasses.end()) {
            runtimeClass = found->second;
        }
        if (runtimeClass == nullptr) {
            return failAtStart(ArchiveError::kBadClassIndex);
        }
    }
    // Comparing addresses works because each class has one static descriptor. A derived class
    // would be refused too.
    if (runtimeClass != &expected) {
        return failAtStart(ArchiveError::kWrongClass);
    }
    if (m_ulNextIndex >= kMaxIndex) {
        // Later class references could not be told from object references.
        return failAtStart(ArchiveError::kCountTooLarge);
    }
    std::unique_ptr<CObject> object(runtimeClass->CreateObject());
    if (object == nullptr) {
        return failAtStart(ArchiveError::kUnknownClass);
    }
    // Counted before Serialize, as in WriteObject, so nested records resolve to the same indexes.
    ++m_ulNextIndex;
    // On failure the unique_ptr deletes the half-read object, so callers never see one.
    if (!object->Serialize(*this)) {
        return nullptr;
    }
    return object;
}
