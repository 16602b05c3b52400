// In CI (CI set) a skipped test fails: there a skip would let the run pass without the check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class SkipFailsInCi final : public testing::EmptyTestEventListener {
public:
    // End events reach the listeners in reverse order, so this runs before the printer's and
    // the test is reported as failed, not as skipped.
    void OnTestEnd(const testing::TestInfo& info) override
    {
        const testing::TestResult& result = *info.result();
        if (!result.Skipped())
            return;
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped())
                reason += part.message();
        }
        ADD_FAILURE() << "skipped in CI, which counts as a failure: " << reason;
    }
};

bool inCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

[[maybe_unused]] const bool registered = [] {
    if (inCi())
        testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsInCi);
    return true;
}();

}  // namespace
