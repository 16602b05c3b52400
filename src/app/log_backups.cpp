/*
 * Numbers the kept log copies and shifts them up by one through renames inside a single opened
 * folder. A first pass only reads which names are in use, into a list that runs parallel to the
 * names; the second works from the oldest down and updates that list with each move. The result is
 * read from the list, so the folder is not looked at again.
 */
#include "app/log_backups.h"

#include <memory>
#include <string_view>

namespace kuvra {

namespace {

constexpr std::string_view kBackupEnding = ".bak";

bool endsWith(const std::string& text, std::string_view ending)
{
    // The length test comes first: the unsigned subtraction would wrap for a shorter text, and
    // compare() would throw.
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

std::string numberedLogBackup(const std::string& backup, std::size_t number)
{
    if (number == 0)
        return backup;
    // Appended rather than joined with operator+: GCC 12 at -O3 warns of an overlap that
    // cannot happen in "." + std::to_string(number).
    std::string mark(1, '.');
    mark += std::to_string(number);
    if (!endsWith(backup, kBackupEnding))
        return backup + mark;
    return backup.substr(0, backup.size() - kBackupEnding.size()) + mark +
           std::string(kBackupEnding);
}

std::vector<std::string> makeRoomForLogBackup(FilePrimitives& files, const std::string& backup,
                                              std::size_t kept)
{
    std::string newest;
    const std::unique_ptr<PrimitiveFolder> folder = files.openFolderOf(backup, newest);
    // Leaving on zero here also keeps `kept - 1` below from wrapping.
    if (kept == 0 || folder->statAt(newest).kind == FileKind::Missing)
        return {};
    // Every name is looked at before one of them changes.
    std::vector<std::string> names;
    std::vector<bool> taken;
    for (std::size_t number = 0; number < kept; ++number) {
        names.push_back(numberedLogBackup(newest, number));
        const FileKind kind = folder->statAt(names.back()).kind;
        if (kind == FileKind::Other)
            throw FileError(FileError::Kind::Other, "cannot keep the earlier backups of the log",
                            folder->pathOf(names.back()), kNotARegularFile);
        taken.push_back(kind == FileKind::Regular);
    }
    try {
        // With five kept, ".4.bak" goes even when a lower number is free.
        if (taken[kept - 1])
            folder->remove(names[kept - 1]);
        taken[kept - 1] = false;
        // Highest first, so each target is already vacated: with five kept, 3 to 4, 2 to 3, 1 to
        // 2, 0 to 1. With one kept the body does not run.
        for (std::size_t number = kept - 1; number-- > 0;) {
            if (!taken[number])
                continue;
            folder->renameOver(names[number], names[number + 1]);
            taken[number + 1] = true;
            taken[number] = false;
        }
    } catch (const FileError& error) {
        throw FileError(error.kind(), "cannot keep the earlier backups of the log", error.path(),
                        error.reason());
    }
    if (files.capabilities().folderFlush) {
        try {
            folder->flush();
        } catch (const FileError&) {
            // The names are moved; a folder that cannot be forced to disk is no reason to stop.
        }
    }
    std::vector<std::string> earlier;
    for (std::size_t number = 1; number < kept; ++number)
        if (taken[number])
            earlier.push_back(folder->pathOf(names[number]));
    return earlier;
}

}  // namespace kuvra
