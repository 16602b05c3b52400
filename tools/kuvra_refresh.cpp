// kuvra-refresh [DIR]: one refresh of the application folder DIR (default: the current folder),
// with the program's own engine: writes Kuvra.html and Kuvra.swp and replaces Kuvra.log.
#include <iostream>
#include <string>

#include "chart/refresh.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace {

// A file in the application folder, joined with the native separator.
std::string inFolder(const std::string& folder, const char* name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: kuvra-refresh [DIR]\n";
        return 2;
    }
    const std::string folder = argc == 2 ? argv[1] : ".";
    const kuvra::RefreshPaths paths{inFolder(folder, "Kuvra.log"), inFolder(folder, "Kuvra.html"),
                                    inFolder(folder, "Kuvra.swp")};
    kuvra::SystemClock clock;
    kuvra::Refresh refresh(clock, kuvra::nativeFileSystem(), paths,
                           kuvra::Refresh::Hooks{[] {}, {}, {}, {}});
    const kuvra::RefreshResult result = refresh.Command1_Click();
    if (result.status != kuvra::RefreshResult::Status::Done) {
        std::cerr << "kuvra-refresh: "
                  << (result.error.empty() ? "refresh did not finish" : result.error) << '\n';
        return 1;
    }
    return 0;
}
