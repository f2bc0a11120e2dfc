// Exports of a container's mail users: each is opened and read with one
// GetProps, then written at once (nothing is gathered), in one of three
// formats. Progress ("exported N of M", at most ten times a second) goes to
// stderr only while it is a terminal.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "addressbook.h"
#include "fields.h"

namespace mtab {

// Where an export writes, and the warning it gives once.
class Sink {
public:
    // bQuiet: no warning.
    Sink(std::FILE* file, bool bQuiet) : m_file(file), m_bWarned(bQuiet) {}
    // Writes bytes; false once writing failed.
    bool Write(const std::string& text);
    bool Failed() const { return m_bFailed; }
    // Text written as UTF-8: bytes that are not become U+FFFD, and the
    // first time that happens a warning goes to stderr.
    std::string Utf8(const std::string& text);

private:
    std::FILE* m_file;  // null: standard output through Print
    bool m_bFailed = false;
    bool m_bWarned;
};

class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    virtual void Begin(Sink& sink) { (void)sink; }
    virtual void Write(Sink& sink, const Person& person) = 0;
};

std::unique_ptr<ExportWriter> MakeVCardWriter();
// strBaseDn: the DN the entries go under (already escaped).
std::unique_ptr<ExportWriter> MakeLdifWriter(const std::string& strBaseDn);
std::unique_ptr<ExportWriter> MakeCsvWriter();

// One RDN value escaped as RFC 4514 wants it.
std::string EscapeDnValue(const std::string& value);

// Writes every mail user of the container (lists are skipped); bQuiet
// shows no progress.
Result Export(AddressBook& book, IABContainer* container, ExportWriter& writer, Sink& sink,
              bool bQuiet);

}  // namespace mtab
