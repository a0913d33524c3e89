// A peak limiter on the game's whole mix, run by the engine's mixer on every
// block after everything has been mixed and before the block is turned into
// 16-bit samples. Copies of one sound started in the same block add sample
// for sample (keys handled in one late frame, a mixer catching up after it
// fell behind, a quick key roll), and no volume chosen beforehand can know how
// many will come: the limiter holds their sum under full scale instead of
// letting it clip. It changes only the samples about a peak over its
// ceiling: the gain falls for up to the attack time before the peak and comes
// back after the last one over the release, which after a loud burst lowers
// even the quiet samples that follow for about half a second (a gain halved
// takes some 0.5 s to come within 0.0009 dB of unity). Away from such peaks
// every sample leaves it as it came.
#pragma once

#include <cstdint>
#include <vector>

namespace Qmv2 {

class MixLimiter {
public:
    // The loudest sample the limiter lets through, 1 dB below full scale (on
    // the mix's scale, where a 16-bit sample's full scale is 32768).
    static constexpr float kCeiling = 29204.0f;
    // Before a peak of the same block the gain falls in a straight line as
    // steep as a fall from unity to nothing in the attack time; after the
    // last it comes back by 1/e of the way to unity in the release time.
    static constexpr float kAttackMs = 1.5f;
    static constexpr float kReleaseMs = 60.0f;

    explicit MixLimiter(std::int32_t rate);

    // Limits `frames` interleaved stereo frames in place.
    void Process(float* samples, int frames);
    // The gain the last frame was given: 1 while nothing has reached the
    // ceiling lately.
    float GetGain() const { return m_Gain; }

    // The engine's DSP unit callback over a mix of floats; `user` is the
    // limiter. Answers the buffer it was given.
    static void* UnitProc(void* blockStart, void* buffer, int length, void* user);

private:
    float m_AttackStep;
    float m_ReleaseFactor;
    float m_Gain = 1.0f;
    // The most gain each frame of the block may have, kept for the next
    // block (sized once for the engine's blocks).
    std::vector<float> m_Most;
};

}  // namespace Qmv2
