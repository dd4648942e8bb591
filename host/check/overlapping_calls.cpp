#include "overlapping_calls.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "call_trace.h"
#include "check_texts.h"

namespace tamrix::host::check {
namespace {

// One text is made of each size; 4099 and 65537 lie just past a power of two, 16384 and 262144 on
// one.
constexpr std::size_t kTextSizes[] = {1, 2, 15, 100, 1000, 4099, 16384, 65537, 150000, 262144};

// Results waiting for another thread to free them; at most this many, so memory stays bounded.
constexpr std::size_t kMostWaiting = 32;

// On a busy machine the threads can take turns on one processor, each call over before the next
// thread runs; such calls show nothing of what overlapping ones do. The calls are made again, up to
// kMostRounds times in all, until kEnoughOverlapped of them began while another was in flight, and
// a check in which none did fails.
constexpr unsigned kEnoughOverlapped = 16;
constexpr unsigned kMostRounds = 4;

// What the serial run found. `results` has the order of the texts, so one index serves both; the
// flags hold only if they held for every text, and `deterministic` implies `fixedLengths`.
struct Serial {
    std::vector<std::string> results;
    bool deterministic = true;
    bool fixedLengths = true;
};

// A result not yet freed, with the index of its text and the length and hash it had on arrival, so
// that a later change shows without keeping a copy.
struct Held {
    char* block;
    std::size_t text;
    std::size_t length;
    std::uint64_t hash;
};

// FNV-1a over the bytes; the multiplication wraps at 64 bits, which is well defined for unsigned
// values.
std::uint64_t Hash(const char* bytes, std::size_t length) {
    std::uint64_t hash = 14695981039346656037u;
    for (std::size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211u;
    }
    return hash;
}

std::string Describe(std::size_t bytes) {
    return "a text of " + std::to_string(bytes) + " bytes";
}

class Overlap {
public:
    Overlap(const PluginLibrary& plugin, const std::vector<std::string>& texts, const Serial& serial)
        : plugin_(plugin), texts_(texts), serial_(serial) {}

    // Rounds of calls until enough of them overlapped, or kMostRounds, or another would end too late.
    void Run(const OverlapSettings& settings) {
        for (unsigned round = 0; round < kMostRounds && failure_.empty() && overlapped_ < kEnoughOverlapped; ++round) {
            const auto start = std::chrono::steady_clock::now();
            RunRound(settings, round);
            const auto now = std::chrono::steady_clock::now();
            if (now - start >= settings.callAgainUntil - now) {
                break;
            }
        }
    }

    const std::string& Failure() const { return failure_; }
    unsigned Overlapped() const { return overlapped_; }
    unsigned Calls() const { return calls_; }

private:
    // The threads wait at a gate until all of them have started, so that none makes its calls
    // before the others exist: starting a thread can take longer than all of a thread's calls.
    void RunRound(const OverlapSettings& settings, unsigned round) {
        std::atomic<unsigned> started{0};
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < settings.threads; ++t) {
            threads.emplace_back([this, t, round, &settings, &started] {
                started.fetch_add(1);
                while (started.load() < settings.threads) {
                    std::this_thread::yield();
                }
                MakeCalls(round * settings.threads + t, settings.callsPerThread);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        std::mt19937_64 shuffle(12345 + round);
        while (const std::optional<Held> held = TakeOne(shuffle)) {
            Release(*held);
        }
    }

    void MakeCalls(unsigned thread, unsigned calls) {
        std::mt19937_64 random(thread + 1);
        for (unsigned i = 0; i < calls && !stop_.load(); ++i) {
            const std::size_t text = random() % texts_.size();
            ++calls_;
            if (inCalls_.fetch_add(1) != 0) {
                ++overlapped_;
            }
            char* block = plugin_.Process(texts_[text].c_str());
            inCalls_.fetch_sub(1);
            if (const std::optional<Held> held = Check(block, text)) {
                const std::lock_guard<std::mutex> lock(mutex_);
                waiting_.push_back(*held);
            }
            if (random() % 2 == 0 || Waiting() >= kMostWaiting) {
                if (const std::optional<Held> taken = TakeOne(random)) {
                    Release(*taken);
                }
            }
        }
    }

    // The result as it came back; nothing when it is wrong, with the failure recorded.
    std::optional<Held> Check(char* block, std::size_t text) {
        const std::string& serial = serial_.results[text];
        if (block == nullptr) {
            Fail(Describe(texts_[text].size()) + " gave NULL while other calls ran");
            return std::nullopt;
        }
        // The order keeps the read in bounds. With a serial length of 5, a result of 3 bytes is
        // caught by its NUL at index 3, before index 5 is touched; one of 8 has no NUL in the
        // first five bytes and a non-zero byte at index 5.
        if (serial_.fixedLengths && (std::memchr(block, '\0', serial.size()) != nullptr || block[serial.size()] != 0)) {
            plugin_.Free(block);
            Fail(Describe(texts_[text].size()) + " gave a result of another length than on its own");
            return std::nullopt;
        }
        const std::size_t length = std::strlen(block);
        // Skipped for a plug-in whose two serial runs differed, since another result then proves
        // nothing about overlap.
        if (serial_.deterministic && serial.compare(0, std::string::npos, block, length) != 0) {
            plugin_.Free(block);
            Fail(Describe(texts_[text].size()) + " gave another result than on its own: calls that overlap mix");
            return std::nullopt;
        }
        return Held{block, text, length, Hash(block, length)};
    }

    std::size_t Waiting() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return waiting_.size();
    }

    // A waiting result picked at random, most likely another thread's; nothing when none waits.
    std::optional<Held> TakeOne(std::mt19937_64& random) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_.empty()) {
            return std::nullopt;
        }
        const std::size_t pick = random() % waiting_.size();
        const Held held = waiting_[pick];
        // The last entry fills the gap, so removal moves one element; the order of the pool does
        // not matter.
        waiting_[pick] = waiting_.back();
        waiting_.pop_back();
        return held;
    }

    // Frees the result, after checking it is as it came back, while other threads make calls.
    void Release(const Held& held) {
        // The NUL is tested apart because the hash does not cover it. A changed block is still
        // freed below.
        if (held.block[held.length] != '\0' || Hash(held.block, held.length) != held.hash) {
            Fail("the result of " + Describe(texts_[held.text].size()) + " changed before it was freed");
        }
        plugin_.Free(held.block);
    }

    // Keeps the first reason only, as later ones may follow from it; the other threads see `stop_`
    // before their next call.
    void Fail(const std::string& why) {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (failure_.empty()) {
            failure_ = why;
        }
        stop_ = true;
    }

    const PluginLibrary& plugin_;
    const std::vector<std::string>& texts_;
    const Serial& serial_;
    std::mutex mutex_;
    std::vector<Held> waiting_;
    std::mutex failureMutex_;
    std::string failure_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> inCalls_{0};     // calls in flight
    std::atomic<unsigned> calls_{0};       // calls made, in every round
    std::atomic<unsigned> overlapped_{0};  // of them, begun while another was in flight
};

// Each text twice, one call at a time.
std::optional<Serial> RunSerially(const PluginLibrary& plugin, const std::vector<std::string>& texts,
                                  std::string& failure) {
    Serial serial;
    for (const std::string& text : texts) {
        std::string runs[2];
        for (std::string& run : runs) {
            const PluginResult result(plugin, plugin.Process(text.c_str()));
            if (!result) {
                failure = Describe(text.size()) + " gave NULL, with no other call running";
                return std::nullopt;
            }
            run = result.get();
        }
        serial.deterministic = serial.deterministic && runs[0] == runs[1];
        serial.fixedLengths = serial.fixedLengths && runs[0].size() == runs[1].size();
        // Moved only after both comparisons, which still need the first run.
        serial.results.push_back(std::move(runs[0]));
    }
    return serial;
}

}  // namespace

double OverlapBytes(const OverlapSettings& settings) {
    double all = 0;
    for (const std::size_t size : kTextSizes) {
        all += static_cast<double>(size);
    }
    const double calls = static_cast<double>(settings.threads) * settings.callsPerThread;
    return 2 * all + calls * all / static_cast<double>(std::size(kTextSizes));
}

CheckResult CheckOverlappingCalls(const PluginLibrary& plugin, const OverlapSettings& settings) {
    // Each text starts at another place in the sample, so that no text is the start of another and
    // a result that took bytes from another call's text shows it.
    std::vector<std::string> texts;
    const std::string_view sample = SampleText();
    for (const std::size_t size : kTextSizes) {
        const std::size_t start = texts.size() * 37 % sample.size();
        const std::string rotated = std::string(sample.substr(start)) + std::string(sample.substr(0, start));
        texts.push_back(RepeatedText(rotated, size));
    }
    for (const std::string& text : texts) {
        KeepText(text);
    }
    std::string failure;
    const std::optional<Serial> serial = RunSerially(plugin, texts, failure);
    if (!serial) {
        return Failed(failure);
    }
    Overlap overlap(plugin, texts, *serial);
    overlap.Run(settings);
    if (!overlap.Failure().empty()) {
        return Failed(overlap.Failure());
    }
    const std::string calls = std::to_string(overlap.Overlapped()) + " of " + std::to_string(overlap.Calls()) +
                              " calls on " + std::to_string(settings.threads) +
                              (settings.threads == 1 ? " thread" : " threads") + " began while another ran";
    if (overlap.Overlapped() == 0) {
        return Failed(calls + ": nothing showed what calls that overlap do");
    }
    const std::string kind = serial->deterministic  ? "equal to the serial results"
                             : serial->fixedLengths ? "of the serial lengths"
                                                    : "NUL-terminated";
    return Passed(calls + ", every result " + kind + " and intact until freed");
}

}  // namespace tamrix::host::check
