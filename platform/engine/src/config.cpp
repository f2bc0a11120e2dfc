/*
 * Locates the engine's INI file, parses it into an EngineConfig and checks the result.
 * LoadEngineConfig asks FindConfigFile for a path and hands it to LoadConfigFile, which feeds the
 * entries through OnEntry and then runs CheckAliases. OnEntry judges one entry at a time, so rules
 * that need a complete alias or the whole alias list wait for CheckAliases. Refusals inside the
 * parser travel as text in ParseState; all other failures go through Fail with a result code.
 */
#include "config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "errors.h"
#include "files/inifile.h"

namespace engine {
namespace {

// stat follows symbolic links, so a link to a regular file counts, while a directory does not.
// Read permission is not tested here; LoadConfigFile reports that when fopen fails.
bool IsRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Gives the folder against which relative SQLite paths are resolved:
// "/etc/xdg/marrowby/engine.ini" gives "/etc/xdg/marrowby", "/engine.ini" gives "/", and a bare
// "engine.ini" gives ".".
std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Passed through the parser's untyped user pointer. config is borrowed from LoadConfigFile and
// must outlive the parse.
struct ParseState {
    EngineConfig* config;
    std::string error;
};

// Returns 1 to accept the entry, or 0 to refuse it with the reason left in state.error.
int OnEntry(void* user, const char* section, const char* name, const char* value) {
    ParseState& state = *static_cast<ParseState*>(user);
    EngineConfig& config = *state.config;
    std::string_view sectionName(section);
    std::string_view key(name);

    if (sectionName == "engine") {
        if (key == "default") {
            config.defaultAlias = value;
            return 1;
        }
        state.error = "unknown key '" + std::string(key) + "' in [engine]";
        return 0;
    }
    // The trailing space is part of the prefix: "alias orders" names the alias "orders", while
    // "alias " alone is refused as an unknown section.
    constexpr std::string_view kAliasPrefix = "alias ";
    if (sectionName.substr(0, kAliasPrefix.size()) != kAliasPrefix ||
        sectionName.size() == kAliasPrefix.size()) {
        state.error = "unknown section [" + std::string(sectionName) + "]";
        return 0;
    }
    std::string alias(sectionName.substr(kAliasPrefix.size()));
    // The limit lets a name fit DBDesc::szName together with its terminating zero.
    if (alias.size() > static_cast<std::size_t>(DBIMAXNAMELEN)) {
        state.error = "alias name longer than 63 bytes";
        return 0;
    }
    // Only the last alias can receive entries. A different name starts a new one, so returning to
    // an earlier alias after another has begun is refused as a duplicate instead of being merged.
    if (config.aliases.empty() || config.aliases.back().name != alias) {
        if (config.Find(alias) != nullptr) {
            state.error = "alias '" + alias + "' appears twice";
            return 0;
        }
        config.aliases.push_back(AliasConfig{alias, {}, {}, {}, {}});
    }
    AliasConfig& entry = config.aliases.back();
    // Refused before anything is stored, so a password cannot end up among the parameters.
    if (key == "password") {
        state.error = "alias '" + alias +
                      "' stores a password; passwords are given when opening, never stored";
        return 0;
    }
    for (const auto& [known, ignored] : entry.parameters) {
        if (known == key) {
            state.error = "alias '" + alias + "' sets '" + std::string(key) + "' twice";
            return 0;
        }
    }
    if ((key == "driver" && !entry.driver.empty()) || (key == "path" && !entry.path.empty()) ||
        (key == "description" && !entry.description.empty())) {
        state.error = "alias '" + alias + "' sets '" + std::string(key) + "' twice";
        return 0;
    }
    if (key == "driver") {
        entry.driver = value;
    } else if (key == "path") {
        entry.path = value;
    } else if (key == "description") {
        entry.description = value;
    } else {
        // The driver key may come later in the section, so an unfamiliar key cannot be judged yet.
        // CheckAliases refuses it for sqlite; for postgres it stays in parameters.
        entry.parameters.emplace_back(std::string(key), value);
    }
    return 1;
}

// Runs after the whole file is parsed, because keys may come in any order and the default may be
// named before its alias. Stops at the first problem.
DBIResult CheckAliases(EngineConfig* config) {
    for (AliasConfig& alias : config->aliases) {
        if (alias.driver == "sqlite") {
            if (alias.path.empty()) {
                return Fail(DBIERR_BADCONFIG, "alias '" + alias.name + "' has no path");
            }
            if (!alias.parameters.empty()) {
                return Fail(DBIERR_BADCONFIG, "alias '" + alias.name + "' has unknown key '" +
                                                  alias.parameters.front().first + "'");
            }
            // Anchors a relative path to the configuration file's folder rather than the working
            // directory: "data/a.db" with folder "/etc/xdg/marrowby" becomes
            // "/etc/xdg/marrowby/data/a.db".
            if (alias.path[0] != '/') {
                alias.path = config->folder + "/" + alias.path;
            }
        } else if (alias.driver == "postgres") {
            if (!alias.path.empty()) {
                return Fail(DBIERR_BADCONFIG, "alias '" + alias.name + "': postgres takes no path");
            }
        } else if (alias.driver.empty()) {
            return Fail(DBIERR_BADCONFIG, "alias '" + alias.name + "' names no driver");
        } else {
            return Fail(DBIERR_BADCONFIG,
                        "alias '" + alias.name + "' has unknown driver '" + alias.driver + "'");
        }
    }
    // Having no default alias is accepted here; only one that names an undefined alias is refused.
    if (!config->defaultAlias.empty() && config->Find(config->defaultAlias) == nullptr) {
        return Fail(DBIERR_BADCONFIG,
                    "default alias '" + config->defaultAlias + "' is not defined");
    }
    return DBIERR_NONE;
}

}  // namespace

// Exact, case-sensitive match. The pointer refers into the aliases vector, so adding an alias can
// invalidate it.
const AliasConfig* EngineConfig::Find(const std::string& name) const {
    for (const AliasConfig& alias : aliases) {
        if (alias.name == name) {
            return &alias;
        }
    }
    return nullptr;
}

DBIResult FindConfigFile(std::uint32_t mask, std::string* path) {
    const char* explicitPath = std::getenv("MT_ENGINE_CONFIG");
    // A non-empty variable settles the search: if its file is missing, the call fails instead of
    // falling back to the XDG folders and loading a different configuration.
    if ((mask & cfgFROMENV) && explicitPath != nullptr && explicitPath[0] != '\0') {
        if (!IsRegularFile(explicitPath)) {
            return Fail(DBIERR_NOCONFIG,
                        std::string(explicitPath) + " (MT_ENGINE_CONFIG) does not exist");
        }
        *path = explicitPath;
        return DBIERR_NONE;
    }
    // The XDG base-directory rules: the user's folder, then the system's
    // folders in order of preference; relative entries are ignored.
    std::vector<std::string> candidates;
    if (mask & cfgFROMXDG) {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        // An unset or relative XDG_CONFIG_HOME falls back to HOME; if that is not absolute either,
        // the user's folder adds no candidate.
        if (xdg != nullptr && xdg[0] == '/') {
            candidates.push_back(std::string(xdg) + "/marrowby/engine.ini");
        } else if (home != nullptr && home[0] == '/') {
            candidates.push_back(std::string(home) + "/.config/marrowby/engine.ini");
        }
    }
    if (mask & cfgFROMDIRS) {
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg";
        while (!list.empty()) {
            std::string_view dir = list.substr(0, list.find(':'));
            // Drops the entry and its colon. For "/a:/b" the first pass removes 3 characters; the
            // last entry has no colon, so min limits the removal to the 2 that remain and the loop
            // ends.
            list.remove_prefix(std::min(list.size(), dir.size() + 1));
            if (!dir.empty() && dir[0] == '/') {
                candidates.push_back(std::string(dir) + "/marrowby/engine.ini");
            }
        }
    }
    std::string searched;
    for (const std::string& candidate : candidates) {
        if (IsRegularFile(candidate)) {
            *path = candidate;
            return DBIERR_NONE;
        }
        searched += (searched.empty() ? "" : ", ") + candidate;
    }
    // No candidate was built, either because the mask excluded both places or because no absolute
    // folder was found, so there is no location to suggest.
    if (searched.empty()) {
        return Fail(DBIERR_NOCONFIG, "set MT_ENGINE_CONFIG");
    }
    return Fail(DBIERR_NOCONFIG, "set MT_ENGINE_CONFIG or create one of " + searched);
}

// Replaces whatever config held. On failure it may be left partly filled, so callers should use it
// only after DBIERR_NONE.
DBIResult LoadConfigFile(const std::string& path, EngineConfig* config) {
    *config = EngineConfig{};
    config->file = path;
    config->folder = FolderOf(path);
    ParseState state{config, {}};
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return Fail(DBIERR_NOCONFIG, "cannot read " + path + ": " + std::strerror(errno));
    }
    std::string tooLong;
    int line = files::ParseIniFile(file, OnEntry, &state, &tooLong);
    // Saved before fclose, which may overwrite errno.
    int cause = errno;
    std::fclose(file);
    if (line == -1) {
        return Fail(DBIERR_NOCONFIG, "cannot read " + path + ": " + std::strerror(cause));
    }
    if (line == -2) {
        return Fail(DBIERR_NOMEMORY, path);
    }
    // Tested before the line number so that an over-long line gets its own message instead of a
    // general syntax error.
    if (!tooLong.empty()) {
        return Fail(DBIERR_BADCONFIG, tooLong);
    }
    if (line != 0) {
        // An empty error means OnEntry refused nothing, so the parser itself rejected the line.
        std::string why = state.error.empty() ? "syntax error" : state.error;
        return Fail(DBIERR_BADCONFIG, "line " + std::to_string(line) + ": " + why);
    }
    return CheckAliases(config);
}

DBIResult LoadEngineConfig(std::uint32_t mask, EngineConfig* config) {
    std::string path;
    DBIResult result = FindConfigFile(mask, &path);
    if (result != DBIERR_NONE) {
        return result;
    }
    return LoadConfigFile(path, config);
}

}  // namespace engine
