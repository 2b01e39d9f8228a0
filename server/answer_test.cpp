/*
 * Runs StartupAnswer against a real pipe and two string streams and compares what each of the
 * three received. A case makes its calls inside a block that closes the writing end when it is
 * left, and only then drains the pipe, so the reader meets end of file instead of waiting for
 * more.
 */
#include "server/answer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The launcher's reading end: everything the server wrote once its end is closed.
std::string drain(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t count;
    // read() gives 0 at end of file and -1 on an error, and both end the loop. One call may return
    // only part of the text, so the pieces are joined.
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

TEST(StartupAnswer, TheLauncherGetsExactlyOneAnswer) {
    // Above the limit of 2,048 bytes, so one case shows the pipe's copy cut and the stream's copy
    // whole.
    const std::string longText(3000, 'x');
    const struct {
        const char* name;
        bool ready;
        std::vector<std::string> failures;
        std::string pipe;
        std::string output;
        std::string errors;
    } cases[] = {
        {"ready", true, {}, "R127.0.0.1:8080\n", "Zentally listening on 127.0.0.1:8080\n", ""},
        {"failed start",
         false,
         {"Cannot listen"},
         "ECannot listen\n",
         "",
         "Zentally startup failed: Cannot listen\n"},
        {"long reason",
         false,
         {longText},
         "E" + longText.substr(0, 2048) + "\n",
         "",
         "Zentally startup failed: " + longText + "\n"},
        {"failure after ready",
         true,
         {"Cannot wait for the shutdown event"},
         "R127.0.0.1:8080\n",
         "Zentally listening on 127.0.0.1:8080\n",
         "Zentally stopped after an error: Cannot wait for the shutdown event\n"},
        {"two failures",
         false,
         {"first", "second"},
         "Efirst\n",
         "",
         "Zentally startup failed: first\nZentally stopped after an error: second\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        std::ostringstream output;
        std::ostringstream errors;
        {
            // The longest answer has 2,050 bytes and fits the buffer of an empty Linux pipe, so
            // one thread can write first and read afterwards.
            ztl::platform::StartupPipe pipe(static_cast<std::uint64_t>(ends[1]));
            ztl::StartupAnswer answer(pipe);
            if (c.ready) answer.ready(output, "127.0.0.1:8080");
            for (const std::string& failure : c.failures) answer.failed(errors, failure);
        }  // the server's end closes here
        EXPECT_EQ(drain(ends[0]), c.pipe);
        ::close(ends[0]);
        EXPECT_EQ(output.str(), c.output);
        EXPECT_EQ(errors.str(), c.errors);
    }
}

}  // namespace
