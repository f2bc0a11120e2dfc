// Types, result codes and records of the database engine.
//
// The engine serves databases named by aliases (see dbi.h) through two
// drivers: SQLite (the embedded default) and PostgreSQL. Every operation
// returns a DBIResult, 0 on success; DbiGetErrorString turns any code into
// text. Handles are opaque pointers that the engine creates and destroys.
//
// Logical field types. Each column of a table or result gets one code:
//
//   code  name             SQLite declared type (case-insensitive)     PostgreSQL type (OID)
//   ----  ---------------  ------------------------------------------  ------------------------
//    1    fldZSTRING       CHAR, VARCHAR, TEXT, CLOB, STRING, unknown  char(18), name(19),
//                          names; every expression (no declared        text(25), bpchar(1042),
//                          type), whatever its values' storage         varchar(1043), and every
//                          classes                                     type not listed here
//    2    fldDATE          DATE                                        date(1082)
//    3    fldBLOB          BLOB                                        bytea(17)
//    4    fldBOOL          BOOL, BOOLEAN                               bool(16)
//    5    fldINT16         SMALLINT, INT2, TINYINT                     int2(21)
//    6    fldINT32         INT, INTEGER, INT4, MEDIUMINT               int4(23)
//    7    fldFLOAT         REAL, FLOAT, DOUBLE                         float4(700), float8(701)
//    8    fldBCD           NUMERIC, DECIMAL, MONEY                     numeric(1700), money(790)
//    9    fldBYTES         BINARY(n), VARBINARY(n), BYTES(n)           bit(n) (n/8 bytes, rounded
//    up)
//   10    fldTIME          TIME                                        time(1083), timetz(1266)
//   11    fldTIMESTAMP     DATETIME, TIMESTAMP                         timestamp(1114),
//                                                                      timestamptz(1184)
//   12    fldUINT16        UNSIGNED SMALLINT                           (none)
//   13    fldUINT32        UNSIGNED INT, UNSIGNED INTEGER              oid(26)
//   18    fldINT64         BIGINT, INT8                                int8(20)
//
// An SQLite expression column (COALESCE(grade, '-'), count(*), a CAST) has
// no declared type and is text: SQLite converts a value of every storage
// class to text, so the column's type never depends on which row comes
// first. PostgreSQL gives every expression its type.
//
// A column whose declared type names a length, as in VARCHAR(40) or
// BINARY(4), has that length; strings and bytes without one have
// kDefaultFieldLength. PostgreSQL reports lengths through the type modifier.
// A field length is a size for display and for the inline part of a record:
// values longer than it are never cut (see DbiGetFieldLength).
//
// Values as DbiGetField delivers them:
//   fldZSTRING, fldBCD   zero-terminated text (BCD as its decimal text)
//   fldBYTES, fldBLOB    the raw bytes, DbiGetFieldLength of them
//   fldBOOL              int16_t, 0 or 1
//   fldINT16 / fldUINT16 int16_t / uint16_t
//   fldINT32 / fldUINT32 int32_t / uint32_t
//   fldINT64             int64_t
//   fldFLOAT             double
//   fldDATE              int32_t, days since 1970-01-01
//   fldTIME              int32_t, milliseconds since midnight
//   fldTIMESTAMP         int64_t, microseconds since 1970-01-01 00:00 (as stored;
//                        PostgreSQL timestamptz in UTC)
// A blank (SQL NULL) value sets the blank flag and writes zeros: an empty
// text for strings.
#ifndef ENGINE_DBITYPES_H_
#define ENGINE_DBITYPES_H_

#include <cstdint>

using DBIResult = std::uint16_t;

struct DbiSession;
struct DbiDatabase;
struct DbiCursor;
using hDBISes = DbiSession*;
using hDBIDb = DbiDatabase*;
using hDBICur = DbiCursor*;
// Any engine object whose properties DbiSetProp / DbiGetProp reach.
using hDBIObj = void*;

// Result codes.
constexpr DBIResult DBIERR_NONE = 0;
constexpr DBIResult DBIERR_NOTINITIALIZED = 0x2101;     // DbiInit has not succeeded
constexpr DBIResult DBIERR_INVALIDHNDL = 0x2102;        // null or closed handle
constexpr DBIResult DBIERR_INVALIDPARAM = 0x2103;       // argument out of range
constexpr DBIResult DBIERR_NOMEMORY = 0x2104;           // allocation failed
constexpr DBIResult DBIERR_INVALIDVERSION = 0x2105;     // DbiInit with another interface version
constexpr DBIResult DBIERR_NOTSUPPORTED = 0x2106;       // operation not available on this object
constexpr DBIResult DBIERR_BOF = 0x2201;                // moved before the first row
constexpr DBIResult DBIERR_EOF = 0x2202;                // no further row
constexpr DBIResult DBIERR_NOCURRREC = 0x2203;          // no current row
constexpr DBIResult DBIERR_STALERECORD = 0x2204;        // record buffer is not the current row
constexpr DBIResult DBIERR_NOCONFIG = 0x2301;           // configuration file missing/unreadable
constexpr DBIResult DBIERR_BADCONFIG = 0x2302;          // configuration file malformed
constexpr DBIResult DBIERR_UNKNOWNDB = 0x2303;          // no such alias
constexpr DBIResult DBIERR_NODEFAULTDB = 0x2304;        // no default alias configured
constexpr DBIResult DBIERR_UNKNOWNDRIVER = 0x2305;      // driver type not known
constexpr DBIResult DBIERR_CANTOPENDB = 0x2401;         // driver could not open the database
constexpr DBIResult DBIERR_INVALIDPASSWORD = 0x2402;    // authentication failed
constexpr DBIResult DBIERR_SERVERUNAVAILABLE = 0x2403;  // server not reachable
constexpr DBIResult DBIERR_SQLERROR = 0x2501;           // statement failed (driver message)
constexpr DBIResult DBIERR_READONLYDB = 0x2502;         // write refused: opened read-only
constexpr DBIResult DBIERR_MULTIPLESTMTS = 0x2503;      // more than one statement in the text
constexpr DBIResult DBIERR_NOSUCHTABLE = 0x2504;        // table not found
constexpr DBIResult DBIERR_EMPTYSTMT = 0x2505;          // no statement in the text
constexpr DBIResult DBIERR_DRIVERERROR = 0x2506;        // other driver failure (driver message)
constexpr DBIResult DBIERR_NULINSQL = 0x2507;           // statement text holds a NUL byte (mtdb32)
constexpr DBIResult DBIERR_OUTOFRANGE = 0x2601;         // value does not fit the field type
constexpr DBIResult DBIERR_DBNOTOPEN = 0x3101;          // database is not open (mtdb32)
constexpr DBIResult DBIERR_NOFIELDDESCS = 0x2711;       // no field descriptions (mtdb32)

// Logical field types (see the table above).
constexpr std::uint16_t fldUNKNOWN = 0;
constexpr std::uint16_t fldZSTRING = 1;
constexpr std::uint16_t fldDATE = 2;
constexpr std::uint16_t fldBLOB = 3;
constexpr std::uint16_t fldBOOL = 4;
constexpr std::uint16_t fldINT16 = 5;
constexpr std::uint16_t fldINT32 = 6;
constexpr std::uint16_t fldFLOAT = 7;
constexpr std::uint16_t fldBCD = 8;
constexpr std::uint16_t fldBYTES = 9;
constexpr std::uint16_t fldTIME = 10;
constexpr std::uint16_t fldTIMESTAMP = 11;
constexpr std::uint16_t fldUINT16 = 12;
constexpr std::uint16_t fldUINT32 = 13;
constexpr std::uint16_t fldINT64 = 18;

// Length of strings and bytes whose type names none.
constexpr std::uint32_t kDefaultFieldLength = 255;

constexpr int DBIMAXNAMELEN = 63;      // alias, driver and field names
constexpr int DBIMAXTBLNAMELEN = 260;  // table names
constexpr int DBIMAXPATHLEN = 260;     // file paths and connection descriptions
constexpr int DBIMAXMSGLEN = 127;      // error texts (buffer of DBIMAXMSGLEN + 1)

// The interface version DbiInit accepts.
constexpr std::uint16_t DBIINTFVER = 400;

// Session property: which places the session reads its alias configuration
// from, a mask of the cfgFROM* bits. DbiInit sets all three.
constexpr std::uint32_t sesCFGMODE = 0x2000C;
constexpr std::uint32_t cfgFROMENV = 1;   // the file named by MT_ENGINE_CONFIG
constexpr std::uint32_t cfgFROMXDG = 2;   // under $XDG_CONFIG_HOME (default ~/.config)
constexpr std::uint32_t cfgFROMDIRS = 4;  // under each of $XDG_CONFIG_DIRS (default /etc/xdg)
constexpr std::uint32_t cfgFROMALL = 7;

enum DBIOpenMode : int { dbiREADWRITE = 0, dbiREADONLY = 1 };
enum DBIShareMode : int { dbiOPENSHARED = 0, dbiOPENEXCL = 1 };
// Translation of field values. The engine always delivers logical values,
// so every mode reads the same.
enum XLTMode : int { xltNONE = 0, xltRECORD = 1, xltFIELD = 2 };
// Record locks. The engine reads without locking; every mode reads the same.
enum DBILockType : int { dbiNOLOCK = 0, dbiREADLOCK = 1, dbiWRITELOCK = 2 };
enum DBIQryLang : int { qrylangQBE = 1, qrylangSQL = 2 };

// Description of one field of a cursor. For an open-database option,
// szName is the option's name and iOffset its zero-terminated value's
// offset in the option values.
struct FLDDesc {
    std::uint16_t iFldNum;           // field number, from 1
    char szName[DBIMAXNAMELEN + 1];  // column name (cut to fit: a label only)
    std::uint16_t iFldType;          // logical type code
    std::uint16_t iSubType;          // 0
    std::int16_t iUnits1;            // characters or bytes for strings and bytes;
                                     // precision for BCD
    std::int16_t iUnits2;            // scale for BCD
    std::uint32_t iOffset;           // where the value starts in a record buffer
    std::uint32_t iLen;              // field length in bytes (see the note above)
    std::uint32_t iNullOffset;       // where the value's blank flag lies
};

// Properties of a cursor.
struct CURProps {
    char szName[DBIMAXTBLNAMELEN + 1];    // table name; "" for a query or a list
    char szTableType[DBIMAXNAMELEN + 1];  // "SQLITE", "POSTGRES" or "LIST"
    std::uint16_t iFields;                // number of fields
    std::uint32_t iRecBufSize;            // bytes of one record buffer
    std::uint32_t iSeqNums;               // 1: rows have sequence numbers (positions)
    std::int16_t bReadOnly;               // the cursor's database is read-only
    std::int16_t bUniDirectional;         // opened unidirectional
    DBIOpenMode eOpenMode;
    DBIShareMode eShareMode;
    XLTMode exltMode;
};

// Properties of the row in a record buffer.
struct RECProps {
    std::uint32_t iSeqNum;     // position of the row, from 1
    std::uint32_t iPhyRecNum;  // same as iSeqNum
    std::uint16_t iRecStatus;  // 0
    std::int16_t bSeqNumChanged;
    std::int16_t bDeleteFlag;
};

// One alias of the database list. A list cursor's record is this struct.
struct DBDesc {
    char szName[DBIMAXNAMELEN + 1];     // alias name
    char szText[DBIMAXPATHLEN + 1];     // description from the configuration
    char szPhyName[DBIMAXPATHLEN + 1];  // file path, or connection keywords without secrets
    char szDbType[DBIMAXNAMELEN + 1];   // "SQLITE" or "POSTGRES"
};

// One table or view of the table list. A table-list cursor's record is this
// struct; iFields is filled only for a list opened extended.
struct TBLExtDesc {
    char szName[DBIMAXTBLNAMELEN + 1];  // table name
    char szType[DBIMAXNAMELEN + 1];     // "TABLE" or "VIEW"
    std::int16_t bView;                 // non-zero for a view
    std::int16_t bSystem;               // non-zero for one of the engine's system tables
    std::uint16_t iFields;              // number of columns (extended lists only)
};

// Process-wide facts about the engine.
struct SYSInfo {
    std::int16_t bUp;              // DbiInit has succeeded and DbiExit not yet
    std::uint32_t iInitCount;      // successful starts since the process began
    std::uint32_t iOpenDatabases;  // databases open now
    std::uint32_t iOpenCursors;    // cursors open now
};

#endif  // ENGINE_DBITYPES_H_
