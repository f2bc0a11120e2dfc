// The engine configuration: aliases and the default database.
#ifndef ENGINE_SRC_CONFIG_H_
#define ENGINE_SRC_CONFIG_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbitypes.h"

namespace engine {

struct AliasConfig {
    std::string name;
    std::string driver;  // "sqlite" or "postgres"
    std::string description;
    std::string path;  // sqlite: absolute database file path
    // postgres: libpq connection keywords and values, in file order.
    std::vector<std::pair<std::string, std::string>> parameters;
};

struct EngineConfig {
    std::string file;          // the file read
    std::string folder;        // its folder
    std::string defaultAlias;  // "" when none
    std::vector<AliasConfig> aliases;

    // The alias named exactly `name`, or null.
    const AliasConfig* Find(const std::string& name) const;
};

// Finds the configuration file among the places `mask` (cfgFROM* bits)
// allows, in order: $MT_ENGINE_CONFIG, marrowby/engine.ini under
// $XDG_CONFIG_HOME (default $HOME/.config), then under each folder of
// $XDG_CONFIG_DIRS (default /etc/xdg). A set MT_ENGINE_CONFIG is final: a
// missing file there is an error, not a reason to look elsewhere. When
// nothing is found the failure's detail names every place searched.
[[nodiscard]] DBIResult FindConfigFile(std::uint32_t mask, std::string* path);

// Reads and checks the file at `path`. Failures are recorded with Fail.
[[nodiscard]] DBIResult LoadConfigFile(const std::string& path, EngineConfig* config);

// FindConfigFile then LoadConfigFile.
[[nodiscard]] DBIResult LoadEngineConfig(std::uint32_t mask, EngineConfig* config);

}  // namespace engine

#endif  // ENGINE_SRC_CONFIG_H_
