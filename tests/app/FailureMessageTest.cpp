// Failure messages: one line on stderr each, whatever the message holds, and the message itself still shown.
#include <gtest/gtest.h>

#include <string>

#include "app/FailureMessage.h"

namespace {

struct LineCase {
    const char* name;
    std::string message;
    std::string stderrText;
};

}  // namespace

TEST(FailureMessageTest, EachFailureIsOneLineOnStderrAndStillShown)
{
    const LineCase cases[] = {
        {"a save failure", "Couldn't save Data/Maps/Map1/ColMap.mpc (File too large); it was kept as it was.",
         "Couldn't save Data/Maps/Map1/ColMap.mpc (File too large); it was kept as it was.\n"},
        {"a line break in a path", "The unsaved map is in /home/a\nb/", "The unsaved map is in /home/a\\nb/\n"},
        {"a carriage return", "Data/Maps/x\r: unreadable", "Data/Maps/x\\r: unreadable\n"},
        {"empty", "", "\n"},
    };
    for (const LineCase& c : cases) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        showFailure(c.message);
        std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText) << c.name;
        // without a display the library's message box is a print to stdout
        EXPECT_NE(shown.find(c.message), std::string::npos) << c.name << ": " << shown;
    }
}
