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

// The gain's shape, read frame by frame off a level held steady, at another
// rate than the one above: a quiet level, a burst at twice the ceiling, and
// the quiet level again. The gain comes down in a straight line before the
// burst (unity to nothing would take the attack time), so that the burst's
// first frame is already at the ceiling; comes back by 1/e of the way to
// unity in the release time after it; and leaves every frame before its
// fall, and from some half a second after the burst, as it came.
TEST(MixLimiterTest, TheGainRampsDownOverTheAttackAndBackOverTheReleaseAtTheRateGiven)
{
    constexpr int rate = 22050;
    constexpr int block = 512;                          // the engine's block at 22.05 kHz
    constexpr std::size_t burstAt = 10 * block + 200;   // inside a block: its ramp is in the same block
    constexpr std::size_t burstEnd = burstAt + 100;
    constexpr float quiet = 1000.0f;
    constexpr float burst = 2.0f * MixLimiter::kCeiling;
    std::vector<float> mix(2 * 80 * static_cast<std::size_t>(block), quiet);
    std::fill(mix.begin() + 2 * burstAt, mix.begin() + 2 * burstEnd, burst);
    const std::vector<float> given = mix;

    MixLimiter limiter(rate);
    for (std::size_t frame = 0; frame < mix.size() / 2; frame += block) {
        limiter.Process(mix.data() + 2 * frame, block);
    }
    const auto gain = [&](std::size_t frame) { return mix[2 * frame] / given[2 * frame]; };
    const auto frames = [](float ms) { return static_cast<std::size_t>(std::lround(ms * rate / 1000.0f)); };

    std::size_t firstChanged = 0;
    while (firstChanged < burstAt && gain(firstChanged) == 1.0f) {
        ++firstChanged;
    }
    // The attack time is that of a fall from unity to nothing: half of it to 0.5.
    EXPECT_NEAR(static_cast<double>(burstAt - firstChanged), 0.5 * MixLimiter::kAttackMs * rate / 1000.0, 1.0)
        << "frames of the gain's fall before the burst";
    EXPECT_LE(gain(burstAt), 0.5f) << "the burst's first frame passes the ceiling";
    EXPECT_NEAR(gain(burstEnd - 1), 0.5f, 1e-4f);
    // 1 - gain shrinks by 1/e in the release time: from 0.5 to 0.18.
    EXPECT_NEAR(gain(burstEnd - 1 + frames(MixLimiter::kReleaseMs)), 1.0f - 0.5f / std::numbers::e_v<float>, 0.01f);
    EXPECT_LT(gain(burstEnd + frames(400.0f)), 1.0f) << "the release ended early";
    for (std::size_t frame = burstEnd + frames(600.0f); frame < mix.size() / 2; ++frame) {
        ASSERT_EQ(mix[2 * frame], given[2 * frame]) << "frame " << frame << " after the release";
    }
}

}  // namespace mix_limiter_test
