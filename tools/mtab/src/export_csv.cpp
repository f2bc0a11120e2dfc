// CSV (RFC 4180): a header of the 38 mappable properties' display names in
// identifier order, CRLF line ends, fields holding ',', '"', CR or LF
// quoted with quotes doubled.
#include "exporter.h"
#include "mtprof32/PropTagTable.h"

namespace mtab {
namespace {

std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

class CsvWriter : public ExportWriter {
public:
    void Begin(Sink& sink) override {
        std::string header;
        for (const mtprof::PropTagEntry& entry : mtprof::kPropTagEntries) {
            header += (header.empty() ? "" : ",") + Field(entry.pszDisplayName);
        }
        sink.Write(header + "\r\n");
    }
    void Write(Sink& sink, const Person& person) override {
        std::string line;
        bool first = true;
        for (const mtprof::PropTagEntry& entry : mtprof::kPropTagEntries) {
            if (!first) {
                line += ',';
            }
            first = false;
            line += Field(sink.Utf8(person.Get(entry.ulPropTag)));
        }
        sink.Write(line + "\r\n");
    }
};

}  // namespace

std::unique_ptr<ExportWriter> MakeCsvWriter() {
    return std::make_unique<CsvWriter>();
}

}  // namespace mtab
