// mtab: the address book on the command line.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "mtadbk32/tags.h"
#include "output.h"

namespace {

// Written out by hand, so it has to be changed together with ExitStatus and ExitFor.
constexpr const char* kExitCodes =
    "Exit status: 0 done, 1 failed, 2 usage, 3 not found, 4 ambiguous, 5 cancelled, 6 exists.\n"
    "resolve gives 4 if any name is ambiguous, else 3 if any is unknown.";

// Used for both "service add" and "service configure", which fill the same ServiceOptions. That
// works because a run parses only one of them.
void AddServiceValues(CLI::App* command, mtab::ServiceOptions* options) {
    // The default shown in the help is taken from strService at this moment, so the caller has to
    // set it before calling.
    command->add_option("--service", options->strService, "the registry's service key")
        ->capture_default_str();
    command->add_option("--name", options->strName, "the service's display name");
    command->add_option("--config-file", options->strConfigFile,
                        "the mapping profile (.mtp); made absolute");
    command->add_option("--alias", options->strAlias,
                        "the database alias (empty: the profile's own)");
    command->add_option("--user", options->strUser, "the database user name");
    command->add_flag("--password-stdin", options->bPasswordStdin,
                      "read the database password from the first line of standard input");
}

// An option given with an empty value and one not given both leave an empty string, so the count
// tells them apart: --alias "" sets bAliasSet, no --alias leaves it false. Call it after parsing,
// with the subcommand that was parsed, because each subcommand counts its own options.
void NoteGiven(CLI::App* command, mtab::ServiceOptions* options) {
    options->bNameSet = command->count("--name") > 0;
    options->bConfigFileSet = command->count("--config-file") > 0;
    options->bAliasSet = command->count("--alias") > 0;
    options->bUserSet = command->count("--user") > 0;
}

}  // namespace

// Works in three stages: declare the commands with their options bound to local variables, let
// parse fill those variables, then run the one command that was parsed. The commands report back
// through result, and only the end of main turns that into a message and an exit status.
int main(int argc, char** argv) {
    // A reader that goes away is noticed as EPIPE on write (output.h).
    ::signal(SIGPIPE, SIG_IGN);

    CLI::App app{
        "mtab: browse, look up and export the Marrowby Tessaline address book, and "
        "set up its MAPI profile.",
        "mtab"};
    app.set_version_flag("--version", std::string("mtab ") + MTAB_VERSION);
    // Exactly one subcommand is accepted, so after a successful parse one branch of the chain
    // further down is taken.
    app.require_subcommand(1, 1);
    app.footer(kExitCodes);
    // Lets a subcommand pass options it does not know up to its parent, so "mtab list Sales
    // --quiet" works as well as "mtab --quiet list Sales".
    app.fallthrough();

    mtab::GlobalOptions global;
    app.add_option("-p,--profile", global.strProfile,
                   "the MAPI profile (default: the store's only profile)");
    app.add_flag("--quiet", global.bQuiet, "no progress and no warnings on standard error");

    // CLI11 keeps references to these variables and writes through them during parse. Several
    // subcommands share name and json, which does no harm while only one subcommand is parsed in a
    // run.
    std::string command;
    mtab::Result result;
    bool json = false;
    std::string name;
    std::vector<std::string> names;
    mtab::ServiceOptions service;
    // Has to come before the AddServiceValues calls, which capture this value as the default shown
    // in the help.
    service.strService = mtadbk::kServiceName;
    mtab::ExportOptions exportOptions;

    CLI::App* profile = app.add_subcommand("profile", "create, delete and list MAPI profiles");
    // A group needs a subcommand of its own, so a bare "mtab profile" is a usage error. It also
    // falls through, so that a global option after "profile list" can climb both levels.
    profile->require_subcommand(1, 1)->fallthrough();
    CLI::App* profileCreate = profile->add_subcommand("create", "create an empty profile");
    profileCreate->add_option("NAME", name, "the profile's name")->required();
    CLI::App* profileDelete = profile->add_subcommand("delete", "delete a profile");
    profileDelete->add_option("NAME", name, "the profile's name")->required();
    CLI::App* profileList = profile->add_subcommand("list", "list the profiles");
    profileList->add_flag("--json", json, "print JSON");

    CLI::App* serviceCommand =
        app.add_subcommand("service", "add and configure the address-book service");
    serviceCommand->require_subcommand(1, 1)->fallthrough();
    CLI::App* serviceAdd = serviceCommand->add_subcommand(
        "add",
        "add the service to the profile; with values it is configured without asking, "
        "without them the configuration sheet asks (on a terminal, or with --gui)");
    AddServiceValues(serviceAdd, &service);
    // Declared only on the commands that show a sheet or pages, though it is stored with the
    // global options. On another command --gui is an unexpected argument.
    serviceAdd->add_flag("--gui", global.bGui, "show the configuration sheet in a window");
    CLI::App* serviceConfigure = serviceCommand->add_subcommand(
        "configure", "configure the profile's service again, with values or the sheet");
    AddServiceValues(serviceConfigure, &service);
    serviceConfigure->add_flag("--gui", global.bGui, "show the configuration sheet in a window");

    CLI::App* hierarchy =
        app.add_subcommand("hierarchy", "the containers, indented by their depth");
    hierarchy->add_flag("--json", json, "print JSON");

    CLI::App* list = app.add_subcommand(
        "list",
        "a container's contents, lists first: kind, name, address type, address, "
        "entry identifier");
    list->add_option("CONTAINER", name,
                     "a path of names (\"Marrowby Tessaline/Sales\"), a unique container "
                     "name, or a hex entry identifier")
        ->required();
    list->add_flag("--json", json, "print JSON");

    CLI::App* resolve = app.add_subcommand(
        "resolve", "look names up: resolved, ambiguous (with the candidates) or not found");
    // Bound to a vector, so it takes one or more names, unlike the single name of the other
    // commands.
    resolve->add_option("NAME", names, "the names to resolve")->required();
    resolve->add_flag("--json", json, "print JSON");

    CLI::App* details = app.add_subcommand("details", "show an entry's details pages");
    details
        ->add_option("ENTRY", name,
                     "a hex entry identifier, a CONTAINER, CONTAINER/NAME, or a name that "
                     "resolves to one entry")
        ->required();
    details->add_flag("--gui", global.bGui, "show the pages in a window");

    CLI::App* sql = app.add_subcommand("sql", "a container's generated SQL statement");
    sql->add_option("CONTAINER", name, "the container or distribution list")->required();

    CLI::App* exportCommand =
        app.add_subcommand("export", "write a container's mail users as vCard 4.0, LDIF or CSV");
    // The container goes into exportOptions and not into the shared name, as ExportContainer gets
    // just the two option structs.
    exportCommand->add_option("CONTAINER", exportOptions.strContainer, "the container")->required();
    // The check runs during parse, so an unknown format ends with the usage status before a
    // command has run. The comparison is exact: "vCard" is refused.
    exportCommand->add_option("--format", exportOptions.strFormat, "vcard, ldif or csv")
        ->required()
        ->check(CLI::IsMember({"vcard", "ldif", "csv"}));
    exportCommand->add_option("-o,--output", exportOptions.strOutput,
                              "the file to write (default: standard output)");
    exportCommand->add_option("--base-dn", exportOptions.strBaseDn,
                              "LDIF: the DN the entries go under (default: "
                              "ou=<container>,o=<service name>)");

    // CLI11 reports help and version requests as exceptions derived from ParseError, as
    // ExtrasError is too. Their handlers must stand before the general one, or asking for help
    // would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError&) {
        // Named without their values: a value given by mistake (a password
        // after an unknown option) is not printed back.
        std::string unexpected;
        // Goes through the raw arguments and gathers those that look like options, known ones
        // included, which is why the message says "among". For "--quiet --bogus=x" it lists
        // "--quiet --bogus". A lone "-" and plain words are left out.
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg.size() > 1 && arg[0] == '-') {
                unexpected += " " + arg.substr(0, arg.find('='));
            }
        }
        // The temporary string behind c_str() lives until the end of this full expression, so the
        // pointer is still valid while fprintf reads it.
        std::fprintf(stderr,
                     "mtab: unexpected arguments%s\nRun 'mtab --help' for the commands and "
                     "options.\n",
                     unexpected.empty() ? "" : (" among" + unexpected).c_str());
        return mtab::kExitUsage;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "mtab: %s\nRun 'mtab --help' for the commands and options.\n",
                     e.what());
        // Returned in place of app.exit(e), whose status would be CLI11's own number and not one
        // from the list in the help.
        return mtab::kExitUsage;
    }

    // Only the innermost commands are tested, because a group such as "profile" counts as parsed
    // too. The command string is what Report prints, so it carries the group's name as well.
    if (profileCreate->parsed()) {
        command = "profile create";
        result = mtab::ProfileCreate(global, name);
    } else if (profileDelete->parsed()) {
        command = "profile delete";
        result = mtab::ProfileDelete(global, name);
    } else if (profileList->parsed()) {
        command = "profile list";
        result = mtab::ProfileList(global, json);
    } else if (serviceAdd->parsed()) {
        command = "service add";
        // Must run before the service call, which gets the given-or-not flags inside service.
        NoteGiven(serviceAdd, &service);
        result = mtab::ServiceAdd(global, service);
    } else if (serviceConfigure->parsed()) {
        command = "service configure";
        NoteGiven(serviceConfigure, &service);
        result = mtab::ServiceConfigure(global, service);
    } else if (hierarchy->parsed()) {
        command = "hierarchy";
        result = mtab::Hierarchy(global, json);
    } else if (list->parsed()) {
        command = "list";
        result = mtab::List(global, name, json);
    } else if (resolve->parsed()) {
        command = "resolve";
        result = mtab::Resolve(global, names, json);
    } else if (details->parsed()) {
        command = "details";
        result = mtab::Details(global, name);
    } else if (sql->parsed()) {
        command = "sql";
        result = mtab::Sql(global, name);
    } else if (exportCommand->parsed()) {
        command = "export";
        result = mtab::ExportContainer(global, exportOptions);
    }
    // Comes before Report, so that what the command printed is out ahead of the error line when
    // both go to the same place.
    mtab::Flush();
    if (result) {
        mtab::Report(command, *result);
        return result->nExit;
    }
    return mtab::kExitDone;
}
