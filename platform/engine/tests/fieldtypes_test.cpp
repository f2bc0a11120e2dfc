// Driver types to logical field types, and date and time texts.
#include "fieldtypes.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Table-driven checks of the conversions both drivers feed: a declared SQLite type or a PostgreSQL
// type OID becomes a logical type with a length, and date and time texts become integers. The two
// tables agree where the drivers meet, for example 255 for text without a length and 0 for a blob.
// Each failure prints the input that caused it.
TEST(FieldTypesTest, SqliteDeclaredTypes) {
    struct Case {
        const char* declared;
        std::uint16_t type;
        std::uint32_t length;
    } cases[] = {
        {"VARCHAR(40)", fldZSTRING, 40},
        {"character varying(12)", fldZSTRING, 12},
        {"TEXT", fldZSTRING, 255},
        {"", fldZSTRING, 255},
        {"SMALLINT", fldINT16, 2},
        {"INTEGER", fldINT32, 4},
        {"int", fldINT32, 4},
        {"BIGINT", fldINT64, 8},
        {"UNSIGNED SMALLINT", fldUINT16, 2},
        {"UNSIGNED INTEGER", fldUINT32, 4},
        {"BINARY(4)", fldBYTES, 4},
        {"BLOB", fldBLOB, 0},
        {"BOOLEAN", fldBOOL, 2},
        {"REAL", fldFLOAT, 8},
        {"DOUBLE PRECISION", fldFLOAT, 8},
        {"NUMERIC(10,2)", fldBCD, 12},
        {"DATE", fldDATE, 4},
        {"TIME", fldTIME, 4},
        {"DATETIME", fldTIMESTAMP, 8},
        {"TIMESTAMP", fldTIMESTAMP, 8},
        {"JSON", fldZSTRING, 255},
    };
    for (const Case& c : cases) {
        FieldType field = FieldTypeFromDeclared(c.declared);
        EXPECT_EQ(field.type, c.type) << c.declared;
        EXPECT_EQ(field.length, c.length) << c.declared;
    }
}

TEST(FieldTypesTest, PostgresTypeOids) {
    struct Case {
        std::uint32_t oid;
        // PostgreSQL's type modifier, -1 when the column has none. For character types it is the
        // length plus 4, so 44 gives 40 and 9 gives 5. Numeric packs precision and scale into the
        // high and low 16 bits, also plus 4. Bit strings store the plain bit count, which rounds
        // up to bytes: 12 bits need 2.
        int typmod;
        std::uint16_t type;
        std::uint32_t length;
    } cases[] = {
        {16, -1, fldBOOL, 2},
        {17, -1, fldBLOB, 0},
        {20, -1, fldINT64, 8},
        {21, -1, fldINT16, 2},
        {23, -1, fldINT32, 4},
        {25, -1, fldZSTRING, 255},
        {26, -1, fldUINT32, 4},
        {700, -1, fldFLOAT, 8},
        {701, -1, fldFLOAT, 8},
        {1043, 44, fldZSTRING, 40},
        {1043, -1, fldZSTRING, 255},
        {1042, 9, fldZSTRING, 5},
        {1082, -1, fldDATE, 4},
        {1083, -1, fldTIME, 4},
        {1114, -1, fldTIMESTAMP, 8},
        {1184, -1, fldTIMESTAMP, 8},
        {1560, 32, fldBYTES, 4},
        {1560, 12, fldBYTES, 2},
        {1700, (10 << 16 | 2) + 4, fldBCD, 12},
        {2950, -1, fldZSTRING, 255},
    };
    for (const Case& c : cases) {
        FieldType field = FieldTypeFromPostgres(c.oid, c.typmod);
        EXPECT_EQ(field.type, c.type) << c.oid;
        EXPECT_EQ(field.length, c.length) << c.oid;
    }
}

TEST(FieldTypesTest, DateAndTimeTexts) {
    std::int32_t days = 0;
    EXPECT_TRUE(ParseDate("1970-01-01", &days));
    EXPECT_EQ(days, 0);
    EXPECT_TRUE(ParseDate("2024-02-29", &days));
    // Days since 1970-01-01: 19723 up to the start of 2024, then 31 for January and 28 more to
    // reach the 29th.
    EXPECT_EQ(days, 19782);
    EXPECT_TRUE(ParseDate("1969-12-31", &days));
    // Dates before 1970 count downwards, so a negative result is valid and failure shows only in
    // the return value.
    EXPECT_EQ(days, -1);
    EXPECT_FALSE(ParseDate("2024-13-01", &days));
    EXPECT_FALSE(ParseDate("yesterday", &days));

    std::int32_t ms = 0;
    EXPECT_TRUE(ParseTime("07:30:15.250", &ms));
    // Milliseconds since midnight, here 27015250.
    EXPECT_EQ(ms, (7 * 3600 + 30 * 60 + 15) * 1000 + 250);
    EXPECT_FALSE(ParseTime("7.30", &ms));

    std::int64_t us = 0;
    EXPECT_TRUE(ParseTimestamp("1970-01-02 00:00:01", &us));
    EXPECT_EQ(us, (86400LL + 1) * 1000000);
    EXPECT_TRUE(ParseTimestamp("1970-01-01T02:00:00+02", &us));
    // The offset is subtracted to reach UTC: 02:00 at +02 is midnight, hence 0.
    EXPECT_EQ(us, 0);
    EXPECT_TRUE(ParseTimestamp("1970-01-01 00:00:00.5Z", &us));
    // The fraction is scaled by its digits: .5 is half a second, not 5 microseconds.
    EXPECT_EQ(us, 500000);
    EXPECT_FALSE(ParseTimestamp("1970-01-01 noon", &us));
}

}  // namespace
}  // namespace engine
