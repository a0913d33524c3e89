// The limiter at the end of the game's mix, on its own: blocks of a float mix
// as the engine's mixer hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "framework/sound/MixLimiter.h"

namespace mix_limiter_test {

namespace {

using Qmv2::MixLimiter;

constexpr int kRate = 44100;
constexpr int kBlock = 1024;   // the engine's block at 44.1 kHz

// A struck tone as a letter's tap sounds: 1 kHz dying away over 400 ms,
// peaking at `peak` (on the 16-bit scale), as stereo frames.
std::vector<float> Tap(float peak)
{
    const int frames = kRate * 4 / 10;
    std::vector<float> tap(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const auto v = static_cast<float>(peak * std::exp(-t / 0.08) * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
        tap[2 * static_cast<std::size_t>(i)] = v;
        tap[2 * static_cast<std::size_t>(i) + 1] = v;
    }
    return tap;
}

// `copies` of the tap started together at `frame` of `mix`.
void Add(std::vector<float>& mix, std::size_t frame, const std::vector<float>& tap, int copies)
{
    for (std::size_t i = 0; i < tap.size() && 2 * frame + i < mix.size(); ++i) {
        mix[2 * frame + i] += static_cast<float>(copies) * tap[i];
    }
}

}  // namespace

// A sound alone as loud as the game's busiest moments get, eight copies of a
// letter's tap started in one block, and the loud sound alone again once
// they have died away: every sample of the lone sounds leaves the limiter as
// it came, and the eight never pass its ceiling, which lies below full scale,
// yet stay as loud as it lets them be.
TEST(MixLimiterTest, LeavesOneSoundAsItIsAndHoldsEightCopiesStartedTogetherUnderFullScale)
{
    const std::vector<float> loud = Tap(0.79f * 32768.0f);  // -2 dBFS, just under the ceiling
    const std::vector<float> tap = Tap(0.42f * 32768.0f);   // a letter at a new player's volume, -7.5 dBFS
    const std::size_t eightAt = 40 * kBlock;                // 0.93 s in, when the first has died away
    const std::size_t againAt = 80 * kBlock;
    std::vector<float> mix(2 * 100 * kBlock, 0.0f);
    Add(mix, 0, loud, 1);
    Add(mix, eightAt, tap, 8);
    Add(mix, againAt, loud, 1);
    const std::vector<float> given = mix;

    MixLimiter limiter(kRate);
    for (std::size_t frame = 0; frame < mix.size() / 2; frame += kBlock) {
        limiter.Process(mix.data() + 2 * frame, kBlock);
    }

    const auto changed = [&](std::size_t from, std::size_t to) {
        std::size_t count = 0;
        for (std::size_t i = 2 * from; i < 2 * to; ++i) {
            count += mix[i] != given[i] ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(changed(0, eightAt), 0u) << "samples of the lone sound changed";
    EXPECT_EQ(changed(againAt, mix.size() / 2), 0u) << "samples of the lone sound after the eight changed";
    EXPECT_FLOAT_EQ(limiter.GetGain(), 1.0f);

    float loudest = 0.0f;
    float given8 = 0.0f;
    for (std::size_t i = 2 * eightAt; i < 2 * againAt; ++i) {
        loudest = std::max(loudest, std::fabs(mix[i]));
        given8 = std::max(given8, std::fabs(given[i]));
    }
    EXPECT_GT(given8, 3.0f * 32768.0f) << "eight copies add up to three times full scale";
    // As the 16-bit sample it becomes (the gain's product may pass the
    // ceiling by the rounding of a float).
    EXPECT_LE(std::lrint(loudest), std::lrint(MixLimiter::kCeiling)) << "the eight pass the ceiling";
    EXPECT_LT(MixLimiter::kCeiling, 32767.0f);
    EXPECT_GT(loudest, 0.95f * MixLimiter::kCeiling) << "the eight are pressed further down than the ceiling asks";
}

}  // namespace mix_limiter_test
