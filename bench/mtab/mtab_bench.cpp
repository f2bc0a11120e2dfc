// mtab_bench PROFILE CONTAINER: logs on, finds the container and reads its
// contents with the columns `mtab list` asks for, in windows of QueryRows,
// keeping nothing; prints the rows read and the seconds the reading took
// (logon included, as `mtab list` has it).
#include <chrono>
#include <cstdio>

#include "addressbook.h"
#include "mapi/mapitags.h"
#include "naming.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mtab_bench PROFILE CONTAINER\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    mtab::AddressBook book;
    std::vector<mtab::ContainerRow> hierarchy;
    mtab::NamedEntry named;
    mapi::ComPtr<IABContainer> container;
    if (book.Open(argv[1]) || book.Hierarchy(&hierarchy) ||
        mtab::FindContainer(book, hierarchy, argv[2], &named) ||
        book.OpenContainer(named.entryId, &container)) {
        std::fprintf(stderr, "mtab_bench: cannot open %s\n", argv[2]);
        return 1;
    }
    unsigned long rows = 0;
    mtab::Result failure =
        book.ForEachContentRow(container.get(),
                               {PR_ENTRYID, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS,
                                PR_DISPLAY_TYPE, PR_OBJECT_TYPE},
                               [&](const SRow&) {
                                   ++rows;
                                   return true;
                               });
    if (failure) {
        std::fprintf(stderr, "mtab_bench: %s\n", failure->strWhat.c_str());
        return 1;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lu %.6f\n", rows, seconds);
    return 0;
}
