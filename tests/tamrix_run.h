// tamrix as a user runs it, for the tests of the command: a separate process, its standard streams
// in files, a working folder of its own for each test. The same programs run natively and, for
// tamrix.exe, under Wine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "cli/text_io.h"
#include "host/plugin_locator.h"
#include "host/subprocess.h"
#include "host/utf8_path.h"
#include "loaded_plugin.h"
#include "probe_plugins.h"

namespace tamrix::test {

namespace fs = std::filesystem;

inline fs::path TamrixProgram() {
    return host::ExecutableDirectory() / ("tamrix" + std::string(host::kExecutableSuffix));
}

inline std::string ReadBytes(const fs::path& file) {
    std::string error;
    const auto text = cli::ReadFile(file, error);
    return text ? std::string(text->view()) : "<unreadable: " + error + ">";
}

// A path as tamrix takes it on its command line: UTF-8 on every platform.
inline std::string Arg(const fs::path& path) {
    return host::Utf8Name(path);
}

inline void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Messages and listings are text: on Windows their lines end in CR LF.
inline std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// What the plug-in gives for `text` when this process loads it, to compare tamrix's output with.
inline std::string InProcess(std::string_view plugin, const std::string& text) {
    const host::PluginLibrary* library = LoadedPlugin(plugin);
    return library != nullptr ? RunPlugin(*library, text).value_or("<null result>") : "<not loaded>";
}

// A text with every byte value but NUL, CR LF and lone LFs, leading blanks and clause keywords.
inline std::string MixedText() {
    std::string text = "  select a, b from t\r\n where x = 1 and y <> 'on'\n\torder by a;";
    for (int b = 1; b < 256; ++b) {
        text += static_cast<char>(b);
    }
    return text;
}

// Sets a variable that the programs started from now on inherit; "" for none.
inline void SetEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

struct Outcome {
    host::ProcessEnd end;
    std::string out;
    std::string err;
};

class Tamrix : public testing::Test {
protected:
    void SetUp() override {
        static int made = 0;
        // The process id keeps test programs that run at once (natively, under Wine, under the
        // sanitizers, from other checkouts) out of each other's folders.
        dir_ = fs::temp_directory_path() /
               ("tamrix-cli-test-" + std::to_string(host::ThisProcessId()) + "-" + std::to_string(++made) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file in the test's own working folder; `name` is UTF-8.
    fs::path Write(const std::string& name, std::string_view bytes) const {
        fs::path file = dir_ / "work" / host::PathFromUtf8(name);
        WriteBytes(file, bytes);
        return file;
    }

    // The names in the working folder, to show that nothing was left behind.
    std::set<std::string> WorkFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "work")) {
            names.insert(host::Utf8Name(entry.path().filename()));
        }
        return names;
    }

    // Runs tamrix on `input`; its standard output goes to `out` when one is given.
    Outcome Run(const std::vector<std::string>& arguments, std::string_view input = {},
                const fs::path& out = {}) const {
        const host::StandardStreams streams{dir_ / "stdin", out.empty() ? dir_ / "stdout" : out, dir_ / "stderr"};
        WriteBytes(streams.in, input);
        std::string error;
        const auto end = host::RunProcess(TamrixProgram(), arguments, streams, error);
        if (!end) {
            ADD_FAILURE() << error;
            return {};
        }
        EXPECT_FALSE(end->crashed) << "tamrix " << end->Describe();
        return {*end, out.empty() ? ReadBytes(streams.out) : "", ReadBytes(streams.err)};
    }

    fs::path dir_;
};

}  // namespace tamrix::test
