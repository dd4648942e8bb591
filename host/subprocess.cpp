#include "subprocess.h"

#include <cstdio>
#include <cstring>

#include "os_error.h"
#include "utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;
#endif

namespace tamrix::host {
namespace {

#if defined(_WIN32)
// Exception codes, unlike exit statuses, carry the NTSTATUS error severity in their top bits.
constexpr DWORD kErrorSeverity = 0xC0000000;

// Arguments are UTF-8 here, as tamrix holds its own command line; the child gets them in UTF-16.
std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument as the C run-time's parser reads it back: quoted when it holds blanks or quotes,
// backslashes doubled only where they precede a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        line += c;
        backslashes = 0;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// A handle the child inherits: the named file, or this process's own stream when there is none.
HANDLE StreamFor(const std::filesystem::path& file, bool input, DWORD standard) {
    if (file.empty()) {
        return GetStdHandle(standard);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(file.c_str(), input ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

}  // namespace

std::string ProcessEnd::Describe() const {
    if (!crashed) {
        return "exited with status " + std::to_string(code);
    }
#if defined(_WIN32)
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", code);
    return std::string("crashed (exception ") + hex + ")";
#else
    return "crashed (signal " + std::to_string(code) + ", " + strsignal(static_cast<int>(code)) + ")";
#endif
}

#if defined(_WIN32)
std::optional<ProcessEnd> RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const StandardStreams& streams, std::string& error) {
    std::wstring line;
    AppendQuoted(line, program.wstring());
    for (const std::string& argument : arguments) {
        line += L' ';
        AppendQuoted(line, Widen(argument));
    }

    const std::filesystem::path* files[] = {&streams.in, &streams.out, &streams.err};
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE handles[3] = {};
    for (int i = 0; i < 3; ++i) {
        handles[i] = StreamFor(*files[i], i == 0, standard[i]);
        if (handles[i] == INVALID_HANDLE_VALUE) {
            error = "cannot open " + Utf8Name(*files[i]) + ": " + LastOsError();
        }
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION process{};
    const bool started = error.empty() && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                                         nullptr, nullptr, &startup, &process);
    if (!started && error.empty()) {
        error = "cannot run " + Utf8Name(program) + ": " + LastOsError();
    }
    for (int i = 0; i < 3; ++i) {
        if (!files[i]->empty() && handles[i] != INVALID_HANDLE_VALUE) {
            CloseHandle(handles[i]);
        }
    }
    if (!started) {
        return std::nullopt;
    }

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ProcessEnd{(code & kErrorSeverity) == kErrorSeverity, code};
}
#else
std::optional<ProcessEnd> RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const StandardStreams& streams, std::string& error) {
    std::vector<std::string> words{Utf8Name(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.in.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
    }
    if (!streams.out.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!streams.err.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t child = 0;
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot run " + Utf8Name(program) + ": " + std::strerror(failed);
        return std::nullopt;
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "cannot wait for " + Utf8Name(program) + ": " + LastOsError();
            return std::nullopt;
        }
    }
    if (WIFSIGNALED(status)) {
        return ProcessEnd{true, static_cast<unsigned long>(WTERMSIG(status))};
    }
    return ProcessEnd{false, static_cast<unsigned long>(WEXITSTATUS(status))};
}
#endif

}  // namespace tamrix::host
