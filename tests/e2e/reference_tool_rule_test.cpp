// The comparisons with independent tools may skip on a developer's machine
// without them, never in CI.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testkit/reference_tools.h"

namespace {

void needs_a_missing_tool() {
    REQUIRE_REFERENCE_TOOL("kestrel-no-such-reference-tool");
}

// Sets CI for one scope, and puts back what was there.
class CiVariable {
  public:
    explicit CiVariable(const char* value) {
        if (const char* old = std::getenv("CI")) saved_ = old;
        setenv("CI", value, 1);
    }
    ~CiVariable() {
        if (saved_) {
            setenv("CI", saved_->c_str(), 1);
        } else {
            unsetenv("CI");
        }
    }

  private:
    std::optional<std::string> saved_;
};

TEST(ReferenceToolRule, AMissingToolFailsTheTestInCi) {
    for (const char* value : {"true", "1", "yes"}) {
        CiVariable ci(value);
        EXPECT_FATAL_FAILURE(needs_a_missing_tool(),
                             "kestrel-no-such-reference-tool is not installed (in CI)");
    }
}

TEST(ReferenceToolRule, OnlyCiMakesAMissingToolAFailure) {
    for (const char* value : {"", "0", "false"}) {
        CiVariable ci(value);
        EXPECT_FALSE(reference::in_ci()) << value;
    }
    CiVariable ci("true");
    EXPECT_TRUE(reference::in_ci());
    // A tool that is there passes without a word, in CI too.
    EXPECT_NO_FATAL_FAILURE(REQUIRE_REFERENCE_TOOL("sh"));
}

}  // namespace
