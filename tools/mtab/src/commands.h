// The commands of mtab. Each takes its parsed options and returns what
// went wrong, if anything; results go to standard output (output.h).
#pragma once

#include <string>
#include <vector>

#include "failure.h"

namespace mtab {

struct GlobalOptions {
    std::string strProfile;  // empty: the store's only profile
    bool bQuiet = false;
    bool bGui = false;
};

Result ProfileCreate(const GlobalOptions& global, const std::string& strName);
Result ProfileDelete(const GlobalOptions& global, const std::string& strName);
Result ProfileList(const GlobalOptions& global, bool bJson);

struct ServiceOptions {
    std::string strService;  // the registry key
    std::string strName;
    std::string strConfigFile;
    std::string strAlias;
    std::string strUser;
    bool bPasswordStdin = false;
    bool bNameSet = false, bConfigFileSet = false, bAliasSet = false, bUserSet = false;

    bool HasValues() const {
        return bNameSet || bConfigFileSet || bAliasSet || bUserSet || bPasswordStdin;
    }
};

Result ServiceAdd(const GlobalOptions& global, const ServiceOptions& options);
Result ServiceConfigure(const GlobalOptions& global, const ServiceOptions& options);

Result Hierarchy(const GlobalOptions& global, bool bJson);
Result List(const GlobalOptions& global, const std::string& strContainer, bool bJson);
Result Resolve(const GlobalOptions& global, const std::vector<std::string>& names, bool bJson);
Result Details(const GlobalOptions& global, const std::string& strEntry);
Result Sql(const GlobalOptions& global, const std::string& strContainer);

struct ExportOptions {
    std::string strContainer;
    std::string strFormat;  // vcard, ldif, csv
    std::string strOutput;  // empty or "-": standard output
    std::string strBaseDn;  // empty: ou=<container>,o=<service name>
};
Result ExportContainer(const GlobalOptions& global, const ExportOptions& options);

// The Qt renderer for --gui: false (with the reason) when no display can
// be reached; the program then exits 2. Without the GUI build always false.
bool StartGui(std::string* pReason);

}  // namespace mtab
