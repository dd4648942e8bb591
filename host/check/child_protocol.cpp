#include "child_protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tamrix::host::check {
namespace {

// The report file, which only the child's own records reach; the plug-in's output goes elsewhere.
// A plug-in may close descriptors it does not own, the report's among them: the report is then
// opened again, under a number such a plug-in is less likely to reach, and says so.
#if defined(_WIN32)
HANDLE report = INVALID_HANDLE_VALUE;
wchar_t reportPath[32768];
#else
int report = -1;
char reportPath[4096];
struct stat reportFile {};
constexpr int kRepairedDescriptor = 512;
#endif

// Opens the report afresh, or again after it was lost. Appending: records of several threads then
// never land on one another.
bool Open(bool afresh) {
#if defined(_WIN32)
    report = CreateFileW(reportPath, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                         afresh ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return report != INVALID_HANDLE_VALUE;
#else
    report = open(reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (afresh ? O_TRUNC : 0), 0644);
    return report >= 0 && fstat(report, &reportFile) == 0;
#endif
}

// Whether the report is still open as the file it was, with the same descriptor.
bool Intact() {
#if defined(_WIN32)
    DWORD written = 0;
    return WriteFile(report, "", 0, &written, nullptr) != 0;
#else
    struct stat now {};
    return fstat(report, &now) == 0 && now.st_dev == reportFile.st_dev && now.st_ino == reportFile.st_ino;
#endif
}

bool WriteWhole(std::string_view bytes) {
#if defined(_WIN32)
    DWORD written = 0;
    return WriteFile(report, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
#else
    while (!bytes.empty()) {
        const ssize_t written = write(report, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
#endif
}

// Opens the report again when it is lost; its old number when it was, -1 when it is intact.
long long Repaired() {
    if (Intact()) {
        return -1;
    }
#if defined(_WIN32)
    const auto lost = static_cast<long long>(reinterpret_cast<std::uintptr_t>(report));
    Open(false);
#else
    const long long lost = report;
    if (Open(false)) {
        const int high = fcntl(report, F_DUPFD_CLOEXEC, kRepairedDescriptor);
        if (high >= 0) {
            close(report);
            report = high;
        }
    }
#endif
    return lost;
}

// "closed N": the record of a lost report, made without the C library, as a crash handler may.
std::string_view ClosedRecord(long long lost, char (&line)[32]) {
    char* end = line + sizeof line;
    *--end = '\n';
    do {
        *--end = static_cast<char>('0' + lost % 10);
        lost /= 10;
    } while (lost != 0);
    constexpr std::string_view kKeyword = "closed ";
    end -= kKeyword.size();
    std::memcpy(end, kKeyword.data(), kKeyword.size());
    return {end, static_cast<std::size_t>(line + sizeof line - end)};
}

std::optional<std::string> FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(std::string(hex.substr(i, 2)).c_str(), "%2x", &value) != 1) {
            return std::nullopt;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::uint64_t Number(std::string_view digits) {
    std::uint64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// The calls begun and not yet returned, by number, and the one a crash came in.
struct OpenCalls {
    std::map<std::uint64_t, CallInFlight> calls;
    std::uint64_t faulted = 0;

    void Begin(std::string_view words) {
        const std::size_t blank = words.find(' ');
        const std::string_view rest = blank == std::string_view::npos ? "" : words.substr(blank + 1);
        const std::size_t next = rest.find(' ');
        CallInFlight call{std::string(rest.substr(0, next)), 0};
        if (next != std::string_view::npos) {
            call.text = static_cast<unsigned>(Number(rest.substr(next + 1)));
        }
        calls[Number(words)] = call;
    }

    std::optional<CallInFlight> InFlight() const {
        if (const auto crashed = calls.find(faulted); crashed != calls.end()) {
            return crashed->second;
        }
        return calls.empty() ? std::nullopt : std::optional<CallInFlight>(calls.rbegin()->second);
    }
};

}  // namespace

std::vector<std::string> SettingsArguments(const Settings& settings) {
    std::vector<std::string> arguments;
    if (settings.timeout) {
        char seconds[32];
        // Milliseconds become seconds, so 1500 is passed on as "1.5".
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(settings.timeout->count()) / 1000.0);
        arguments.insert(arguments.end(), {std::string(kTimeoutOption), seconds});
    }
    char fuzz[32];
    std::snprintf(fuzz, sizeof fuzz, "%g", settings.fuzzSeconds);
    arguments.insert(arguments.end(),
                     {std::string(kFuzzOption), fuzz, std::string(kSeedOption), std::to_string(settings.seed)});
    return arguments;
}

ChildReport ParseReport(std::string_view report) {
    ChildReport parsed;
    OpenCalls open;
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
        report.remove_prefix(end == std::string_view::npos ? report.size() : end + 1);
        const std::size_t blank = line.find(' ');
        const std::string_view keyword = line.substr(0, blank);
        const std::string_view words = blank == std::string_view::npos ? "" : line.substr(blank + 1);
        if (keyword == "phase") {
            parsed.phase = words;
        } else if (keyword == "call") {
            open.Begin(words);
        } else if (keyword == "done") {
            open.calls.erase(Number(words));
        } else if (keyword == "closed" && !parsed.closed) {
            const std::optional<CallInFlight> call = open.InFlight();
            parsed.closed = words;
            parsed.closedDuring = call ? call->function : parsed.phase;
        } else if (keyword == "context") {
            parsed.context = words;
        } else if (keyword == "fault") {
            open.faulted = Number(words);
        } else if (keyword == "exception") {
            parsed.exception = words;
        } else if (keyword == "title") {
            parsed.title = FromHex(words);
        } else if (keyword == "verdict") {
            const std::size_t space = words.find(' ');
            parsed.verdict = StatusFromName(words.substr(0, space));
            parsed.detail = space == std::string_view::npos ? "" : words.substr(space + 1);
            if (!parsed.loadVerdict) {
                parsed.loadVerdict = parsed.verdict;
            }
        }
    }
    parsed.inFlight = open.InFlight();
    return parsed;
}

bool OpenReport(const std::filesystem::path& file) {
    const auto& name = file.native();
    if (name.size() >= std::size(reportPath)) {
        return false;
    }
    std::copy(name.begin(), name.end(), reportPath);
    reportPath[name.size()] = 0;
    return Open(true);
}

void RepairReport() {
    Repaired();
}

void WriteRecord(std::string_view keyword, std::string_view words) {
    if (const long long lost = Repaired(); lost >= 0) {
        char closed[32];
        WriteWhole(ClosedRecord(lost, closed));
    }
    // One write a record where it fits, so that the records of threads that call at once stay
    // whole; a longer one (a verdict's detail) comes from one thread at the end.
    char line[512];
    const std::size_t length = keyword.size() + 1 + words.size() + 1;
    if (length > sizeof line) {
        WriteWhole(keyword);
        WriteWhole(" ");
        WriteWhole(words);
        WriteWhole("\n");
        return;
    }
    std::memcpy(line, keyword.data(), keyword.size());
    line[keyword.size()] = ' ';
    std::memcpy(line + keyword.size() + 1, words.data(), words.size());
    line[length - 1] = '\n';
    WriteWhole(std::string_view(line, length));
}

}  // namespace tamrix::host::check
