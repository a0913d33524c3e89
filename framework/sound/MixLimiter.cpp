#include "framework/sound/MixLimiter.h"

#include <algorithm>
#include <cmath>

namespace Qmv2 {

namespace {

// A gain this close to unity has come back: from here on the frames are left
// as they are (0.0009 dB, far below hearing).
constexpr float kBackToUnity = 0.9999f;
// The engine's blocks at its highest rate; a longer block grows the room once.
constexpr std::size_t kBlockFrames = 4096;

}  // namespace

MixLimiter::MixLimiter(std::int32_t rate)
    : m_AttackStep(1.0f / std::max(1.0f, kAttackMs * static_cast<float>(rate) / 1000.0f)),
      m_ReleaseFactor(std::exp(-1000.0f / (kReleaseMs * static_cast<float>(std::max(rate, 1))))),
      m_Most(kBlockFrames)
{
}

void MixLimiter::Process(float* samples, int frames)
{
    if (samples == nullptr || frames <= 0) {
        return;
    }
    const auto count = static_cast<std::size_t>(frames);
    if (m_Most.size() < count) {
        m_Most.resize(count);
    }
    // Backwards through the block: the most gain each frame may have so that
    // it stays under the ceiling, and so that the gain falls in a straight
    // line over the attack time to a peak later in the block rather than
    // jumping down at it. The next block is not known yet: a peak at its very
    // start is met by a jump.
    float next = 1.0f;
    for (std::size_t i = count; i-- > 0;) {
        const float peak = std::max(std::fabs(samples[2 * i]), std::fabs(samples[2 * i + 1]));
        const float most = std::min(peak > kCeiling ? kCeiling / peak : 1.0f, next + m_AttackStep);
        m_Most[i] = most;
        next = most;
    }
    // Forwards: the gain comes back towards unity with the release time and
    // never above what a frame may have. At unity a frame is not touched.
    float gain = m_Gain;
    for (std::size_t i = 0; i < count; ++i) {
        if (gain < 1.0f) {
            gain = 1.0f - (1.0f - gain) * m_ReleaseFactor;
            if (gain >= kBackToUnity) {
                gain = 1.0f;
            }
        }
        gain = std::min(gain, m_Most[i]);
        if (gain < 1.0f) {
            samples[2 * i] *= gain;
            samples[2 * i + 1] *= gain;
        }
    }
    m_Gain = gain;
}

void* MixLimiter::UnitProc(void*, void* buffer, int length, void* user)
{
    if (buffer != nullptr && user != nullptr) {
        static_cast<MixLimiter*>(user)->Process(static_cast<float*>(buffer), length);
    }
    return buffer;
}

}  // namespace Qmv2
