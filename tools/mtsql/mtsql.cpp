// mtsql: opens a database through an engine alias, lists its tables and
// prints the rows of one statement.
//
//   mtsql [-a ALIAS] [-w] [-p] [-n ROWS] [SQL]
//
// Without -a the engine's default database is opened; without SQL the rows
// of the first table are printed. -w opens read-write (default read-only);
// -p reads a password from the first line of standard input; -n caps the
// rows printed (default 1000).
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "mtdb32/mtdb32.h"
#include "secret/secret_buffer.h"

namespace {

// The defaults are what a call without options means. An empty alias or statement stands for "not
// given", and m_nRows limits what is printed, not what is read.
struct Options {
    std::string m_strAlias;
    bool m_bReadWrite = false;
    bool m_bPassword = false;
    long m_nRows = 1000;
    std::string m_strSql;
};

// The caller picks the stream: standard output for requested help, standard error after a mistake.
void Usage(std::FILE* stream) {
    std::fprintf(stream, "usage: mtsql [-a ALIAS] [-w] [-p] [-n ROWS] [SQL]\n");
}

void Help() {
    Usage(stdout);
    std::fputs(
        "\n"
        "Opens a database through an engine alias, lists its tables and prints the\n"
        "rows of one statement (without SQL, the rows of the first table).\n"
        "\n"
        "  -a ALIAS    the alias to open (default: the engine's default database)\n"
        "  -w          open read-write (default read-only)\n"
        "  -p          read a password from the first line of standard input\n"
        "  -n ROWS     print at most ROWS rows (default 1000)\n"
        "  -h, --help  print this help and exit\n"
        "\n"
        "Exit status: 0 done, 1 the database or statement failed, 2 usage.\n",
        stdout);
}

// False with *exitCode set when the program should end now: 0 after the
// help, 2 on a usage error.
bool ParseOptions(int argc, char** argv, Options* options, int* exitCode) {
    // getopt knows short options only, so --help is looked for beforehand, and it wins over
    // mistakes elsewhere: "-n x --help" prints the help. The search stops at "--", after which the
    // words are operands.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Help();
            *exitCode = 0;
            return false;
        }
    }
    *exitCode = 2;
    int opt;
    while ((opt = getopt(argc, argv, "a:wpn:h")) != -1) {
        switch (opt) {
            case 'a':
                options->m_strAlias = optarg;
                break;
            case 'w':
                options->m_bReadWrite = true;
                break;
            case 'p':
                options->m_bPassword = true;
                break;
            case 'n': {
                char* end = nullptr;
                options->m_nRows = std::strtol(optarg, &end, 10);
                // end must reach the end of the argument, so "5x" is refused, as is "-1". 0 is
                // allowed and prints the header without rows.
                if (*end != '\0' || options->m_nRows < 0) {
                    std::fprintf(stderr, "mtsql: -n takes a row count\n");
                    return false;
                }
                break;
            }
            case 'h':
                Help();
                *exitCode = 0;
                return false;
            default:
                // getopt has already printed what was wrong, so the usage line is enough.
                Usage(stderr);
                return false;
        }
    }
    // optind is the first argument that is not an option. At most one may remain: with argc 4 and
    // optind 2, 3 < 4 means two words are left, usually a statement without quotes.
    if (optind + 1 < argc) {
        std::fprintf(stderr, "mtsql: give the statement as one argument (quote it)\n");
        return false;
    }
    if (optind < argc) {
        options->m_strSql = argv[optind];
    }
    return true;
}

// Columns of text in UTF-8: width in characters, not bytes.
std::size_t DisplayWidth(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "Müller" has 7 bytes
    // and a width of 6.
    std::size_t width = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

// Works in years that begin on 1 March, which puts the leap day last, and in eras of 400 years,
// which all have 146097 days. Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10,
// and so 1970-01-01.
std::string FormatDate(std::int32_t days) {
    // Civil date from days since 1970-01-01.
    std::int64_t z = static_cast<std::int64_t>(days) + 719468;
    // Division truncates toward zero, so a negative z is shifted to round down: z = -1 gives era
    // -1 and doe 146096, the last day of that era. This keeps doe from 0 to 146096, as the
    // unsigned arithmetic below needs.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The year of the era, 0 to 399. The added and subtracted terms take out the leap days, so
    // that dividing by 365 doesn't run ahead near the end of a year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0. Five months from March have 153 days, and this line and the
    // next use that pattern to find month and day without a table.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year that began before them, so they add one to the
    // year.
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04" PRId64 "-%02u-%02u", y, m, d);
    return buffer;
}

// The text of column `column` of the query's current row.
std::string CellText(CBdeSQLQuery& query, int column) {
    const FLDDesc& field = query.m_pFldDescs[column];
    // The engine numbers fields from 1, the descriptors are indexed from 0.
    unsigned short number = static_cast<unsigned short>(column + 1);
    unsigned int length = 0;
    unsigned short result = query.GetFieldLength(number, query.m_pRecBuf, &length);
    if (result != DBIERR_NONE) {
        return "?";
    }
    // The 16 spare zero bytes end a text that fills all of length, and keep the fixed-size copies
    // below, at most 8 bytes, inside the buffer even when length is 0.
    std::vector<unsigned char> buffer(length + 16, 0);
    int blank = 0;
    result = query.GetField(number, query.m_pRecBuf, buffer.data(), &blank);
    if (result != DBIERR_NONE) {
        return "?";
    }
    // Tested before the type, as a blank field has no value to format.
    if (blank) {
        return "NULL";
    }
    char text[64];
    // The argument only supplies the type to read. memcpy is used because the byte buffer may not
    // be accessed as another type through a cast pointer.
    auto as = [&](auto value) {
        std::memcpy(&value, buffer.data(), sizeof value);
        return value;
    };
    switch (field.iFldType) {
        case fldZSTRING:
        case fldBCD:
            return reinterpret_cast<const char*>(buffer.data());
        case fldBYTES:
        case fldBLOB: {
            std::string hex = "x'";
            // Bytes 0a ff give x'0aff'; an empty value gives x''.
            for (unsigned int i = 0; i < length; ++i) {
                std::snprintf(text, sizeof text, "%02x", buffer[i]);
                hex += text;
            }
            return hex + "'";
        }
        case fldBOOL:
            return as(std::int16_t{}) ? "true" : "false";
        case fldINT16:
            return std::to_string(as(std::int16_t{}));
        case fldUINT16:
            return std::to_string(as(std::uint16_t{}));
        case fldINT32:
            return std::to_string(as(std::int32_t{}));
        case fldUINT32:
            return std::to_string(as(std::uint32_t{}));
        case fldINT64:
            return std::to_string(as(std::int64_t{}));
        case fldFLOAT:
            // 15 digits keep a decimal such as 0.1 as typed, where 17 would print
            // 0.10000000000000001.
            std::snprintf(text, sizeof text, "%.15g", as(double{}));
            return text;
        case fldDATE:
            return FormatDate(as(std::int32_t{}));
        case fldTIME: {
            // Milliseconds since midnight: 3661500 gives 01:01:01, the half second being dropped.
            std::int32_t ms = as(std::int32_t{});
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60,
                          ms / 1000 % 60);
            return text;
        }
        case fldTIMESTAMP: {
            // Microseconds since 1970-01-01. Both divisions round down, so times before that stay
            // correct: -1 gives second -1, day -1 and clock 86399, which prints as 1969-12-31
            // 23:59:59.
            std::int64_t us = as(std::int64_t{});
            std::int64_t seconds = us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
            std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
            std::int64_t clock = seconds - days * 86400;
            std::snprintf(text, sizeof text, " %02d:%02d:%02d", static_cast<int>(clock / 3600),
                          static_cast<int>(clock / 60 % 60), static_cast<int>(clock % 60));
            return FormatDate(static_cast<std::int32_t>(days)) + text;
        }
        default:
            // The type's number is shown, so an unhandled type is visible in the output.
            std::snprintf(text, sizeof text, "(type %u)", field.iFldType);
            return text;
    }
}

// No row may have more cells than the header, because widths has one entry per header cell. main
// builds both from the same field count.
void PrintTable(const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(header.size(), 0);
    for (std::size_t i = 0; i < header.size(); ++i) {
        widths[i] = DisplayWidth(header[i]);
    }
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    }
    auto printRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                line += " | ";
            }
            line += row[i];
            // The last column isn't padded, which avoids trailing spaces. The unsigned subtraction
            // can't wrap, since widths holds the maximum over the header and all rows.
            if (i + 1 < row.size()) {
                line.append(widths[i] - DisplayWidth(row[i]), ' ');
            }
        }
        std::cout << line << '\n';
    };
    printRow(header);
    std::string rule;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // The joint is as wide as " | ", so the rule's crosses stand under the bars.
        rule += (i > 0 ? "-+-" : "") + std::string(widths[i], '-');
    }
    std::cout << rule << '\n';
    for (const auto& row : rows) {
        printRow(row);
    }
}

// Reads the first line of `fd` (without its end) into `password`, a byte
// at a time and unbuffered, so that no stream buffer keeps a copy. A line
// ended by the end of input counts. False on a read error or when memory
// for it cannot be had.
bool ReadPasswordLine(int fd, CSecretBuffer* password) {
    password->Clear();
    char c = 0;
    while (true) {
        ssize_t got = ::read(fd, &c, 1);
        // A signal interrupted the read before it got a byte; that is no error.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        // An empty line succeeds with an empty password, which main passes to the engine as no
        // password.
        if (got == 0 || c == '\n') {
            break;
        }
        if (!password->Append(c)) {
            return false;
        }
    }
    // When input ends without a newline, c still holds the password's last character.
    CSecretBuffer::Wipe(&c, 1);
    return true;
}

// Returns the exit status, so that a caller can report and leave in one statement. The object
// passed in is the one whose error text is looked up.
int Fail(CBdeEngineUser& user, const char* what, unsigned short result) {
    std::fprintf(stderr, "mtsql: %s - %s\n", what, user.GetErrorString(result));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int exitCode = 0;
    if (!ParseOptions(argc, argv, &options, &exitCode)) {
        return exitCode;
    }
    CSecretBuffer password;
    // Read before the database is opened, so a failed read makes no connection.
    if (options.m_bPassword && !ReadPasswordLine(STDIN_FILENO, &password)) {
        std::fprintf(stderr, "mtsql: can't read the password from standard input\n");
        return 1;
    }
    CBdeDatabase database;
    // Null selects the engine's default database. The pointer refers to the string in options,
    // which lives until main ends.
    const char* alias = options.m_strAlias.empty() ? nullptr : options.m_strAlias.c_str();
    unsigned short result = database.Open(
        alias, nullptr, options.m_bReadWrite ? dbiREADWRITE : dbiREADONLY, dbiOPENSHARED,
        password.Empty() ? nullptr : password.CStr(), 0, nullptr, nullptr);
    password.Clear();  // connected or not, it is not needed again
    std::string name = alias ? alias : "(default)";
    if (result != DBIERR_NONE) {
        std::string what = "can't open database '" + name + "'";
        return Fail(database, what.c_str(), result);
    }

    std::string firstTable;
    {
        // The block ends the table list's life before the query starts; only the first name is
        // kept.
        CBdeTblListTable tables(&database);
        result = tables.Open(0, 0, "*");
        if (result != DBIERR_NONE) {
            return Fail(database, "can't list the tables", result);
        }
        std::cout << "Tables of " << name << ":\n";
        while (tables.GetNextRecord() == DBIERR_NONE) {
            std::cout << "  " << tables.GetName() << (tables.m_TblDesc.bView ? "  (view)" : "")
                      << '\n';
            // Views are listed along with tables, so the first name may be a view's.
            if (firstTable.empty()) {
                firstTable = tables.GetName();
            }
        }
        std::cout << '\n';
    }

    std::string sql = options.m_strSql;
    if (sql.empty()) {
        // Without a statement and without tables there is nothing to print, which is no failure.
        if (firstTable.empty()) {
            return 0;
        }
        // The name is quoted as an SQL identifier, with each inner quote doubled: a"b becomes
        // "a""b". Without this, names with spaces or quotes would break the statement.
        std::string quoted = "\"";
        for (char c : firstTable) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        sql = "SELECT * FROM " + quoted + "\"";
    }
    std::cout << sql << "\n\n";
    CBdeSQLQuery query(&database);
    result = query.Open(sql.c_str());
    if (result != DBIERR_NONE) {
        return Fail(database, "the statement failed", result);
    }
    // Success without an open cursor means a statement such as an update, which has no rows to
    // print.
    if (!query.IsOpen()) {
        std::cout << "(the statement returns no rows)\n";
        return 0;
    }
    if (query.m_pFldDescs == nullptr) {
        return Fail(database, "can't describe the result", DBIERR_NOFIELDDESCS);
    }
    std::vector<std::string> header;
    for (int i = 0; i < query.m_CurProps.iFields; ++i) {
        header.push_back(query.m_pFldDescs[i].szName);
    }
    std::vector<std::vector<std::string>> rows;
    long count = 0;
    while ((result = query.GetNextRecord(dbiNOLOCK)) == DBIERR_NONE) {
        ++count;
        // Rows past the limit are still fetched, to get the full count, but not converted or
        // stored.
        if (count > options.m_nRows) {
            continue;
        }
        std::vector<std::string> row;
        for (int i = 0; i < query.m_CurProps.iFields; ++i) {
            row.push_back(CellText(query, i));
        }
        rows.push_back(std::move(row));
    }
    // The end of the rows is the one good way out of the loop. After another result the rows
    // already read are not printed, so a partial table can't pass for a whole one.
    if (result != DBIERR_EOF) {
        return Fail(database, "reading the rows failed", result);
    }
    // Printed after the last fetch, because the column widths depend on all the stored rows.
    PrintTable(header, rows);
    std::cout << '\n' << count << (count == 1 ? " row" : " rows");
    // With 1500 rows and the default limit this prints "1500 rows (1000 shown)".
    if (count > options.m_nRows) {
        std::cout << " (" << options.m_nRows << " shown)";
    }
    std::cout << '\n';
    return 0;
}
