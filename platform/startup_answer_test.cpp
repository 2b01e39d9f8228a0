// The startup answer from both ends: what the server's report puts into the pipe and on its
// streams, what the launcher makes of those bytes, and what it refuses.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/platform_testing.h"

namespace {

using ztl::platform::parseStartupAnswer;
using ztl::platform::StartupAnswer;

// The exception's text, or nothing when none was thrown.
std::optional<std::string> parseFailure(const std::string& data) {
    try {
        parseStartupAnswer(data);
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The server's report through a real pipe, and the launcher's reading of what arrived.
TEST(StartupAnswer, TheLauncherGetsExactlyOneAnswer) {
    const std::string longText(3000, 'x');
    const struct {
        const char* name;
        bool ready;
        std::vector<std::string> failures;
        std::string pipe;
        std::string output;
        std::string errors;
        StartupAnswer read;  // what the launcher makes of `pipe`
    } cases[] = {
        {"ready",
         true,
         {},
         "R127.0.0.1:8080\n",
         "Zentally listening on 127.0.0.1:8080\n",
         "",
         {true, "127.0.0.1:8080"}},
        {"failed start",
         false,
         {"Cannot listen"},
         "ECannot listen\n",
         "",
         "Zentally startup failed: Cannot listen\n",
         {false, "Cannot listen"}},
        {"long reason",
         false,
         {longText},
         "E" + longText.substr(0, 2048) + "\n",
         "",
         "Zentally startup failed: " + longText + "\n",
         {false, longText.substr(0, 2048)}},
        {"reason of several lines",
         false,
         {"port in use\nsecond line"},
         "Eport in use\nsecond line\n",
         "",
         "Zentally startup failed: port in use\nsecond line\n",
         {false, "port in use\nsecond line"}},
        {"failure after ready",
         true,
         {"Cannot wait for the shutdown event"},
         "R127.0.0.1:8080\n",
         "Zentally listening on 127.0.0.1:8080\n",
         "Zentally stopped after an error: Cannot wait for the shutdown event\n",
         {true, "127.0.0.1:8080"}},
        {"two failures",
         false,
         {"first", "second"},
         "Efirst\n",
         "",
         "Zentally startup failed: first\nZentally stopped after an error: second\n",
         {false, "first"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ztl::platform::testing::TestPipe launcher;
        std::ostringstream output;
        std::ostringstream errors;
        {
            ztl::platform::StartupPipe pipe(launcher.releaseWritingEnd());
            ztl::platform::StartupReport report(pipe);
            if (c.ready) report.ready(output, "127.0.0.1:8080");
            for (const std::string& failure : c.failures) report.failed(errors, failure);
        }  // the server's end closes here
        const std::string sent = launcher.drain();
        EXPECT_EQ(sent, c.pipe);
        EXPECT_EQ(output.str(), c.output);
        EXPECT_EQ(errors.str(), c.errors);
        const StartupAnswer read = parseStartupAnswer(sent);
        EXPECT_EQ(read.ready, c.read.ready);
        EXPECT_EQ(read.text, c.read.text);
    }
}

// Answers no server of ours writes, which the launcher still reads by the same rule.
TEST(StartupAnswer, KindAndText) {
    const struct {
        std::string data;
        bool ready;
        std::string text;
    } cases[] = {
        {"R127.0.0.1:8080\n", true, "127.0.0.1:8080"},
        {"Ex\n", false, "x"},
        {"Eport in use\nsecond line\n", false, "port in use\nsecond line"},
        {"E\n\n", false, "\n"},
        {"Rab\n", true, "ab"},
    };
    for (const auto& c : cases) {
        const StartupAnswer answer = parseStartupAnswer(c.data);
        EXPECT_EQ(answer.ready, c.ready) << c.data;
        EXPECT_EQ(answer.text, c.text) << c.data;
    }
}

TEST(StartupAnswer, MalformedAnswers) {
    const std::vector<std::string> cases = {"",
                                            "R",
                                            "R\n",
                                            "E\n",
                                            "R127.0.0.1:8080",
                                            "E text\r",
                                            "X127.0.0.1:8080\n",
                                            "r127.0.0.1:8080\n",
                                            "\n\n\n",
                                            std::string("\0ab\n", 4)};
    for (const std::string& data : cases) {
        EXPECT_EQ(parseFailure(data), "Invalid server startup response")
            << testing::PrintToString(data);
    }
}

}  // namespace
