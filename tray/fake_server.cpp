// A stand-in for zentally in launcher mode, for the supervisor's tests. Called as
// `fake_server -c FILE --windows-helper-handles EVENT PIPE`; FILE holds two lines:
//   the bytes to write into the startup pipe in one write ("\n" written as a backslash and
//   n; an empty line writes nothing), and
//   what to do next: "stay" (wait for the shutdown handle, then exit 0), "stubborn"
//   (ignore it and wait to be killed) or "exit" (end at once with code 3).
// Beside FILE it writes "report": the descriptors it was given and whether it leads its
// own process group, and "stopped" once it has seen the shutdown request; and it adds a
// line to "starts" each time it starts, and its process id to "pid". It never lives
// longer than two minutes.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            bytes += '\n';
            ++i;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::set<int> openDescriptors() {
    std::set<int> descriptors;
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr) return descriptors;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] != '.') descriptors.insert(std::atoi(entry->d_name));
    }
    descriptors.erase(::dirfd(directory));
    ::closedir(directory);
    return descriptors;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    // A stand-in left behind by a failed test must not linger.
    ::alarm(120);
    const std::string file = argv[2];
    const int event = std::atoi(argv[4]);
    const int pipe = std::atoi(argv[5]);
    const std::string folder = file.substr(0, file.rfind('/') + 1);

    const std::set<int> given = openDescriptors();
    std::ofstream(folder + "starts", std::ios::app) << "start\n";
    std::ofstream(folder + "pid") << ::getpid() << '\n';
    {
        std::ofstream report(folder + "report");
        for (int descriptor : given) report << descriptor << ' ';
        report << (::getpgid(0) == ::getpid() ? "group" : "no-group") << '\n';
    }

    std::ifstream script(file);
    std::string answer;
    std::string next;
    std::getline(script, answer);
    std::getline(script, next);
    const std::string bytes = unescape(answer);
    if (!bytes.empty()) {
        [[maybe_unused]] ssize_t written = ::write(pipe, bytes.data(), bytes.size());
    }
    if (next == "exit") return 3;
    if (next == "stubborn") {
        while (true) ::pause();
    }
    pollfd watched{event, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0) {
    }
    std::ofstream(folder + "report", std::ios::app) << "stopped\n";
    return 0;
}
