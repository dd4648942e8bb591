// The AVX-512 word walk of the formatting pass against a plain scan of the words: it must hand
// over every word that is a keyword, with its exact start and end, and nothing that is not a word
// beginning with two letters. Other words it may hand over or not; the lookup sorts them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql_texts.h"
#include "sqlformat/block_masks.h"
#include "sqlformat/keyword_index.h"
#include "sqlformat/normalise.h"
#include "sqlformat/separators.h"
#include "sqlformat/words_avx512.h"

namespace tamrix::test {
namespace {

#if defined(__x86_64__)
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
void ExpectBlockBits(const sqlformat::BatchWords& list, std::size_t blocks) {
    std::size_t first = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint64_t starts = 0;
        std::uint64_t ends = 0;
        for (std::size_t k = first; k < first + list.blockCount[block]; ++k) {
            const std::size_t start = list.start[k] - 64 * block;
            const std::size_t end = start + list.length[k];
            EXPECT_LT(start, 64) << "word " << k << " counted with block " << block;
            starts |= std::uint64_t{1} << (start % 64);
            ends |= end < 64 ? std::uint64_t{1} << end : 0;
        }
        EXPECT_EQ(list.startBits[block], starts) << "block " << block;
        EXPECT_EQ(list.endBits[block], ends) << "block " << block;
        first += list.blockCount[block];
    }
    EXPECT_EQ(first, list.count) << "the blocks' counts add up to the list's";
}

// The words handed over for `text`, in the batches of `batch` blocks a walk would ask for.
std::vector<Word> Walked(std::string_view text, std::size_t batch) {
    std::string room = text.empty() ? std::string() : std::string(text);
    room.append(sqlformat::kWorkingSlack, '\0');
    sqlformat::BatchWords list;
    std::vector<Word> words;
    std::uint64_t wordBefore = 0;
    for (std::size_t base = 0; base <= text.size(); base += 64 * batch) {
        const std::size_t blocks = std::min(batch, (text.size() - base) / 64 + 1);
        wordBefore = sqlformat::FindWordsAvx512(room.data(), text.size(), base, blocks, wordBefore, list);
        for (std::size_t k = 0; k < list.count; ++k) {
            EXPECT_LT(list.start[k], 64 * blocks) << "a word handed over with a batch it does not start in";
            words.push_back({base + list.start[k], base + list.start[k] + list.length[k]});
        }
        ExpectBlockBits(list, blocks);
    }
    return words;
}

void ExpectWalkFindsTheKeywords(std::string_view text) {
    const ScannedWords scanned = Scan(text);
    for (const std::size_t batch : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
        const std::vector<Word> walked = Walked(text, batch);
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

TEST(SqlWords, Avx512WalkFindsEveryKeyword) {
    if (!sqlformat::CanFindWordsAvx512()) {
        GTEST_SKIP() << "the processor has no AVX-512 VBMI and VBMI2, or no POPCNT";
    }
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
        for (std::size_t at = 0; at < 130; ++at) {
            const std::string& before = around[(i + at) % std::size(around)];
            const std::string& after = around[(i + 2 * at) % std::size(around)];
            const std::string text = std::string(at, 'q') + before + word + after + ";" + word;
            ExpectWalkFindsTheKeywords(text);
            ExpectWalkFindsTheKeywords(std::string_view(text).substr(0, text.size() - word.size() + 1));
        }
    }
    // Blocks as full of words as they can be: a two-letter keyword in every three bytes.
    for (const char* dense : {"as ", "In,", "oN\t"}) {
        std::string text;
        for (int k = 0; k < 70; ++k) {
            text += dense;
        }
        for (std::size_t at = 0; at < 3; ++at) {
            ExpectWalkFindsTheKeywords(std::string_view(text).substr(at));
        }
    }
    // Generated texts, whole and cut at every length up to a few blocks.
    for (int i = 0; i < 300; ++i) {
        const std::string text = GeneratedSqlText(random, 80);
        ExpectWalkFindsTheKeywords(text);
        if (i < 10) {
            for (std::size_t size = 0; size < std::min<std::size_t>(text.size(), 300); ++size) {
                ExpectWalkFindsTheKeywords(std::string_view(text).substr(0, size));
            }
        }
    }
    // The normalised text too, as the pass sees it.
    for (int i = 0; i < 100; ++i) {
        ExpectWalkFindsTheKeywords(sqlformat::NormaliseText(GeneratedSqlText(random, 200)).Text);
    }
}
#else
TEST(SqlWords, Avx512WalkFindsEveryKeyword) {
    GTEST_SKIP() << "the AVX-512 word walk is built for 64-bit x86 only";
}
#endif

}  // namespace
}  // namespace tamrix::test
