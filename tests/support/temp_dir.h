/*
 * Gives a test a folder of its own and whole-file reading and writing in it. TempDir makes the
 * folder in its constructor and removes it in its destructor, so paths from file() are good only
 * while the object lives. The free functions take full paths and work on bytes, without line-end
 * translation.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kuvra::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        // create_directory() reports an existing name, so a folder it makes is this one's alone.
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                base / ("kuvra-test-" + std::to_string(random()) + std::to_string(random()));
            // A name already taken makes create_directory() return false, and the next attempt
            // draws a new one.
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
                // The generic form uses forward slashes on every platform, matching the "/" that
                // file() adds.
                path_ = candidate.generic_string();
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        // A folder left without write or search permission could not be emptied, so the owner's
        // rights come back first. The error_code overloads report failures without throwing from
        // the destructor.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

}  // namespace kuvra::test
