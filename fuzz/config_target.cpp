// The configuration loader: any text is either a complete record or a std::runtime_error
// with a message; a record written back as YAML loads as the same record.
#include <stdexcept>

#include "core/config.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ztl;
    // Static, so one folder serves every input of the process and is removed at normal exit.
    static const fuzz::Scratch folder;
    // Runs on the first call only, after the folder exists and before the first load.
    static const bool ready = [] {
        for (const char* name : {"lang", "plugins", "themes", "data"})
            std::filesystem::create_directories(folder.path() / name);
        return true;
    }();
    fuzz::require(ready, "the folder is ready");

    const std::filesystem::path file = folder.path() / "config.yaml";
    const std::string text(fuzz::bytes(data, size));
    Config config;
    // Only std::runtime_error counts as a refusal; an exception of another kind leaves the
    // function and ends the run.
    try {
        config = Config::load(file, &text);
    } catch (const std::runtime_error& error) {
        fuzz::require(*error.what() != '\0', "a refusal says why");
        return 0;
    }
    fuzz::require(config.port >= 1 && config.port <= 65535 && !config.host.empty(),
                  "a loaded record has an address");
    fuzz::require(config.database.is_absolute() && config.languages.is_absolute(),
                  "paths are absolute");
    const std::string yaml = config.toYaml();
    // Stands outside the try block on purpose of the check: if the loader refused text that toYaml
    // wrote, the exception would escape as a fault. The same file path is passed both times, so
    // only the text differs between the two loads.
    const Config again = Config::load(file, &yaml);
    // Compares field by field, so a field added to the record is covered only once it is added
    // here.
    fuzz::require(again.host == config.host && again.port == config.port &&
                      again.secureCookie == config.secureCookie &&
                      again.database == config.database && again.languages == config.languages &&
                      again.plugins == config.plugins && again.themes == config.themes,
                  "the written record loads unchanged");
    return 0;
}
