// How the user names things on the command line.
//
// A CONTAINER is a path of display names from the top of the hierarchy
// ("Marrowby Tessaline/Sales"; the last step may be a distribution list in
// the container before it), a name unique among the hierarchy's
// containers, or the hexadecimal entry identifier that --json prints.
//
// An ENTRY is a hexadecimal entry identifier, a CONTAINER, CONTAINER/NAME
// (a name in that container's contents), or a name that the address book
// resolves to exactly one entry.
//
// Failures: not found (exit 3), ambiguous (exit 4).
#pragma once

#include <string>
#include <vector>

#include "addressbook.h"

namespace mtab {

struct NamedEntry {
    Bytes entryId;
    std::string strName;
    std::string strPath;  // for containers and lists: the hierarchy path
    bool bInHierarchy = false;
    LONG lDepth = -1;  // the hierarchy depth, -1 when not in it
};

Result FindContainer(AddressBook& book, const std::vector<ContainerRow>& hierarchy,
                     const std::string& strText, NamedEntry* pEntry);

Result FindEntry(AddressBook& book, const std::vector<ContainerRow>& hierarchy,
                 const std::string& strText, NamedEntry* pEntry);

}  // namespace mtab
