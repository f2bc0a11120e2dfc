// Mapping of driver types to logical field types, and the text forms of
// dates and times.
#ifndef ENGINE_SRC_FIELDTYPES_H_
#define ENGINE_SRC_FIELDTYPES_H_

#include <cstdint>
#include <string_view>

#include "engine/dbitypes.h"

namespace engine {

// A column's logical type with its length (bytes of the inline part of a
// record for strings and bytes) and units.
struct FieldType {
    std::uint16_t type = fldZSTRING;
    std::uint32_t length = kDefaultFieldLength;
    std::int16_t units1 = 0;
    std::int16_t units2 = 0;
};

// SQLite: from a declared column type such as "VARCHAR(40)"; "" (an
// expression's column, which has none) is text.
FieldType FieldTypeFromDeclared(std::string_view declared);

// PostgreSQL: from a type OID and type modifier.
FieldType FieldTypeFromPostgres(std::uint32_t oid, int typmod);

// "YYYY-MM-DD" (a time part may follow) to days since 1970-01-01.
[[nodiscard]] bool ParseDate(std::string_view text, std::int32_t* days);

// "HH:MM[:SS[.fraction]]" (a zone may follow) to milliseconds since midnight.
[[nodiscard]] bool ParseTime(std::string_view text, std::int32_t* milliseconds);

// "YYYY-MM-DD[ T]HH:MM[:SS[.fraction]][Z|±HH[:MM]]" to microseconds since
// 1970-01-01 00:00 (UTC when a zone is given).
[[nodiscard]] bool ParseTimestamp(std::string_view text, std::int64_t* microseconds);

}  // namespace engine

#endif  // ENGINE_SRC_FIELDTYPES_H_
