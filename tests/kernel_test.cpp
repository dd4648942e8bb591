// Every kernel of both plug-ins against the plain models: each kernel over the processor's own
// instructions where it runs them, and the avx2 and avx512 kernels over the portable twins of their
// primitives on any processor, so that a fault in a kernel's algorithm shows on every machine. A
// kernel's tests are named for it (Kernels/SqlKernelTest.X/avx512_native, .../avx512_twin), and CTest
// runs each kernel's as a test of its own (tests/CMakeLists.txt), which reports the kernels that
// do not run here as skipped.
#include "leet/kernels/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/cpu_features.h"
#include "contract/kernel_choice.h"
#include "leet/convert.h"
#include "leet/variant_counter.h"
#include "loaded_plugin.h"
#include "sql_texts.h"
#include "sqlformat/block_masks.h"
#include "sqlformat/format_sql.h"
#include "sqlformat/kernels/kernel.h"
#include "sqlformat/keyword_index.h"
#include "sqlformat/normalise.h"
#include "sqlformat/separators.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/leet_model.h"
#include "tests/oracles/leet_output_check.h"
#include "tests/oracles/sql_model.h"

namespace tamrix::test {
namespace {

using contract::Kernel;

// CTest runs this program once a kernel, each time with a filter: a filter that matches no test
// must not pass for a kernel's tests.
class SomeTestRuns : public testing::Environment {
public:
    void TearDown() override {
        if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
            ADD_FAILURE() << "no test matches the filter";
        }
    }
};

[[maybe_unused]] testing::Environment* const someTestRuns = testing::AddGlobalTestEnvironment(new SomeTestRuns);

struct KernelCase {
    Kernel kernel;
    bool twin;  // over the portable twins of its primitives
};

std::string NameOf(const testing::TestParamInfo<KernelCase>& info) {
    return std::string(contract::NameOf(info.param.kernel)) + (info.param.twin ? "_twin" : "_native");
}

// The entry of `c` in the kernels of this build or in their twins; null, with the reason, when it
// cannot run here.
template <class Entry>
const Entry* EntryFor(const KernelCase& c, std::span<const Entry> natives, std::span<const Entry> twins,
                      std::string& why) {
    const std::span<const Entry> entries = c.twin ? twins : natives;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.kernel == c.kernel; });
    if (found == entries.end()) {
        why = "this build has no such kernel";
        return nullptr;
    }
    if ((found->needs & contract::ProcessorFeatures()) != found->needs) {
        why = "the processor lacks instructions it is compiled for";
        return nullptr;
    }
    return &*found;
}

// The kernel's own build of the plug-in, loaded through its exports with TAMRIX_KERNEL naming the
// kernel (as CTest runs each kernel's tests); null, with the reason, otherwise.
const host::PluginLibrary* CappedPlugin(std::string_view name, const KernelCase& c, std::string& why) {
    const char* cap = std::getenv("TAMRIX_KERNEL");
    if (c.twin) {
        why = "a kernel's twin form is in no build of the plug-in";
        return nullptr;
    }
    if (cap == nullptr || contract::NameOf(c.kernel) != cap) {
        why =
            "the plug-in's calls take this kernel only with TAMRIX_KERNEL=" + std::string(contract::NameOf(c.kernel)) +
            ", as CTest runs these tests";
        return nullptr;
    }
    return LoadedPlugin(std::string(name) + "Capped", "kernel-cap");
}

// The kernels, native first, then the twins; the message of a skip is what CTest looks for.
constexpr char kDoesNotRunHere[] = "does not run here: ";

const std::vector<KernelCase> kSqlCases{{Kernel::kPortable, false}, {Kernel::kSse2, false}, {Kernel::kAvx2, false},
                                        {Kernel::kAvx512, false},   {Kernel::kAvx2, true},  {Kernel::kAvx512, true}};

class SqlKernelTest : public testing::TestWithParam<KernelCase> {
protected:
    void SetUp() override {
        std::string why;
        narrow_ = EntryFor<sqlformat::SqlKernel<std::uint32_t>>(GetParam(), sqlformat::SqlKernels<std::uint32_t>(),
                                                                sqlformat::SqlTwinKernels<std::uint32_t>(), why);
        wide_ = EntryFor<sqlformat::SqlKernel<std::uint64_t>>(GetParam(), sqlformat::SqlKernels<std::uint64_t>(),
                                                              sqlformat::SqlTwinKernels<std::uint64_t>(), why);
        if (narrow_ == nullptr || wide_ == nullptr) {
            GTEST_SKIP() << "kernel " << contract::NameOf(GetParam().kernel) << kDoesNotRunHere << why;
        }
    }

    template <class Mask>
    const sqlformat::SqlKernel<Mask>& Entry() const {
        if constexpr (sizeof(Mask) == 4) {
            return *narrow_;
        } else {
            return *wide_;
        }
    }

    // Normalising and laying out `text` in both block forms against the model, with the notes full
    // at once, running out on the way, and enough.
    void ExpectFollowsTheModel(const std::string& text) const {
        const ModelNormalised model = ModelNormalise(text);
        const std::string expected = ModelFormat(model.text, model.indent);
        ExpectFormFollowsTheModel<std::uint32_t>(text, model, expected);
        ExpectFormFollowsTheModel<std::uint64_t>(text, model, expected);
    }

    template <class Mask>
    void ExpectFormFollowsTheModel(const std::string& text, const ModelNormalised& model,
                                   const std::string& expected) const {
        const sqlformat::NormalisedText normalised = sqlformat::NormaliseTextWith(Entry<Mask>(), text);
        ASSERT_EQ(EncodeBytes(normalised.Text), EncodeBytes(model.text))
            << sizeof(Mask) * 8 << "-byte blocks, input " << EncodeBytes(text);
        for (std::size_t capacity : {0, 3, 1024}) {
            ASSERT_EQ(
                EncodeBytes(
                    sqlformat::FormatSqlWith(Entry<Mask>(), model.text, model.indent, capacity).value_or("<none>")),
                EncodeBytes(expected))
                << sizeof(Mask) * 8 << "-byte blocks, capacity " << capacity << ", input " << EncodeBytes(text);
        }
    }

private:
    const sqlformat::SqlKernel<std::uint32_t>* narrow_ = nullptr;
    const sqlformat::SqlKernel<std::uint64_t>* wide_ = nullptr;
};

// Long texts shifted by every offset up to two blocks, so that every byte of them falls at every
// position of a block, and many short ones.
TEST_P(SqlKernelTest, FollowTheModelFromEveryOffset) {
    std::mt19937 random(32);
    for (int i = 0; i < 12; ++i) {
        const std::string text = GeneratedSqlText(random, 400);
        for (std::size_t shift = 0; shift < 128; ++shift) {
            ExpectFollowsTheModel(std::string(shift, i % 2 == 0 ? 'x' : ' ') + "\r\n" + text);
        }
    }
    for (int i = 0; i < 1000; ++i) {
        ExpectFollowsTheModel(GeneratedSqlText(random, 60));
    }
}

// Random bytes, every value from 1 to 255, drawn more often from the ones the rules look at.
TEST_P(SqlKernelTest, FollowTheModelOnRandomBytes) {
    std::mt19937 random(255);
    const std::string kFavoured = " \t\r\n,()'=;onON";
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::uniform_int_distribution<std::size_t> favoured(0, kFavoured.size() - 1);
    for (int i = 0; i < 1500; ++i) {
        std::string text(random() % 700, ' ');
        for (char& c : text) {
            c = random() % 3 == 0 ? kFavoured[favoured(random)] : static_cast<char>(anyByte(random));
        }
        ExpectFollowsTheModel(text);
    }
}

// The writing step copies between the breaks that the first step noted and looks words up again
// where the notes ran out: from any break on, the result is the same.
TEST_P(SqlKernelTest, FollowTheModelWithNotesOfEveryCapacity) {
    std::mt19937 random(33);
    for (int i = 0; i < 1500; ++i) {
        const std::string text = GeneratedSqlText(random, 200);
        const ModelNormalised model = ModelNormalise(text);
        const std::string expected = ModelFormat(model.text, model.indent);
        for (std::size_t capacity : {1, 2, 7, 40}) {
            ASSERT_EQ(EncodeBytes(sqlformat::FormatSqlWith(Entry<std::uint32_t>(), model.text, model.indent, capacity)
                                      .value_or("<none>")),
                      EncodeBytes(expected))
                << "32-byte blocks, capacity " << capacity << ", input " << EncodeBytes(text);
            ASSERT_EQ(EncodeBytes(sqlformat::FormatSqlWith(Entry<std::uint64_t>(), model.text, model.indent, capacity)
                                      .value_or("<none>")),
                      EncodeBytes(expected))
                << "64-byte blocks, capacity " << capacity << ", input " << EncodeBytes(text);
        }
    }
}

// Breaks far apart and close together, at the lengths where a note of their distance takes more
// room (64 bytes, 64 KB), and runs of one kind of byte across many blocks and batches.
TEST_P(SqlKernelTest, FollowTheModelOnLongRunsAndDistantBreaks) {
    for (const std::size_t gap : {1, 58, 63, 64, 65, 1023, 1024, 1025, 65534, 65535, 65536, 65537, 200000}) {
        for (const std::string start : {"", "where ", "x "}) {
            const std::string filler(gap, 'x');
            ExpectFollowsTheModel(start + "select " + filler + " on " + filler + " where " + filler + " on on");
        }
    }
    for (const char* unit : {" ", "\r\n", "x", "on ", "select ", "a\tb\r\n", "(on)", "\x80"}) {
        std::string text;
        while (text.size() < 6000) {
            text += unit;
        }
        ExpectFollowsTheModel(text);
    }
}

// Many breaks, each after a piece of one length, for every length around a fixed-size copy's:
// the result runs far enough ahead of the text for the write step to copy pieces and store breaks
// whole. The keywords' cycles take the depth from 0 to 9 and back (ON raises it, WHERE lowers it),
// or up without end; with leading indentation and without.
TEST_P(SqlKernelTest, FollowTheModelBetweenManyBreaksOfEveryPieceLength) {
    const std::vector<std::vector<std::string>> cycles{
        {"select"},
        {"on", "on", "on", "on", "on", "on", "on", "on", "on", "where", "where", "where", "where", "where", "where",
         "where", "where", "where"},
        {"on"}};
    for (const std::vector<std::string>& cycle : cycles) {
        for (const char* indent : {"", "  "}) {
            for (std::size_t piece = 0; piece <= 140; ++piece) {
                std::string text = indent;
                for (std::size_t k = 0; k < 60; ++k) {
                    text += cycle[k % cycle.size()] + " " + std::string(piece, 'x') + " ";
                }
                ExpectFollowsTheModel(text);
            }
        }
    }
}

// Every keyword in lower and mixed case, and the words a byte away from it (its last byte changed,
// one byte more or less), between separators of every kind, from several offsets: each keyword's
// every letter upper-cased, and every near miss left alone.
TEST_P(SqlKernelTest, FollowTheModelOnEveryKeywordAndItsNearMisses) {
    std::mt19937 random(24);
    std::string text;
    const std::string separators = " ,()\t;=\r\n";
    sqlformat::detail::ForEachEntry(sqlformat::SqlKeywords, [&](std::string_view keyword) {
        std::string lower(keyword);
        for (char& c : lower) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
        }
        std::string mixed(keyword);
        for (char& c : mixed) {
            c = static_cast<char>(random() % 2 == 0 ? c : c | 0x20);
        }
        std::string changed = lower;
        changed.back() = changed.back() == 'q' ? 'x' : 'q';
        for (const std::string& word : {lower, mixed, changed, lower + "s", lower.substr(0, lower.size() - 1)}) {
            text += word;
            text += separators[random() % separators.size()];
        }
    });
    for (std::size_t shift = 0; shift < 64; shift += 7) {
        ExpectFollowsTheModel(std::string(shift, 'x') + " " + text);
    }
}

using Word = std::pair<std::size_t, std::size_t>;  // start, end

struct ScannedWords {
    std::set<Word> keywords;    // must be handed over
    std::set<Word> twoLetters;  // may be
};

ScannedWords Scan(std::string_view text) {
    ScannedWords words;
    for (std::size_t start = 0; start < text.size();) {
        if (sqlformat::IsSeparator(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && !sqlformat::IsSeparator(text[end])) {
            ++end;
        }
        if (end - start >= 2 && sqlformat::IsLetter(text[start]) && sqlformat::IsLetter(text[start + 1])) {
            words.twoLetters.insert({start, end});
            if (sqlformat::ClassifyWord(text.substr(start, end - start)) != 0) {
                words.keywords.insert({start, end});
            }
        }
        start = end;
    }
    return words;
}

// Each block's count of the batch's words and their starts and ends as bits, against the list:
// the words in order, each block's in its own, the ends that lie past the block left out.
template <class Mask>
void ExpectBlockBits(const sqlformat::BatchWords<Mask>& list, std::size_t blocks) {
    constexpr std::size_t kBytes = sqlformat::kBytesOf<Mask>;
    std::size_t first = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        Mask starts = 0;
        Mask ends = 0;
        for (std::size_t k = first; k < first + list.blockCount[block]; ++k) {
            const std::size_t start = list.start[k] - kBytes * block;
            const std::size_t end = start + list.length[k];
            EXPECT_LT(start, kBytes) << "word " << k << " counted with block " << block;
            starts |= static_cast<Mask>(Mask{1} << (start % kBytes));
            ends |= end < kBytes ? static_cast<Mask>(Mask{1} << end) : 0;
        }
        EXPECT_EQ(list.startBits[block], starts) << "block " << block;
        EXPECT_EQ(list.endBits[block], ends) << "block " << block;
        first += list.blockCount[block];
    }
    EXPECT_EQ(first, list.count) << "the blocks' counts add up to the list's";
}

// The words the kernel's walk hands over for `text`, in batches of `batch` blocks.
template <class Mask>
std::vector<Word> Walked(const sqlformat::SqlKernel<Mask>& kernel, std::string_view text, std::size_t batch) {
    constexpr std::size_t kBytes = sqlformat::kBytesOf<Mask>;
    std::string room(sqlformat::kWorkingLead, '\0');
    room += text;
    room.append(sqlformat::kWorkingSlack, '\0');
    const char* const at = room.data() + sqlformat::kWorkingLead;
    sqlformat::BatchWords<Mask> list;
    std::vector<Word> words;
    Mask wordBefore = 0;
    for (std::size_t base = 0; base <= text.size(); base += kBytes * batch) {
        const std::size_t blocks = std::min(batch, (text.size() - base) / kBytes + 1);
        wordBefore = kernel.findWords(at, text.size(), base, blocks, wordBefore, list);
        for (std::size_t k = 0; k < list.count; ++k) {
            EXPECT_LT(list.start[k], kBytes * blocks) << "a word handed over with a batch it does not start in";
            words.push_back({base + list.start[k], base + list.start[k] + list.length[k]});
        }
        ExpectBlockBits(list, blocks);
    }
    return words;
}

// The walk hands over every word that is a keyword, with its exact start and end, once and in
// order, and nothing that is not a word beginning with two letters. Other words it may hand over or
// not; the lookup sorts them out.
template <class Mask>
void ExpectWalkFindsTheKeywords(const sqlformat::SqlKernel<Mask>& kernel, std::string_view text) {
    const ScannedWords scanned = Scan(text);
    for (const std::size_t batch : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
        const std::vector<Word> walked = Walked(kernel, text, batch);
        ASSERT_TRUE(std::is_sorted(walked.begin(), walked.end())) << "batch " << batch;
        const std::set<Word> found(walked.begin(), walked.end());
        ASSERT_EQ(found.size(), walked.size()) << "a word handed over twice, batch " << batch;
        for (const Word& word : scanned.keywords) {
            ASSERT_TRUE(found.contains(word))
                << "keyword " << text.substr(word.first, word.second - word.first) << " at " << word.first
                << " missed, batch " << batch << ", text of " << text.size() << " bytes";
        }
        for (const Word& word : found) {
            ASSERT_TRUE(scanned.twoLetters.contains(word))
                << "handed over " << word.first << " to " << word.second << ", which is no word beginning with two "
                << "letters, batch " << batch;
        }
    }
}

TEST_P(SqlKernelTest, WalkHandsOverEveryKeyword) {
    const auto both = [this](std::string_view text) {
        ExpectWalkFindsTheKeywords(Entry<std::uint32_t>(), text);
        ExpectWalkFindsTheKeywords(Entry<std::uint64_t>(), text);
    };
    // Each keyword at every place of two blocks, between separators, other word bytes and the
    // text's end.
    std::vector<std::string> keywords;
    sqlformat::detail::ForEachEntry(sqlformat::SqlKeywords,
                                    [&](std::string_view word) { keywords.emplace_back(word); });
    std::mt19937 random(41);
    const std::string around[] = {" ", "(", "x", "\x80", "_", "1"};
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        std::string word = keywords[i];
        for (char& c : word) {
            c = static_cast<char>(random() % 2 == 0 ? c : c | 0x20);
        }
        for (std::size_t at = 0; at < 130; at += 1 + i % 3) {
            const std::string& before = around[(i + at) % std::size(around)];
            const std::string& after = around[(i + 2 * at) % std::size(around)];
            const std::string text = std::string(at, 'q') + before + word + after + ";" + word;
            both(text);
            both(std::string_view(text).substr(0, text.size() - word.size() + 1));
        }
    }
    // Blocks as full of words as they can be: a two-letter keyword in every three bytes.
    for (const char* dense : {"as ", "In,", "oN\t"}) {
        std::string text;
        for (int k = 0; k < 400; ++k) {
            text += dense;
        }
        for (std::size_t at = 0; at < 3; ++at) {
            both(std::string_view(text).substr(at));
        }
    }
    // Generated texts, whole and cut at every length up to a few blocks, and as the pass sees them.
    for (int i = 0; i < 200; ++i) {
        const std::string text = GeneratedSqlText(random, 80);
        both(text);
        if (i < 6) {
            for (std::size_t size = 0; size < std::min<std::size_t>(text.size(), 300); ++size) {
                both(std::string_view(text).substr(0, size));
            }
        }
        both(sqlformat::NormaliseText(GeneratedSqlText(random, 200)).Text);
    }
}

// The plug-in's own calls with the kernel, through its exports: the table of cases and generated
// texts against the model.
TEST_P(SqlKernelTest, PluginCallsTakeTheKernel) {
    std::string why;
    const host::PluginLibrary* plugin = CappedPlugin("SQL", GetParam(), why);
    if (plugin == nullptr) {
        GTEST_SKIP() << why;
    }
    const auto run = [plugin](const std::string& text) { return RunPlugin(*plugin, text).value_or("<null result>"); };
    for (const Case& c : ReadCases(BesideTests("sql.cases"))) {
        if (c.kind == "sql") {
            EXPECT_EQ(EncodeBytes(run(c.fields[0])), EncodeBytes(c.fields[1])) << "sql.cases line " << c.line;
        }
    }
    std::mt19937 random(20270102);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = GeneratedSqlText(random, i % 10 == 0 ? 1500 : 40);
        ASSERT_EQ(EncodeBytes(run(text)), EncodeBytes(ModelProcess(text))) << "input " << EncodeBytes(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SqlKernelTest, testing::ValuesIn(kSqlCases), NameOf);

const std::vector<KernelCase> kLeetCases{{Kernel::kPortable, false},
                                         {Kernel::kAvx2, false},
                                         {Kernel::kAvx512, false},
                                         {Kernel::kAvx2, true},
                                         {Kernel::kAvx512, true}};

std::uint32_t fixedTime = 100;
std::uint32_t FixedClock() {
    return fixedTime;
}

class LeetKernelTest : public testing::TestWithParam<KernelCase> {
protected:
    void SetUp() override {
        std::string why;
        kernel_ = EntryFor<leet::LeetKernel>(GetParam(), leet::LeetKernels(), leet::LeetTwinKernels(), why);
        if (kernel_ == nullptr) {
            GTEST_SKIP() << "kernel " << contract::NameOf(GetParam().kernel) << kDoesNotRunHere << why;
        }
        leet::Clock = &FixedClock;
    }
    void TearDown() override { leet::Clock = &leet::ReadTime; }

    const leet::LeetKernel* kernel_ = nullptr;
};

// Bytes whose value at place j of the 64-byte block b is b + j + 'A', so that every place of a block
// sees every byte value, NUL included, over the first 256 blocks; then a part block.
std::string EveryByteAtEveryPlace() {
    constexpr std::size_t kBlock = 64;
    std::string text(kBlock * 256 + 37, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>(i / kBlock + i % kBlock + 'A');
    }
    return text;
}

// Runs of ConvertBytes against the model, from every counter phase (each 64-byte block moves the
// phase on by 28 of 60, so every block phase comes up), across the 32-bit wrap and onto 0, from
// texts and in place.
TEST_P(LeetKernelTest, FollowTheModelForEveryByteAtEveryPlace) {
    const std::string text = EveryByteAtEveryPlace();
    std::vector<std::uint32_t> starts;
    for (std::uint32_t phase = 0; phase < 60; ++phase) {
        starts.push_back(phase + 600);
    }
    // The last value before the wrap falls in the 30th block, with and without landing on 0.
    starts.push_back(0u - 7u * (64 * 30 + 5));
    starts.push_back(0u - 7u * (64 * 30 + 5) - 3);
    for (std::uint32_t before : starts) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << "counter " << before << (inPlace ? ", in place" : ""));
            LeetModel model{before, 1766400000u};
            fixedTime = model.clock;
            leet::VariantCounter = before;
            std::string expected;
            for (char c : text) {
                expected += model.ConvertChar(c);
            }
            std::string out = inPlace ? text : std::string(text.size(), '\0');
            leet::ConvertBytes(inPlace ? out.data() : text.data(), out.data(), text.size(), *kernel_);
            ASSERT_EQ(EncodeBytes(out), EncodeBytes(expected));
            ASSERT_EQ(leet::VariantCounter.load(), model.counter);
        }
    }
}

// Every length from 0 to past four 64-byte blocks, so that each kernel's last whole block and the
// part block after it end at every place, from counters at three phases and one that reaches the
// 32-bit wrap 100 bytes in; from texts and in place, with a guard after the end.
TEST_P(LeetKernelTest, FollowTheModelAtEveryLength) {
    const std::string text = EveryByteAtEveryPlace().substr(3000, 300);
    for (const std::uint32_t before : {7u, 600u, 629u, 0u - 7u * 100u}) {
        for (std::size_t length = 0; length <= 270; ++length) {
            for (const bool inPlace : {false, true}) {
                LeetModel model{before, 1766400000u};
                fixedTime = model.clock;
                leet::VariantCounter = before;
                std::string expected;
                for (std::size_t i = 0; i < length; ++i) {
                    expected += model.ConvertChar(text[i]);
                }
                // A guard past the end: a kernel that runs past `length` changes it.
                std::string out = (inPlace ? text.substr(0, length) : std::string(length, '\0')) + "~~~~";
                leet::ConvertBytes(inPlace ? out.data() : text.data(), out.data(), length, *kernel_);
                ASSERT_EQ(EncodeBytes(out), EncodeBytes(expected + "~~~~"))
                    << "counter " << before << ", " << length << " bytes" << (inPlace ? ", in place" : "");
                ASSERT_EQ(leet::VariantCounter.load(), model.counter);
            }
        }
    }
}

// The plug-in's own calls with the kernel, through its exports, where the counter is the
// plug-in's: every output checked for its length, its kept bytes and the counter's steps.
TEST_P(LeetKernelTest, PluginCallsTakeTheKernel) {
    std::string why;
    const host::PluginLibrary* plugin = CappedPlugin("Vornish", GetParam(), why);
    if (plugin == nullptr) {
        GTEST_SKIP() << why;
    }
    LeetOutputCheck check;
    std::mt19937 random(64);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int i = 0; i < 300; ++i) {
        std::string text(random() % 5000, ' ');
        for (char& c : text) {
            c = static_cast<char>(byte(random));
        }
        const std::optional<std::string> out = RunPlugin(*plugin, text);
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(check.Check(text, *out), "") << "input " << EncodeBytes(text);
    }
    EXPECT_TRUE(check.WrapsPlausible());
}

INSTANTIATE_TEST_SUITE_P(Kernels, LeetKernelTest, testing::ValuesIn(kLeetCases), NameOf);

}  // namespace
}  // namespace tamrix::test
