// The configuration editor's rules of loading and saving, shared by every platform's tray.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/file.h"
#include "tray/tray.h"

namespace ztl {
namespace {

const char* const changedOutside =
    "config.yaml changed while the editor was open. Close and reopen Configuration to reload "
    "it.";

}  // namespace

std::string ConfigEditor::load() {
    if (std::filesystem::exists(configFile)) {
        fileText = readFile(configFile);
        hasFileText = true;
        editorText = fileText;
    } else {
        hasFileText = false;
        fileText.clear();
        editorText = Config::load(configFile, nullptr).toYaml();
    }
    return editorText;
}

bool ConfigEditor::save(const std::string& text) {
    // Without a file even the unchanged defaults are written: OK means "use these".
    if (text == editorText && hasFileText) return false;
    const Config record = Config::load(configFile, &text);
    // Someone else's change since load() wins: refusing loses nothing, the user still
    // has the text in the editor.
    const bool unchanged = std::filesystem::exists(configFile)
                               ? hasFileText && readFile(configFile) == fileText
                               : !hasFileText;
    if (!unchanged) throw std::runtime_error(changedOutside);
    record.saveYaml(text);
    fileText = text;
    hasFileText = true;
    editorText = text;
    return true;
}

}  // namespace ztl
