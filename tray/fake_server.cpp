// A stand-in for zentally in launcher mode, for the supervisor's tests. Called as
// `fake_server -c FILE --windows-helper-handles EVENT PIPE`; FILE holds two lines:
//   the bytes to write into the startup pipe in one write ("\n" written as a backslash and
//   n; an empty line writes nothing), and
//   what to do next: "stay" (wait for the shutdown handle, then exit 0), "stubborn"
//   (ignore it and wait to be killed) or "exit" (end at once with code 3).
// Beside FILE it writes "report": on Linux the descriptors it was given and whether it
// leads its own process group, on Windows whether the two handles reached it and whether
// it runs in a job; and "stopped" once it has seen the shutdown request. It adds a line to
// "starts" each time it starts, and its process id to "pid". It never lives longer than
// two minutes.
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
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

#ifdef _WIN32
using Handle = HANDLE;

Handle handleOf(const wchar_t* text) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(text, nullptr, 10)));
}

unsigned long processId() { return GetCurrentProcessId(); }

std::string handleReport(Handle event, Handle pipe) {
    DWORD flags = 0;
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    return std::string(GetHandleInformation(event, &flags) ? "event " : "no-event ") +
           (GetHandleInformation(pipe, &flags) ? "pipe " : "no-pipe ") + (inJob ? "job" : "no-job");
}

void write(Handle pipe, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void waitForever() { Sleep(INFINITE); }

void waitForStop(Handle event) { WaitForSingleObject(event, INFINITE); }

void limitLife() {
    // A stand-in left behind by a failed test must not linger.
    CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            Sleep(120000);
            ExitProcess(4);
        },
        nullptr, 0, nullptr);
}
#else
using Handle = int;

Handle handleOf(const char* text) { return std::atoi(text); }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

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

std::string handleReport(Handle, Handle) {
    std::string report;
    for (int descriptor : openDescriptors()) report += std::to_string(descriptor) + ' ';
    return report + (::getpgid(0) == ::getpid() ? "group" : "no-group");
}

void write(Handle pipe, const std::string& bytes) {
    [[maybe_unused]] ssize_t written = ::write(pipe, bytes.data(), bytes.size());
}

void waitForever() {
    while (true) ::pause();
}

void waitForStop(Handle event) {
    pollfd watched{event, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0) {
    }
}

void limitLife() { ::alarm(120); }
#endif

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    if (argc != 6) return 2;
    limitLife();
    const std::filesystem::path file = argv[2];
    const Handle event = handleOf(argv[4]);
    const Handle pipe = handleOf(argv[5]);
    const std::filesystem::path folder = file.parent_path();

    const std::string handles = handleReport(event, pipe);
    std::ofstream(folder / "starts", std::ios::app | std::ios::binary) << "start\n";
    std::ofstream(folder / "pid", std::ios::binary) << processId() << '\n';
    std::ofstream(folder / "report", std::ios::binary) << handles << '\n';

    std::ifstream script(file);
    std::string answer;
    std::string next;
    std::getline(script, answer);
    std::getline(script, next);
    const std::string bytes = unescape(answer);
    if (!bytes.empty()) write(pipe, bytes);
    if (next == "exit") return 3;
    if (next == "stubborn") waitForever();
    waitForStop(event);
    std::ofstream(folder / "report", std::ios::app | std::ios::binary) << "stopped\n";
    return 0;
}
