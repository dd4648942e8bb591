#include "normalise.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "block_masks.h"
#include "contract/cpu_features.h"

namespace tamrix::sqlformat {
namespace {

constexpr bool IsIndentByte(char c) {
    return c == ' ' || c == '\t';
}

// What one block leaves for the next.
template <class Mask>
struct Carry {
    Mask foldedRun = 0;  // 1: the white stretch going on has had its CR LF folded
    Mask foldedCr = 0;   // 1: the last byte was a folded CR, so the next one is its LF
    Mask blank = 0;      // 1: the last byte written was a SPACE
};

// The bytes of one block that the normalisation drops, and the ones it turns into SPACE.
template <class Mask>
struct BlockEdit {
    Mask drop = 0;
    Mask toSpace = 0;
};

// Line breaks are folded per white stretch (a maximal run of SPACE, TAB, CR and LF): its first
// CR LF pair becomes one SPACE and every later one stays. Adding the pairs' bits to the stretch's
// bits sends a carry from the first pair to the end of the stretch, so the pairs that receive no
// carry are the first ones. The carry out of the block continues the stretch into the next.
template <class Mask>
BlockEdit<Mask> EditBlock(const WhiteMasks<Mask>& w, bool lfFollows, Carry<Mask>& carry) {
    constexpr unsigned kTop = kBytesOf<Mask> - 1;
    const Mask white = w.space | w.tab | w.cr | w.lf;
    const Mask crlf = w.cr & static_cast<Mask>((w.lf >> 1) | (Mask{lfFollows} << kTop));
    // The additions' carries out of the block come from the processor's carry flag rather than
    // from comparing the sums, which keeps the chain from one block to the next short.
    Mask sum;
    Mask total;
    const bool sumCarries = __builtin_add_overflow(white, crlf, &sum);
    const bool totalCarries = __builtin_add_overflow(sum, carry.foldedRun, &total);
    const Mask carried = total ^ white ^ crlf;
    carry.foldedRun = (sumCarries || totalCarries) ? 1 : 0;
    const Mask folded = crlf & static_cast<Mask>(~carried);

    // The LF of a folded pair goes; the SPACE its CR became counts as the byte before the next.
    const Mask foldedLf = static_cast<Mask>(folded << 1) | carry.foldedCr;
    carry.foldedCr = folded >> kTop;
    const Mask blank = w.space | w.tab | folded;
    const Mask blankBefore = static_cast<Mask>((blank | foldedLf) << 1) | carry.blank;
    carry.blank = (blank | foldedLf) >> kTop;
    return {static_cast<Mask>(foldedLf | (blank & blankBefore)), static_cast<Mask>(w.tab | folded)};
}

// The white masks as the build's baseline gives them, for the writers that take no more.
struct BaselineWhite {
    template <class Mask>
    static WhiteMasks<Mask> White(const char* block) {
        return WhiteMasksOf<Mask>(block);
    }
};

// The bytes of `block` that `keep` marks, written at `out` a run of kept bytes at a time, as
// whole-block copies that the next ones overlap, after SPACE has gone where `toSpace` says, a bit at
// a time. `block` holds two blocks and `out` has a block's bytes of room past what is kept.
struct RunByRun : BaselineWhite {
    static constexpr bool kChangesBlock = true;

    template <class Mask>
    static char* Write(char* block, Mask toSpace, Mask keep, char* out) {
        for (; toSpace != 0; toSpace &= toSpace - 1) {
            block[LowestBit(toSpace)] = ' ';
        }
        while (keep != 0) {
            const unsigned from = LowestBit(keep);
            const auto run = static_cast<unsigned>(std::countr_one(static_cast<Mask>(keep >> from)));
            std::memcpy(out, block + from, kBytesOf<Mask>);
            out += run;
            keep &= static_cast<Mask>(~LowBits<Mask>(from + run));
        }
        return out;
    }
};

#if defined(__SSE2__)
// For each value of the keep mask of eight bytes: where the kept ones are, in order, as a shuffle
// takes them (0x80 gives a 0 byte), and how many there are.
struct PieceOrders {
    std::array<std::array<std::uint8_t, 8>, 256> order{};
    std::array<std::uint8_t, 256> count{};
};

inline constexpr PieceOrders kPieceOrders = [] {
    PieceOrders orders;
    for (unsigned keep = 0; keep < 256; ++keep) {
        unsigned kept = 0;
        for (unsigned at = 0; at < 8; ++at) {
            if (((keep >> at) & 1u) != 0) {
                orders.order[keep][kept++] = static_cast<std::uint8_t>(at);
            }
        }
        for (unsigned rest = kept; rest < 8; ++rest) {
            orders.order[keep][rest] = 0x80;
        }
        orders.count[keep] = static_cast<std::uint8_t>(kept);
    }
    return orders;
}();

// The same with no branch on the masks, whose runs are as good as random: SPACE through byte
// masks grown from the bits, and the kept bytes of each eight gathered by one shuffle and written
// as eight, which the next eight overlap.
struct Shuffled : BaselineWhite {
    static constexpr bool kChangesBlock = true;

    template <class Mask>
    TAMRIX_SSSE3 static char* Write(char* block, Mask toSpace, Mask keep, char* out) {
        // Each 16 bits of the mask to one byte a bit: the low byte of them to the first eight
        // bytes, the high one to the next eight, then each byte's own bit picked out.
        const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
        const __m128i ownBit = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201u));
        for (std::size_t lane = 0; lane < kBytesOf<Mask> / 16; ++lane) {
            const auto bits = static_cast<int>((toSpace >> (16 * lane)) & 0xFFFFu);
            const __m128i picked = _mm_and_si128(_mm_shuffle_epi8(_mm_cvtsi32_si128(bits), spread), ownBit);
            const __m128i blank = _mm_cmpeq_epi8(picked, ownBit);
            auto* at = reinterpret_cast<__m128i*>(block + 16 * lane);
            const __m128i bytes = _mm_load_si128(at);
            _mm_store_si128(at, _mm_or_si128(_mm_andnot_si128(blank, bytes), _mm_and_si128(blank, _mm_set1_epi8(' '))));
        }
        for (std::size_t piece = 0; piece < kBytesOf<Mask> / 8; ++piece) {
            const auto kept = static_cast<unsigned>((keep >> (8 * piece)) & 0xFFu);
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 8 * piece));
            const __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPieceOrders.order[kept].data()));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
            out += kPieceOrders.count[kept];
        }
        return out;
    }
};

// The same with AVX-512: the white masks by compares into mask registers, SPACE put in by one
// masked blend, and the kept bytes gathered by one compress and written as a whole block, which
// the next one overlaps.
struct Compressed {
    static constexpr bool kChangesBlock = false;

    template <class Mask>
    TAMRIX_AVX512_VBMI2 static WhiteMasks<Mask> White(const char* block) {
        return WhiteMasksAvx512<Mask>(block);
    }

    template <class Mask>
    TAMRIX_AVX512_VBMI2 static char* Write(const char* block, Mask toSpace, Mask keep, char* out) {
        if constexpr (kBytesOf<Mask> == 64) {
            const __m512i bytes = _mm512_loadu_si512(block);
            const __m512i spaced = _mm512_mask_blend_epi8(_cvtu64_mask64(toSpace), bytes, _mm512_set1_epi8(' '));
            _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(_cvtu64_mask64(keep), spaced));
        } else {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
            const __m256i spaced = _mm256_mask_blend_epi8(_cvtu32_mask32(toSpace), bytes, _mm256_set1_epi8(' '));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                                _mm256_maskz_compress_epi8(_cvtu32_mask32(keep), spaced));
        }
        return out + std::popcount(keep);
    }
};
#endif

// The normalisation a block at a time: Writer gives each block's white masks and writes its kept
// bytes. A writer that changes the block's bytes (kChangesBlock) works on a copy of each; the others
// read a whole block where it lies, and only the last, short one from a copy padded with zeros.
template <class Mask, class Writer>
std::size_t NormaliseWith(std::string_view input, char* const out) noexcept {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    static_assert(kBytes <= kWorkingSlack, "a block's copy fits the slack after the text");
    alignas(16) char block[2 * kBytes] = {};
    Carry<Mask> carry;
    char* end = out;
    for (std::size_t at = 0; at < input.size(); at += kBytes) {
        const std::size_t length = std::min(kBytes, input.size() - at);
        std::conditional_t<Writer::kChangesBlock, char*, const char*> bytes = block;
        if (length < kBytes) {
            std::memset(block, 0, kBytes);
            std::memcpy(block, input.data() + at, length);
        } else if constexpr (Writer::kChangesBlock) {
            std::memcpy(block, input.data() + at, kBytes);
        } else {
            bytes = input.data() + at;
        }
        const bool lfFollows = at + kBytes < input.size() && input[at + kBytes] == '\n';
        const BlockEdit<Mask> edit = EditBlock(Writer::template White<Mask>(bytes), lfFollows, carry);
        end = Writer::Write(bytes, edit.toSpace, static_cast<Mask>(~edit.drop & LowBits<Mask>(length)), end);
    }
    std::memset(end, 0, kWorkingSlack);
    return static_cast<std::size_t>(end - out);
}

#if defined(__SSE2__)
// Compiled for SSSE3 as a whole, so that the shuffles are inlined into the loop.
template <class Mask>
TAMRIX_SSSE3 __attribute__((flatten)) std::size_t NormaliseShuffled(std::string_view input, char* const out) noexcept {
    return NormaliseWith<Mask, Shuffled>(input, out);
}

template <class Mask>
TAMRIX_AVX512_VBMI2 __attribute__((flatten)) std::size_t NormaliseCompressed(std::string_view input,
                                                                             char* const out) noexcept {
    return NormaliseWith<Mask, Compressed>(input, out);
}
#endif

}  // namespace

std::string_view LeadingIndentOf(std::string_view input) noexcept {
    std::size_t end = 0;
    while (end < input.size() && IsIndentByte(input[end])) {
        ++end;
    }
    // A text made only of blanks has no indentation to repeat.
    return end == input.size() ? std::string_view{} : input.substr(0, end);
}

template <class Mask>
std::size_t NormaliseIntoIn(std::string_view input, char* const out, Forms forms) noexcept {
#if defined(__SSE2__)
    switch (NormaliseWriterFor(forms, contract::HasSsse3(), contract::HasAvx512Vbmi2())) {
        case NormaliseWriter::kCompressed:
            return NormaliseCompressed<Mask>(input, out);
        case NormaliseWriter::kShuffled:
            return NormaliseShuffled<Mask>(input, out);
        case NormaliseWriter::kRunByRun:
            break;
    }
#else
    static_cast<void>(forms);
#endif
    return NormaliseWith<Mask, RunByRun>(input, out);
}

template std::size_t NormaliseIntoIn<std::uint32_t>(std::string_view, char*, Forms) noexcept;
template std::size_t NormaliseIntoIn<std::uint64_t>(std::string_view, char*, Forms) noexcept;

std::size_t NormaliseInto(std::string_view input, char* const out) noexcept {
    return NormaliseIntoIn<BlockMask>(input, out);
}

}  // namespace tamrix::sqlformat
