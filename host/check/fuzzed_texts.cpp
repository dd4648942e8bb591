/*
 * Feeds a plug-in the seed texts and then, until a deadline, generated ones, and stops at the
 * first that breaks the contract. CheckFuzzedTexts takes each text through Broken, which makes the
 * calls and names what went wrong, and through Save when something did. FuzzedText builds a text
 * from the seed and the index alone, so a failure can be replayed from the two numbers in its
 * detail. The order and number of random draws are part of that promise: changing them changes the
 * texts that a seed stands for.
 */
#include "fuzzed_texts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "call_trace.h"
#include "check_texts.h"
#include "host/utf8_path.h"

namespace tamrix::host::check {
namespace {

// Pieces that plug-ins of text treat specially, for insertions.
constexpr std::string_view kPieces[] = {"\r\n",   "\n",      "\r",   "\t",    "  ",     " select ",
                                        " from ", " where ", " on ", " and ", " join ", "'",
                                        "\xA4",   "\x80",    "\xFF", "1337",  "leet"};

// A plain remainder, because the standard fixes the output of mt19937_64 but not the algorithm of
// its distributions, which may differ between libraries. The result is below bound; a bound of 0
// gives 0 and draws nothing.
std::uint64_t Below(std::mt19937_64& random, std::uint64_t bound) {
    return bound == 0 ? 0 : random() % bound;
}

std::string RandomBytes(std::mt19937_64& random) {
    std::string text(Below(random, 4096), ' ');
    for (char& c : text) {
        // 1 to 255, never 0, which would end the text early for the plug-in.
        c = static_cast<char>(1 + Below(random, 255));
    }
    return text;
}

void Mutate(std::string& text, std::mt19937_64& random) {
    // The position may equal the size, so insertions can append and an empty text is valid input.
    // At that position the overwrite does nothing, and erase and the copied substring are empty.
    const std::size_t at = Below(random, text.size() + 1);
    switch (Below(random, 5)) {
        case 0:
            if (at < text.size()) {
                text[at] = static_cast<char>(1 + Below(random, 255));
            }
            break;
        case 1:
            text.insert(at, kPieces[Below(random, std::size(kPieces))]);
            break;
        case 2:
            text.erase(at, Below(random, 16));
            break;
        case 3:
            text.insert(at, text.substr(at, Below(random, 256)));
            break;
        default: {
            const auto seeds = SeedTexts();
            text.insert(at, seeds[Below(random, seeds.size())]);
        }
    }
}

std::string Save(const FuzzSettings& settings, const std::string& name, const std::string& text) {
    std::error_code ignored;
    // When no temporary directory can be found the error is dropped and the folder is empty, so
    // the file lands in the current directory.
    const std::filesystem::path folder =
        settings.saveDirectory.empty() ? std::filesystem::temp_directory_path(ignored) : settings.saveDirectory;
    const std::filesystem::path file = folder / PathFromUtf8(settings.savePrefix + name);
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return file.string();
}

// What the call broke, or nothing.
std::string Broken(const PluginLibrary& plugin, const std::string& text, const char* title) {
    // The plug-in gets a writable copy, so that text stays intact for the comparison and for Save.
    // KeepText has to come before the call, or a crash in it would leave no trace of the text.
    std::vector<char> input(text.begin(), text.end());
    input.push_back('\0');
    KeepText(std::string_view(input.data(), text.size()));
    char* result = plugin.Process(input.data());
    const bool same = result == input.data();
    // The result is released before the checks, so that no early return leaks it, and a write into
    // the input during FreeBuffer is found too. A result that is the input itself belongs to the
    // vector and must not be freed.
    if (!same) {
        plugin.Free(result);
    }
    if (same) {
        return "ProcessBuffer returned the text itself";
    }
    // One byte more than the size, so that an overwritten NUL counts as a change.
    if (std::memcmp(input.data(), text.c_str(), text.size() + 1) != 0) {
        return "ProcessBuffer wrote into the text";
    }
    const char* now = plugin.Title();
    if ((now == nullptr) != (title == nullptr) || (now != nullptr && std::strcmp(now, title) != 0)) {
        return "the title changed";
    }
    return {};
}

}  // namespace

std::string FuzzedText(std::uint64_t seed, std::uint64_t index) {
    // Each text has a generator of its own, so text 1000 can be made without the 1000 before it.
    // The unsigned arithmetic wraps, which is well defined.
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15u + index);
    const auto seeds = SeedTexts();
    std::string text = Below(random, 4) == 0 ? RandomBytes(random) : std::string(seeds[Below(random, seeds.size())]);
    // Between 0 and 11 mutations, so some texts are seed texts unchanged.
    for (std::uint64_t mutations = Below(random, 12); mutations > 0; --mutations) {
        Mutate(text, random);
    }
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

CheckResult CheckFuzzedTexts(const PluginLibrary& plugin, const FuzzSettings& settings) {
    const std::string seed = "seed " + std::to_string(settings.seed);
    // A NULL title is title-constant's to report; here it only has to stay NULL.
    const char* first = plugin.Title();
    // A copy, because the plug-in could change the characters behind its pointer and a comparison
    // with that pointer would then miss it. The pointer taken below refers to this copy, which
    // must outlive both loops.
    const std::optional<std::string> title = first != nullptr ? std::optional<std::string>(first) : std::nullopt;
    const char* wanted = title ? title->c_str() : nullptr;
    // The seed texts go first, whatever the time asked for: a plug-in whose fault shows only after a
    // few calls (a title that changes late) shows it even with no fuzzing.
    const auto seeds = SeedTexts();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::string text(seeds[i]);
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        if (const std::string broken = Broken(plugin, text, wanted); !broken.empty()) {
            const std::string number = std::to_string(i + 1);
            std::string why = seed;
            why.append(", seed text ").append(number).append(": ").append(broken).append("; the text is kept in ");
            why.append(Save(settings, "seed-text-" + number, text));
            return Failed(why);
        }
    }
    const std::string seeded = "the " + std::to_string(seeds.size()) + " seed texts";
    if (settings.seconds <= 0) {
        return Passed(seeded + ", and no fuzzing asked for (" + seed + ")");
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(settings.seconds);
    std::uint64_t index = 0;
    // The clock is read only between texts, so a slow call can overrun the deadline. As a failure
    // returns at once, index ends as the number of texts that held; the first fuzzed text is
    // number 0, while seed texts count from 1.
    for (; std::chrono::steady_clock::now() < end; ++index) {
        const std::string text = FuzzedText(settings.seed, index);
        if (settings.beforeCall) {
            settings.beforeCall(text);
        }
        if (const std::string broken = Broken(plugin, text, wanted); !broken.empty()) {
            std::string why = seed;
            why.append(", text ").append(std::to_string(index)).append(": ").append(broken);
            const std::string name = "fuzzed-text-" + std::to_string(settings.seed) + "-" + std::to_string(index);
            why.append("; the text is kept in ").append(Save(settings, name, text));
            return Failed(why);
        }
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", settings.seconds);
    return Passed(seed + ": " + seeded + " and " + std::to_string(index) + " fuzzed texts in " + seconds + " s");
}

}  // namespace tamrix::host::check
