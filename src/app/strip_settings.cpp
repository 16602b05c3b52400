#include "app/strip_settings.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/app_folder_choice.h"
#include "platform/process_environment.h"

namespace fs = std::filesystem;

namespace kuvra {
namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string low(text);
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return low;
}

// "3", "3 and 5", "3, 5 and 8".
std::string lineList(const std::vector<int>& lines)
{
    std::string list;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            list += i + 1 == lines.size() ? " and " : ", ";
        list += std::to_string(lines[i]);
    }
    return list;
}

}  // namespace

fs::path userSettingsFile(const ConfigFolderEnvironment& environment)
{
    if (namesFolder(environment.xdgConfigHome))
        return pathFromUtf8(environment.xdgConfigHome) / "kuvra" / kSettingsFileName;
    if (namesFolder(environment.appData))
        return pathFromUtf8(environment.appData) / "Kuvra" / kSettingsFileName;
    if (namesFolder(environment.home))
        return pathFromUtf8(environment.home) / ".config" / "kuvra" / kSettingsFileName;
    return {};
}

std::vector<fs::path> settingsFileCandidates(const fs::path& exeFolder, const fs::path& appFolder,
                                             const ConfigFolderEnvironment& environment)
{
    std::vector<fs::path> candidates;
    std::error_code error;
    if (!exeFolder.empty() &&
        (exeFolder == appFolder || fs::equivalent(exeFolder, appFolder, error)))
        candidates.push_back(exeFolder / kSettingsFileName);
    if (fs::path user = userSettingsFile(environment); !user.empty())
        candidates.push_back(std::move(user));
    return candidates;
}

bool isStripAddress(std::string_view address)
{
    const std::string low = lowered(address);
    std::size_t rest = 0;
    if (low.starts_with("http://"))
        rest = 7;
    else if (low.starts_with("https://"))
        rest = 8;
    else
        return false;
    if (std::any_of(address.begin(), address.end(),
                    [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
        return false;
    // The host: up to the first '/', '?' or '#', without a user's name and port.
    std::string_view authority = address.substr(rest);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const std::string_view host =
        authority.starts_with('[') ? authority : authority.substr(0, authority.find(':'));
    return !host.empty();
}

StripSettings parseStripSettings(std::string_view text, const std::string& fileName)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    StripSettings settings;
    std::vector<int> ignored;
    std::string refused;
    std::string section;
    int number = 0;
    while (!text.empty() || number == 0) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                ignored.push_back(number);
                continue;
            }
            section = lowered(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            ignored.push_back(number);
            continue;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        if (section != "strip" || key != "address") {
            ignored.push_back(number);
            continue;
        }
        std::string_view value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The last address given is the one; a refused one leaves none.
        settings.address.clear();
        refused.clear();
        if (value.empty())
            continue;
        if (isStripAddress(value))
            settings.address = std::string(value);
        else
            refused = "the strip's address on line " + std::to_string(number) +
                      " is not an http or https address and is not loaded (" + std::string(value) +
                      ")";
    }
    std::string said;
    if (!ignored.empty())
        said = (ignored.size() == 1 ? "line " : "lines ") + lineList(ignored) +
               (ignored.size() == 1 ? " is" : " are") + " not a setting and ignored";
    if (!refused.empty())
        said += (said.empty() ? "" : "; ") + refused;
    if (!said.empty())
        settings.notice = fileName + ": " + said;
    return settings;
}

StripSettings readStripSettings(const std::vector<fs::path>& candidates)
{
    for (const fs::path& file : candidates) {
        std::error_code error;
        const fs::file_status status = fs::status(file, error);
        if (status.type() == fs::file_type::not_found)
            continue;
        const std::string name = file.string();
        if (!fs::is_regular_file(status)) {
            StripSettings none;
            none.notice = name + ": not a file; the strip shows no page";
            return none;
        }
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            StripSettings none;
            none.notice = name + ": cannot be read (" +
                          std::generic_category().message(errno == 0 ? EIO : errno) +
                          "); the strip shows no page";
            return none;
        }
        return parseStripSettings(text, name);
    }
    return {};
}

ConfigFolderEnvironment processConfigFolderEnvironment()
{
    return {environmentVariable("XDG_CONFIG_HOME"), environmentVariable("HOME"),
            environmentVariable("APPDATA")};
}

}  // namespace kuvra
