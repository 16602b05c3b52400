// The private folder of the user's sockets: the session's runtime folder when it is the user's
// own, else a folder of the program's in the temporary folder, never one that another user made.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/runtime_folder.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

// Sets (or, given nothing, unsets) an environment variable for the life of the object.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentScope()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(RuntimeFolder, TheSessionsFolderWhenItIsTheUsersElseAPrivateFolderOfTheProgramsOwn)
{
    constexpr unsigned kOtherUser = 65534;
    const bool root = ::geteuid() == 0;
    enum class Session {
        Unset,
        Private,
        OthersWrite,
        OtherUsers
    };
    enum class Made {
        Nothing,
        Private,
        OthersEnter,
        OtherUsers,
        Link,
        File
    };
    struct Case {
        const char* what;
        Session session;
        Made made;  // what stands at TMPDIR/kuvra-UID before
        bool usesSession;
        const char* refusal;  // a part of it; nullptr: the program's folder is used
        bool needsRoot;
    };
    const Case cases[] = {
        {"the session's own folder", Session::Private, Made::Nothing, true, nullptr, false},
        {"no session folder: one is made", Session::Unset, Made::Nothing, false, nullptr, false},
        {"no session folder: the one made before", Session::Unset, Made::Private, false, nullptr,
         false},
        {"a session folder others write into", Session::OthersWrite, Made::Nothing, false, nullptr,
         false},
        {"a session folder of another user's", Session::OtherUsers, Made::Nothing, false, nullptr,
         true},
        {"made before, open to others", Session::Unset, Made::OthersEnter, false,
         "others may enter it", false},
        {"made first by another user", Session::Unset, Made::OtherUsers, false,
         "it belongs to user 65534", true},
        {"a link in its place", Session::Unset, Made::Link, false, "it is a link", false},
        {"a file in its place", Session::Unset, Made::File, false, "it is not a folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;  // no other user to hand a folder to
        test::TempDir temporary;
        ::chmod(temporary.path().c_str(), 01777);
        test::TempDir session;
        if (c.session == Session::OthersWrite)
            ::chmod(session.path().c_str(), 0777);
        if (c.session == Session::OtherUsers) {
            ASSERT_EQ(::chown(session.path().c_str(), kOtherUser, kOtherUser), 0);
        }
        const std::string own = temporary.path() + "/kuvra-" + std::to_string(::geteuid());
        switch (c.made) {
        case Made::Nothing:
            break;
        case Made::Private:
            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
            break;
        case Made::OthersEnter:
            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
            ::chmod(own.c_str(), 0755);
            break;
        case Made::OtherUsers:
            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
            ASSERT_EQ(::chown(own.c_str(), kOtherUser, kOtherUser), 0);
            break;
        case Made::Link:
            ASSERT_EQ(::symlink(session.path().c_str(), own.c_str()), 0);
            break;
        case Made::File:
            test::writeFile(own, "");
            break;
        }
        EnvironmentScope tmpdir("TMPDIR", temporary.path() + "/");
        EnvironmentScope runtime("XDG_RUNTIME_DIR", c.session == Session::Unset
                                                        ? std::nullopt
                                                        : std::optional(session.path()));
        const RuntimeFolder folder = privateRuntimeFolder();
        if (c.refusal != nullptr) {
            EXPECT_EQ(folder.path, "");
            EXPECT_NE(folder.refusal.find(own), std::string::npos) << folder.refusal;
            EXPECT_NE(folder.refusal.find(c.refusal), std::string::npos) << folder.refusal;
            continue;
        }
        EXPECT_EQ(folder.refusal, "");
        EXPECT_EQ(folder.path, c.usesSession ? session.path() : own);
        if (!c.usesSession) {
            EXPECT_EQ(modeOf(own), S_IFDIR | 0700);
        }
    }
}

TEST(RuntimeFolder, StartUpNamesThePrivateFolderWhenTheSessionHasNone)
{
    test::TempDir temporary;
    EnvironmentScope tmpdir("TMPDIR", temporary.path());
    {
        EnvironmentScope runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(settleRuntimeFolder(), "");
        const char* set = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(std::string(set), temporary.path() + "/kuvra-" + std::to_string(::geteuid()));
    }
    {
        // A folder in the way: no runtime folder is named, and the line says why.
        EnvironmentScope runtime("XDG_RUNTIME_DIR", std::nullopt);
        const std::string own = temporary.path() + "/kuvra-" + std::to_string(::geteuid());
        ::chmod(own.c_str(), 0777);
        EXPECT_NE(settleRuntimeFolder().find(own), std::string::npos);
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    }
    {
        // The session's own is left as it is.
        EnvironmentScope runtime("XDG_RUNTIME_DIR", std::string("/run/user/somewhere"));
        EXPECT_EQ(settleRuntimeFolder(), "");
        EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), "/run/user/somewhere");
    }
}

// The soft limit of open files goes up to the hard one, up to a bound; never down. Each case in
// a child process, whose limits it may lower for good.
TEST(OpenFileLimit, TheSoftLimitRisesToTheHardOneUpToABound)
{
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    struct Case {
        rlim_t soft, hard, expected;
    };
    const rlim_t hard = own.rlim_max;
    const rlim_t bounded = hard == RLIM_INFINITY || hard > 65536 ? 65536 : hard;
    const Case cases[] = {
        {64, 4096, 4096},     // the usual desktop's limits, lowered
        {64, hard, bounded},  // the machine's own hard limit, at most the bound
        {4096, 4096, 4096},   // nothing to raise
    };
    for (const Case& c : cases) {
        if (c.hard != RLIM_INFINITY && hard != RLIM_INFINITY && c.hard > hard)
            continue;
        SCOPED_TRACE(testing::Message() << c.soft << ":" << c.hard);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit set{c.soft, c.hard};
            if (::setrlimit(RLIMIT_NOFILE, &set) != 0)
                ::_exit(2);
            raiseOpenFileLimit();
            rlimit now{};
            ::getrlimit(RLIMIT_NOFILE, &now);
            ::_exit(now.rlim_cur == c.expected && now.rlim_max == c.hard ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace kuvra
