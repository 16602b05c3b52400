#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kuvra {

// The settings file's name, in the user's configuration folder and beside a portable copy.
inline constexpr std::string_view kSettingsFileName = "kuvra.ini";

// The environment variables that name the user's configuration folder, in UTF-8. Empty: unset.
struct ConfigFolderEnvironment {
    std::string xdgConfigHome;
    std::string home;
    std::string appData;  // Windows: the user's roaming application data folder
};

// The user's own settings file: $XDG_CONFIG_HOME/kuvra, %APPDATA%\Kuvra (Windows) or
// $HOME/.config/kuvra, the first whose variable names an absolute folder; empty when none does.
std::filesystem::path userSettingsFile(const ConfigFolderEnvironment& environment);

// The settings files in the order they are tried; the first that exists is read, alone. A
// portable copy (the program keeps its files beside itself: `appFolder` is `exeFolder`) has its
// own file first, as its folder wins for the records; an installed program reads only the user's.
std::vector<std::filesystem::path>
settingsFileCandidates(const std::filesystem::path& exeFolder,
                       const std::filesystem::path& appFolder,
                       const ConfigFolderEnvironment& environment);

// What a settings file says of the strip.
struct StripSettings {
    // The strip's page, an http or https address; empty: no page, the window's colour.
    std::string address;
    // One line for the user when something in the file was ignored or refused; empty otherwise.
    std::string notice;

    bool operator==(const StripSettings&) const = default;
};

// Reads the text of a settings file named `fileName` (for the notice): INI lines, "; " and "# "
// comments, a UTF-8 byte order mark, CR LF or LF. The address is `address=` in `[strip]`.
// Lines that are no setting of this program are ignored and named in the notice; an address
// that is not http or https (or has no host) is refused there too, and leaves none.
StripSettings parseStripSettings(std::string_view text, const std::string& fileName);

// True for an address the strip may show: http:// or https://, a host, no space or control
// character.
bool isStripAddress(std::string_view address);

// The strip's settings from the first of `candidates` that exists; none: no address and no
// notice. A file that exists but cannot be read is said in the notice.
StripSettings readStripSettings(const std::vector<std::filesystem::path>& candidates);

// XDG_CONFIG_HOME, HOME and APPDATA as this process sees them.
ConfigFolderEnvironment processConfigFolderEnvironment();

}  // namespace kuvra
