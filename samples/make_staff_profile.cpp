// Writes the sample mapping profile over the sample staff database: the
// people of alias "staff" as an address book with a container per
// department (read from the database), one for contractors, a list of the
// software engineers under Engineering and a container of the Paris office
// under Sales.
//
// Usage: make_staff_profile OUTPUT.mtp   (MT_ENGINE_CONFIG names the alias)
// The file is written beside OUTPUT and renamed over it (files::ReplaceFile),
// so a failed run leaves no partial profile behind.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/replace.h"
#include "mtdb32/BdeDatabase.h"
#include "mtdb32/BdeTable.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"
#include "mtprof32/PropTagTable.h"

namespace {

constexpr const char* kAlias = "staff";

// Property identifier and the expression that yields it.
const std::pair<std::int16_t, const char*> kMappings[] = {
    {137, "people.surname"},
    {116, "people.given_name"},
    {121, "people.initials"},
    {138, "people.title"},
    {114, "people.email"},
    {110, "people.company"},
    {106, "people.phone_business"},
    {132, "people.street"},
    {133, "people.postal_code"},
    {124, "people.city"},
    {111, "people.country"},
    {112, "(SELECT d.name FROM departments d WHERE d.dept_id = people.dept_id)"},
};

struct Department {
    std::string strId;
    std::string strName;
};

// The departments in dept_id order, or false with a message.
bool ReadDepartments(std::vector<Department>* pDepartments, std::string* pError) {
    CBdeDatabase database;
    unsigned short result =
        database.Open(kAlias, nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr, nullptr);
    if (result != 0) {
        *pError = std::string("cannot open alias 'staff': ") + database.GetErrorString(result);
        return false;
    }
    CBdeSQLQuery query(&database);
    result = query.Open("SELECT dept_id, name FROM departments ORDER BY dept_id");
    if (result != 0) {
        *pError = std::string("cannot read the departments: ") + query.GetErrorString(result);
        return false;
    }
    while ((result = query.GetNextRecord(dbiNOLOCK)) == 0) {
        CBdeFieldValue id, name;
        if (query.GetFieldValue(0, &id) != 0 || query.GetFieldValue(1, &name) != 0) {
            break;
        }
        Department department;
        department.strId = (id.m_nType == 1 || id.m_nType == 9) && id.m_pData
                               ? id.m_pData
                               : std::to_string(id.m_lValue);
        department.strName = name.m_pData ? name.m_pData : "";
        pDepartments->push_back(department);
    }
    if (result != DBIERR_EOF) {
        *pError = std::string("cannot read the departments: ") + query.GetErrorString(result);
        return false;
    }
    // Everything needed has been read: the closes change nothing of it.
    (void)query.Close(0);
    (void)database.Close();
    return true;
}

void AddItem(CDataManager& model, std::uint32_t id, std::int16_t type, const char* name,
             const std::string& condition) {
    model.AddContainer(new CContExp(id, type, name, condition));
}

void BuildModel(CDataManager& model, const std::vector<Department>& departments) {
    model.m_strDataSource = kAlias;
    // People with the same names still come in one fixed order: the list
    // ends on the unique key, as PostgreSQL needs for stable positions.
    model.m_strOrderBy = "people.surname, people.given_name, people.person_id";
    for (const auto& [propId, expression] : kMappings) {
        model.AddPropToMap(
            new CPropExp(propId, mtprof::FindPropTagEntry(propId)->ulPropTag, expression));
    }
    model.AddTable("people");
    AddItem(model, 0, kContainerType, kRootContainerName, "");
    for (const Department& department : departments) {
        const std::uint32_t id = model.DefineNewContainerId(1, 0);
        AddItem(model, id, kContainerType, department.strName.c_str(),
                "people.dept_id = " + department.strId);
        const unsigned number = ContainerNumber(id);
        if (department.strName == "Engineering") {
            AddItem(model, model.DefineNewContainerId(2, static_cast<unsigned char>(number)),
                    kDistributionListType, "Software Engineers",
                    "people.title = 'Software Engineer'");
        }
        if (department.strName == "Sales") {
            AddItem(model, model.DefineNewContainerId(2, static_cast<unsigned char>(number)),
                    kContainerType, "Sales Paris", "people.city = 'Paris'");
        }
    }
    AddItem(model, model.DefineNewContainerId(1, 0), kContainerType, "Contractors",
            "people.dept_id IS NULL");
}

bool WriteModel(CDataManager& model, const std::string& path, std::string* pError) {
    auto serialize = [&](int fd, std::string* pWhy) {
        const int copy = ::dup(fd);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            copy >= 0 ? ::fdopen(copy, "wb") : nullptr, &std::fclose);
        if (!file) {
            if (copy >= 0) {
                ::close(copy);
            }
            return false;
        }
        CArchive archive(file.get(), CArchive::Mode::kStore);
        const bool written = model.Serialize(archive) && archive.Close();
        *pWhy = archive.GetErrorText();
        return std::fclose(file.release()) == 0 && written;
    };
    std::string error;
    if (!files::ReplaceFile(path, files::NewFileMode(), serialize, &error)) {
        *pError = "cannot write " + path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.mtp\n", argv[0]);
        return 2;
    }
    std::vector<Department> departments;
    std::string error;
    CDataManager model;
    if (!ReadDepartments(&departments, &error)) {
        std::fprintf(stderr, "make_staff_profile: %s\n", error.c_str());
        return 1;
    }
    BuildModel(model, departments);
    if (!WriteModel(model, argv[1], &error)) {
        std::fprintf(stderr, "make_staff_profile: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
